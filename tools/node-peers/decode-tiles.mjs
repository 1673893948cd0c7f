// Decodes vector tiles with @mapbox/vector-tile and prints what they hold as JSON, one line per
// tile, for the decoder tests to compare against. Usage: node decode-tiles.mjs FILE...
// (a FILE ending in .gz is gunzipped first).
import {VectorTile} from '@mapbox/vector-tile';
import {PbfReader} from 'pbf';
import fs from 'node:fs';
import zlib from 'node:zlib';

const out = fs.openSync('/dev/stdout', 'w');
for (const file of process.argv.slice(2)) {
  let bytes = fs.readFileSync(file);
  if (file.endsWith('.gz')) bytes = zlib.gunzipSync(bytes);
  let line;
  try {
    const tile = new VectorTile(new PbfReader(bytes));
    const layers = [];
    for (const [name, layer] of Object.entries(tile.layers)) {
      const features = [];
      for (let i = 0; i < layer.length; i++) {
        const f = layer.feature(i);
        features.push({
          id: f.id === undefined ? null : f.id,
          type: f.type,
          properties: f.properties,
          geometry: f.loadGeometry().map((part) => part.flatMap((p) => [p.x, p.y])),
        });
      }
      layers.push({name, version: layer.version, extent: layer.extent, features});
    }
    line = JSON.stringify({file, layers});
  } catch (error) {
    line = JSON.stringify({file, error: String(error)});
  }
  fs.writeSync(out, line + '\n');
}
