// Times @mapbox/vector-tile decoding every feature (type, id, properties, geometry) of the given
// tiles. Usage: node bench-decode.mjs PASSES FILE...; prints {"nsPerPass": n, "features": n}.
import {VectorTile} from '@mapbox/vector-tile';
import {PbfReader} from 'pbf';
import fs from 'node:fs';
import zlib from 'node:zlib';

const passes = Number(process.argv[2]);
const tiles = process.argv.slice(3).map((file) => {
  const bytes = fs.readFileSync(file);
  return file.endsWith('.gz') ? zlib.gunzipSync(bytes) : bytes;
});

function decodeAll() {
  let features = 0;
  let sink = 0;
  for (const bytes of tiles) {
    const tile = new VectorTile(new PbfReader(bytes));
    for (const layer of Object.values(tile.layers)) {
      for (let i = 0; i < layer.length; i++) {
        const f = layer.feature(i);
        sink += f.type + (f.id ?? 0) + Object.keys(f.properties).length + f.loadGeometry().length;
        features++;
      }
    }
  }
  return [features, sink];
}

decodeAll(); // warm-up: let the JIT compile the decoder
const start = process.hrtime.bigint();
let features = 0;
for (let p = 0; p < passes; p++) features = decodeAll()[0];
const ns = Number(process.hrtime.bigint() - start) / passes;
process.stdout.write(JSON.stringify({nsPerPass: ns, features}));
