// The map view's frame against a bare QPainter loop drawing the same primitives on the same
// surface, and a pan of one screen width that must decode no tile twice.

#include "bench_main.h"
#include "../tools/render_map/demo_scene.h"
#include "bare_painter_frame.h"

#include "mapview/map_view.h"
#include "mapview/web_mercator.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

using namespace bw::map;

namespace {
const QSize surface(1280, 800);
const bw::LatLng center{46.0569, 14.5058};
constexpr double zoom = 13;

// The cache folder is declared before the view that is given its path, so it exists first and is
// removed last.
struct ShownMap {
    QTemporaryDir cache;
    MapView view{nullptr, MapOptions{.initialCenter = center, .initialZoom = zoom, .tileCacheDirectory = cache.path()}};
    ShownMap()
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(surface);
        view.show();
        // Forces one full paint, so first-time layout and drawing fall outside the timed loops.
        view.grab();
    }
};

// One frame of the whole view, drawn into an image as the screen would get it.
void BM_MapViewFrame(benchmark::State &state)
{
    ShownMap map;
    // Argument 1 gives the markers cache keys, 0 has them painted each time.
    const bool cached = state.range(0) != 0;
    map.view.setLayers(demo::sceneLayers(center, {}, cached));
    QImage image(surface, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        map.view.render(&painter);
    }
    state.SetLabel(cached ? "markers with cache keys" : "markers painted every frame");
}
BENCHMARK(BM_MapViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same scene drawn straight with QPainter: positions worked out once outside the loop.
void BM_BarePainterFrame(benchmark::State &state)
{
    // Same centre, zoom and size as ShownMap, so both benchmarks place the scene identically.
    const MapCamera camera{.center = center, .zoom = zoom, .size = QSizeF(surface)};
    const bw::bench::BarePainterFrame frame(demo::sceneLayers(center, {}, false), camera);
    QImage image(surface, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        frame.draw(image);
}
BENCHMARK(BM_BarePainterFrame)->Unit(benchmark::kMillisecond);

// Tiles from memory-held PNG bytes, decoded on the thread pool like the network provider does;
// it counts the decodes of every tile.
class CountingProvider : public TileProvider {
public:
    // Counts images handed to the caller, by zoom/column/row; a decode whose request was cancelled
    // is left out.
    QHash<QString, int> decodes;
    int total = 0;

    quint64 requestTile(const TileRequest &request, Callback done) override
    {
        const quint64 ticket = m_next++;
        const TileCoord tile = request.tile;
        // The handler is connected before setFuture(), so a quick decode cannot finish unnoticed.
        // It runs from the event loop on this thread, which is why the hashes need no lock and the
        // ticket is returned before done is called.
        auto *watcher = new QFutureWatcher<QImage>;
        m_pending.insert(ticket, watcher);
        QObject::connect(watcher, &QFutureWatcher<QImage>::finished, [this, watcher, ticket, tile, done] {
            watcher->deleteLater();
            // After a cancel the ticket is gone and take() returns null, so a late result is
            // dropped.
            if (m_pending.take(ticket) != watcher)
                return;
            const QString key = QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
            decodes[key] += 1;
            ++total;
            done(TileResult{.status = TileStatus::ok, .image = watcher->result()});
        });
        const QByteArray bytes = bytesOf(tile);
        // The bytes are captured by value, so the worker never touches m_bytes. Converting here
        // spares the painting thread that work.
        watcher->setFuture(QtConcurrent::run([bytes] {
            return QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }));
        return ticket;
    }
    void cancel(quint64 ticket) override
    {
        // Does not stop a decode already running; it only forgets the ticket. An unknown ticket
        // does nothing.
        if (QFutureWatcher<QImage> *watcher = m_pending.take(ticket))
            watcher->deleteLater();
    }
    int maxDecodesOfOneTile() const
    {
        int most = 0;
        for (int count : decodes)
            most = std::max(most, count);
        return most;
    }

private:
    QByteArray bytesOf(const TileCoord &tile)
    {
        // Each tile's PNG is made once, on the calling thread, and reused for later requests.
        const QString key = QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
        auto found = m_bytes.find(key);
        if (found == m_bytes.end())
            found = m_bytes.insert(key, demo::tilePng(tile));
        return found.value();
    }
    quint64 m_next = 1;
    QHash<quint64, QFutureWatcher<QImage> *> m_pending;
    QHash<QString, QByteArray> m_bytes;
};

void settle(MapView &view)
{
    // Has no time limit: it returns only when no tile is pending. Handling events is what lets
    // finished decodes be delivered.
    while (view.pendingTileCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Pans one screen width to the east in 40 steps and back, drawing every step.
void BM_PanOneScreenWidth(benchmark::State &state)
{
    int maxDecodes = 0;
    int decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new provider and view each round, so counts start at zero and no earlier tile is
        // reused.
        auto provider = std::make_shared<CountingProvider>();
        auto map = std::make_unique<ShownMap>();
        map->view.setLayers({TileLayer{.urlTemplate = QStringLiteral("demo"), .provider = provider}});
        settle(map->view);
        QImage image(surface, QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        const MapCamera start = map->view.camera();
        const QPointF startWorld = start.centerWorld();
        for (int direction : {1, -1}) {
            for (int step = 1; step <= 40; ++step) {
                MapCamera next = start;
                // Out and back: step 10 is 320 px east on the way out and 960 px on the return,
                // and the last step is 0. Offsets are taken from startWorld, so errors do not
                // build up.
                const double offset = direction > 0 ? step : 40 - step;
                next.center = unproject(startWorld + QPointF(surface.width() * offset / 40.0, 0), zoom);
                map->view.setCamera(next, MapEventSource::mapController);
                settle(map->view);
                QPainter painter(&image);
                map->view.render(&painter);
            }
        }
        state.PauseTiming();
        // The maximum covers all rounds, the total only the last one.
        maxDecodes = std::max(maxDecodes, provider->maxDecodesOfOneTile());
        decodes = provider->total;
        // Removes the view and its cache folder while the clock is stopped.
        map.reset();
        state.ResumeTiming();
    }
    state.counters["decodes"] = decodes;
    state.counters["maxDecodesOfOneTile"] = maxDecodes;
    if (maxDecodes > 1)
        state.SkipWithError("a tile was decoded twice");
}
BENCHMARK(BM_PanOneScreenWidth)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, as the platform is chosen there.
    bw::bench::useOffscreenUnlessSet();
    QApplication application(argc, argv);
    return bw::bench::runBenchmarks(argc, argv);
}
