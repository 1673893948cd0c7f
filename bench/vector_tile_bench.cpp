// Vector tiles: decoding the real-world fixture tiles beside @mapbox/vector-tile under node on the
// same tiles (one run, one machine), and drawing one tile with the bright-shaped fixture style.

#include "bench_main.h"
#include "vectortile/gzip.h"
#include "vectortile/mvt.h"
#include "vectortile/renderer.h"
#include "vectortile/style.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The build sets this directory. Both the fixture tiles under node_modules and the node script are
// looked up below it.
const QString kPeers = QStringLiteral(BW_NODE_PEERS_DIR);

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Walks two levels, the city directories and then their tile files, each sorted by name so that
// the order stays the same from run to run. If the root directory is absent, the list is empty.
QStringList realWorldFiles()
{
    QStringList files;
    QDir root(kPeers + QStringLiteral("/node_modules/@mapbox/mvt-fixtures/real-world"));
    for (const QString &city : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &file : QDir(root.filePath(city)).entryList({QStringLiteral("*.mvt"), QStringLiteral("*.mvt.gz")}, QDir::Files, QDir::Name))
            files << root.filePath(city) + QLatin1Char('/') + file;
    return files;
}

// Unpacking happens here, ahead of the timed loop. A file for which tileBytes gives no value is
// left out, so the result can be shorter than the list.
std::vector<QByteArray> inflatedTiles(const QStringList &files)
{
    std::vector<QByteArray> tiles;
    for (const QString &file : files)
        if (auto bytes = bw::vt::tileBytes(readAll(file)))
            tiles.push_back(*bytes);
    return tiles;
}

// The sum runs over all layers of all tiles; a tile without a decoded result adds nothing to it.
std::size_t decodeAll(const std::vector<QByteArray> &tiles)
{
    std::size_t features = 0;
    for (const QByteArray &bytes : tiles) {
        const auto result = bw::vt::decodeTile({bytes.constData(), std::size_t(bytes.size())});
        if (result.tile)
            for (const auto &layer : result.tile->layers)
                features += layer.features.size();
        // Keeps the optimiser from dropping decoding work whose result is otherwise hardly used.
        benchmark::DoNotOptimize(result);
    }
    return features;
}

// Decodes every real-world fixture tile per iteration; the peer decodes the same tiles in node
// and the counters give both times per pass and the ratio.
void BM_DecodeRealWorldTilesBesideVectorTileJs(benchmark::State &state)
{
    const QStringList files = realWorldFiles();
    const std::vector<QByteArray> tiles = inflatedTiles(files);
    if (tiles.empty()) {
        state.SkipWithError("fixture tiles missing: run scripts/install-deps");
        return;
    }
    // Sizes after unpacking, so the reported throughput is per decompressed byte.
    std::size_t bytes = 0;
    for (const QByteArray &tile : tiles)
        bytes += std::size_t(tile.size());

    // The peer runs to its end before our clock starts, so the two do not compete for the
    // processor. If node is not installed, the start fails and the wait below returns false, which
    // skips the benchmark.
    QProcess node;
    node.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               QStringList{kPeers + QStringLiteral("/bench-decode.mjs"), QStringLiteral("10")} + files);
    if (!node.waitForFinished(600000) || node.exitCode() != 0) {
        state.SkipWithError("node peer failed: run scripts/install-deps");
        return;
    }
    // With exceptions turned off, malformed output becomes a discarded value instead of a throw,
    // and the next check catches it.
    const auto peer = nlohmann::json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    if (peer.is_discarded() || !peer.contains("nsPerPass")) {
        state.SkipWithError("node peer printed no timing");
        return;
    }
    const double peerNs = peer["nsPerPass"].get<double>();

    std::size_t features = 0;
    std::size_t passes = 0;
    // One clock reading spans the whole loop, and the total is divided by the passes counted in
    // it.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        features = decodeAll(tiles);
        ++passes;
    }
    const double oursNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(passes);
    // The library expects the total over all iterations here and divides it by the time itself.
    state.SetBytesProcessed(std::int64_t(bytes * passes));
    state.counters["tiles"] = double(tiles.size());
    state.counters["features"] = double(features);
    state.counters["peer_features"] = peer.value("features", 0.0);
    state.counters["ours_ms_per_pass"] = oursNs / 1e6;
    state.counters["peer_ms_per_pass"] = peerNs / 1e6;
    // Above 1 means this decoder is faster: 40 ms for the peer against 10 ms here gives 4.
    state.counters["speedup"] = peerNs / oursNs;
}
// The library may call the function several times while it looks for an iteration count that fills
// three seconds, and each call starts the node peer again.
BENCHMARK(BM_DecodeRealWorldTilesBesideVectorTileJs)->Unit(benchmark::kMillisecond)->MinTime(3);

// One Chicago tile at zoom 13 (roads, land use, water, 140 labels) drawn at the given ratio, or
// overzoomed two levels.
void BM_RenderTile(benchmark::State &state)
{
    const auto style = bw::vt::readStyle(readAll(QStringLiteral(BW_VECTORTILE_FIXTURE_STYLE)));
    const auto bytes = bw::vt::tileBytes(readAll(kPeers + QStringLiteral("/node_modules/@mapbox/mvt-fixtures/real-world/chicago/13-2100-3044.mvt")));
    if (!style.style || !bytes) {
        state.SkipWithError("fixture tile or style missing: run scripts/install-deps");
        return;
    }
    // Decoded once before the loop, so the timing covers drawing only.
    const auto tile = bw::vt::decodeTile({bytes->constData(), std::size_t(bytes->size())});
    const bool overzoom = state.range(1) != 0;
    // The overzoomed tile lies two levels inside the other one: 2100 * 4 + 1 = 8401 and 3044 * 4 +
    // 1 = 12177. The data zoom stays 13 in both cases because the same decoded tile is drawn.
    const bw::vt::RenderRequest request{.tile = overzoom ? bw::map::TileCoord{15, 8401, 12177} : bw::map::TileCoord{13, 2100, 3044},
                                        .dataZoom = 13,
                                        .devicePixelRatio = qreal(state.range(0))};
    for (auto _ : state)
        benchmark::DoNotOptimize(bw::vt::renderTile(*tile.tile, *style.style, request));
}
// Each pair is the device pixel ratio and the overzoom flag: ratio 1, ratio 2, then ratio 1
// overzoomed.
BENCHMARK(BM_RenderTile)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the labels
    return bw::bench::runBenchmarks(argc, argv);
}
