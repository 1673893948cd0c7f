// The map tab's whole frame (map, markers, lines and its cards and buttons) with 500 team members,
// 200 SAR markers, 100 drawings and a 5000-point trail, beside a bare QPainter loop drawing the
// same primitives on the same surface; and a pan of the tab's map by one screen width and back,
// with tiles from a local server, that must fetch (and so decode) no tile twice.

#include "bench_main.h"
#include "../tools/render_map/demo_scene.h"
#include "../tools/render_pages/map_tab_page.h"
#include "bare_painter_frame.h"

#include "app_scope.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "mapview/web_mercator.h"
#include "prefs/preference_store.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/map_tab.h"
#include "support/local_http_server.h"
#include "ui/motion.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace bw::map;

namespace {

// Size of the host widget and of the image it is rendered to; its width is also the length of the
// pan.
const QSize surface(1280, 800);
const bw::LatLng center{46.0569, 14.5058};

// Polls the condition while handling events in slices of up to 5 ms, since replies and timers only
// arrive through the event loop. It returns on success and on timeout alike, so a caller that must
// know which has to test the condition again.
template <typename Condition>
void runUntil(Condition condition, int timeoutMs = 20'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bw::LatLng spread(int i, int n, double radius)
{
    const double angle = i * 2.399963;
    const double r = radius * std::sqrt((i + 0.5) / n);
    return {center.latitude + r * std::sin(angle) * 0.7, center.longitude + r * std::cos(angle)};
}

// The tab over the root's scope, on its own preference store, shown offscreen.
class TabHost : public QWidget {
public:
    // Order matters: the store becomes the global instance and gets its start position before the
    // scope and the tab are made, so whatever reads preferences during construction finds them.
    // The scene is filled in before the tab opens as well.
    explicit TabHost(bool withScene) : m_store(m_folder.filePath(QStringLiteral("prefs.json")))
    {
        bw::ui::setAnimationsEnabled(false);
        bw::PreferenceStore::setInstance(&m_store);
        m_store.setDouble(QStringLiteral("map_last_latitude"), center.latitude);
        m_store.setDouble(QStringLiteral("map_last_longitude"), center.longitude);
        m_store.setDouble(QStringLiteral("map_last_zoom"), 13);
        m_store.setBool(QStringLiteral("map_show_legend"), true);
        m_store.setBool(QStringLiteral("map_show_debug_info"), true);
        provideAppScope(scope);
        bw::attachScope(this, &scope);
        LocalizationScope::attach(this, &LocalizationScope::catalogueFor(QStringLiteral("en")));
        if (withScene)
            fill();
        tab = openMapTabPage(this);
        // Lets show() go through layout and the show events without putting a window on the
        // screen.
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(surface);
        show();
        runUntil([this] { return tab->isMapReady(); });
        QApplication::processEvents();
    }
    ~TabHost() override
    {
        // The tab goes first, while the scope and the store still exist. Left to QWidget's own
        // clean-up of children, it would be deleted after this class's members. The global pointer
        // is cleared last, before the store it refers to is destroyed.
        delete tab;
        scope.clear();
        bw::PreferenceStore::setInstance(nullptr);
    }

    void fill()
    {
        // Seconds, not milliseconds: the advert ages below are subtracted from it in steps of 600
        // s, up to 40 minutes.
        const qint64 now = bw::Clock::instance().nowMs() / 1000;
        QList<Contact> contacts;
        for (int i = 0; i < 500; ++i) {
            const bw::LatLng at = spread(i, 500, 0.05);
            // Quotient and remainder by 251 make each key distinct: i = 3 gives 0 followed by 3s,
            // i = 254 gives 1 followed by 3s. The remainder alone would repeat from i = 251.
            QByteArray key(32, char(i % 251));
            key[0] = char(i / 251);
            // Every seventh contact is a repeater, 72 of the 500. Coordinates are stored as whole
            // millionths of a degree, so 46.0569 becomes 46056900.
            contacts.append(Contact{.publicKey = key,
                                    .type = (i % 7 == 0) ? ContactType::repeater : ContactType::chat,
                                    .advName = QStringLiteral("Team %1").arg(i),
                                    .lastAdvert = now - (i % 5) * 600,
                                    .advLat = int(std::lround(at.latitude * 1e6)),
                                    .advLon = int(std::lround(at.longitude * 1e6))});
        }
        scope.read<ContactsProvider>().addContacts(contacts);
        static const char *emojis[] = {"🧑", "🔥", "🏕️", "📦"};
        MessagesProvider &messages = scope.read<MessagesProvider>();
        for (int i = 0; i < 200; ++i) {
            const bw::LatLng at = spread(i + 7, 200, 0.04);
            // The marker travels as message text: for i = 1 it is S:🔥:0:, then latitude and
            // longitude with five decimals and a comma between, then :SAR 1.
            const QString text = QStringLiteral("S:") + QString::fromUtf8(emojis[i % 4]) + QStringLiteral(":0:")
                + bw::formatFixed(at.latitude, 5) + QLatin1Char(',') + bw::formatFixed(at.longitude, 5)
                + QStringLiteral(":SAR %1").arg(i);
            // Ids run from 1000_channel_sent to 1199_channel_sent, so no two messages share one.
            messages.addSentMessage(Message{.id = QString::number(1000 + i) + QStringLiteral("_channel_sent"),
                                            .messageType = MessageType::channel,
                                            .channelIdx = 0,
                                            .senderTimestamp = now,
                                            .text = text,
                                            .receivedAt = QDateTime::currentDateTime()});
        }
        DrawingProvider &drawings = scope.read<DrawingProvider>();
        for (int i = 0; i < 100; ++i) {
            const bw::LatLng a = spread(i, 100, 0.05);
            const bw::LatLng b{a.latitude + 0.004, a.longitude + 0.006};
            // Odd indices become three-point lines and even ones rectangles, 50 of each.
            std::variant<LineDrawing, RectangleDrawing> shape;
            if (i % 2)
                shape = LineDrawing{.points = {a, {a.latitude + 0.002, a.longitude + 0.003}, b}};
            else
                shape = RectangleDrawing{.topLeft = a, .bottomRight = b};
            // The index cycles through 0 to 7, so the palette must keep at least eight entries.
            drawings.addReceivedDrawing(MapDrawing{.id = QStringLiteral("d%1").arg(i),
                                                   .color = DrawingColors::palette[size_t(i % 8)].argb,
                                                   .shape = shape});
        }
        MapProvider &map = scope.read<MapProvider>();
        // A wave that crosses the map from west to east: t runs from 0 to just under 1, which
        // takes longitude from 0.04 degrees west of the centre to 0.04 east.
        for (int i = 0; i < 5000; ++i) {
            const double t = i / 5000.0;
            map.addTrailPoint({center.latitude + 0.03 * std::sin(t * 12), center.longitude - 0.04 + 0.08 * t}, 5, 1);
        }
    }

    // Declared before the store, whose file lies in this folder: members are destroyed in reverse,
    // so the folder is removed after the store is gone.
    QTemporaryDir m_folder;
    bw::PreferenceStore m_store;
    bw::DependencyScope scope;
    MapTab *tab = nullptr;
};

void BM_MapTabFrame(benchmark::State &state)
{
    // A closed port: no tile is drawn, as in the bare loop.
    MapTab::setNetworkOverrides({.tileUrlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")});
    TabHost host(true);
    // Done once ahead of the loop, so the rounds time painting alone.
    host.tab->rebuildNow();
    QImage image(surface, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        host.tab->render(&painter);
    }
    state.SetLabel("500 contacts, 200 SAR markers, 100 drawings, 5000-point trail, cards and buttons");
}
BENCHMARK(BM_MapTabFrame)->Unit(benchmark::kMillisecond);

void BM_BarePainterFrame(benchmark::State &state)
{
    MapTab::setNetworkOverrides({.tileUrlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")});
    TabHost host(true);
    const QList<Layer> layers = host.tab->buildLayers();
    const bw::bench::BarePainterFrame frame(layers, host.tab->mapController()->camera());
    // Sized like the map view rather than the whole tab, because the projected positions belong to
    // that view's camera.
    QImage image(host.tab->mapView()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        frame.draw(image);
}
BENCHMARK(BM_BarePainterFrame)->Unit(benchmark::kMillisecond);

// Pans the tab's map one screen width east in 40 steps and back, drawing every step.
void BM_MapTabPanOneScreenWidth(benchmark::State &state)
{
    bw::test::LocalHttpServer server;
    // Requests per path, query included; more than one for a path means the tile was fetched
    // again.
    QHash<QByteArray, int> fetched;
    server.setHandler([&](const bw::test::LocalHttpServer::Request &request) {
        // Captures zoom, column and row: /tiles/13/4426/2913.png?r=5 yields 13, 4426 and 2913.
        // Other paths get a 404 and are not counted.
        static const QRegularExpression tile(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png(\\?.*)?$"));
        const QRegularExpressionMatch match = tile.match(QString::fromLatin1(request.path));
        if (!match.hasMatch())
            return bw::test::LocalHttpServer::Response{.status = 404};
        fetched[request.path] += 1;
        return bw::test::LocalHttpServer::Response{
            .body = demo::tilePng({match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()}),
            .contentType = "image/png"};
    });
    if (!server.start()) {
        state.SkipWithError("no local tile server");
        return;
    }
    int most = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fetched.clear();
        // A tile set of its own per round: nothing from an earlier round's disk cache.
        MapTab::setNetworkOverrides({.tileUrlTemplate = server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png?r=")
                                         + QString::number(QDateTime::currentMSecsSinceEpoch())});
        auto host = std::make_unique<TabHost>(false);
        MapView *view = host->tab->mapView();
        // The first screen's tiles load before timing resumes, so the pan starts from a complete
        // map.
        runUntil([view] { return view->pendingTileCount() == 0; });
        QImage image(surface, QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        const MapCamera start = view->camera();
        const QPointF startWorld = start.centerWorld();
        for (int direction : {1, -1}) {
            for (int step = 1; step <= 40; ++step) {
                // Steps are 1280 / 40 = 32 px: the offset climbs from 1 to 40, then falls from 39
                // to 0, ending at the start. Each position is computed from startWorld, so
                // rounding does not add up, and the way back revisits the same places.
                const double offset = direction > 0 ? step : 40 - step;
                host->tab->mapController()->move(unproject(startWorld + QPointF(surface.width() * offset / 40.0, 0), start.zoom),
                                                 start.zoom);
                // Inside the timed part on purpose of the measure: a step's time includes loading
                // the tiles it uncovers.
                runUntil([view] { return view->pendingTileCount() == 0; });
                QPainter painter(&image);
                host->tab->render(&painter);
            }
        }
        state.PauseTiming();
        for (int count : fetched)
            most = std::max(most, count);
        // Overwritten each round, so the last round's number of distinct paths is reported, while
        // the maximum spans all rounds.
        state.counters["tiles"] = fetched.size();
        // Destroyed while the clock is paused, so tearing down the tab is not measured.
        host.reset();
        state.ResumeTiming();
    }
    state.counters["maxFetchesOfOneTile"] = most;
    // Zero has to fail too, or a map that requested nothing would pass the check for repeated
    // fetches.
    if (most == 0)
        state.SkipWithError("no tile was fetched");
    else if (most > 1)
        state.SkipWithError("a tile was fetched and decoded twice");
}
BENCHMARK(BM_MapTabPanOneScreenWidth)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    bw::bench::useOffscreenUnlessSet();
    QApplication application(argc, argv);
    // Sends standard paths to Qt's test locations, so the run leaves the user's own cache and
    // settings alone.
    QStandardPaths::setTestModeEnabled(true);
    const int result = bw::bench::runBenchmarks(argc, argv);
    MapTab::setNetworkOverrides({});
    return result;
}
