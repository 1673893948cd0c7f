// The map tab with a sample scene: team members, SAR markers of every type, a route, the own
// trail and position, the legend, the compass card and the debug card; the tab in full-screen mode
// with a pending SAR marker; its option, layer and trail sheets. Tiles are drawn here and served
// from a local HTTP server on 127.0.0.1; nothing is fetched from elsewhere.

#include "page_registry.h"
#include "map_tab_page.h"
#include "offline_map_scene.h"
#include "run_until.h"

#include "app_scope.h"
#include "core/clock.h"
#include "core/text_format.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "prefs/preference_store.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/map_tab.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/transient_bar.h"
#include "widgets/map/trail_controls.h"

#ifdef BW_RENDER_WITH_RADIO
#include "../render_map/demo_scene.h"
#include "support/compass_samples.h"
#include "support/fake_heading_source.h"
#include "support/fake_location_service.h"
#include "services/mbtiles_service.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/mbtiles_fixture.h"
#include "support/simulated_radio.h"
#endif

#include <QApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

// Call this before a MapTab is made, so that the tab starts with the overrides in place. Repeated
// calls are fine: the server is kept and the same addresses are set again.
void useLocalTileServer()
{
    // The tiles the pages fetch land in a tile store and caches of test folders, not the user's.
    QStandardPaths::setTestModeEnabled(true);
#ifdef BW_RENDER_WITH_RADIO
    static bw::test::LocalHttpServer *server = [] {
        auto *http = new bw::test::LocalHttpServer(qApp);
        // Two kinds of path are known, the style and the tiles; anything else gets a 404 instead
        // of a picture, so a wrongly built address shows as a missing tile.
        http->setHandler([](const bw::test::LocalHttpServer::Request &request) {
            if (request.path == "/styles/bright")
                return bw::test::LocalHttpServer::Response{.body = offlineMapStyle(), .contentType = "application/json"};
            // The anchors make the whole path count: "/tiles/14/8849/5830.png" gives 14, 8849 and
            // 5830, while the same path ending in ".jpg" does not match.
            static const QRegularExpression tile(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
            const QRegularExpressionMatch match = tile.match(QString::fromLatin1(request.path));
            if (!match.hasMatch())
                return bw::test::LocalHttpServer::Response{.status = 404};
            // The three groups are zoom, column and row, in the order of the address template
            // below. They hold digits alone, so toInt() has no other text to deal with.
            return bw::test::LocalHttpServer::Response{
                .body = bw::map::demo::tilePng({match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()}),
                .contentType = "image/png"};
        });
        http->start();
        return http;
    }();
    // Read after start(), when the server has its address. The {z}, {x} and {y} marks are left as
    // they are, for the map to fill in per tile.
    MapTab::setNetworkOverrides({.tileUrlTemplate = server->baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"),
                                 .styleUrl = server->baseUrl() + QStringLiteral("/styles/bright")});
#else
    // No local server in this build: tiles fail at once on a closed port and the background shows.
    MapTab::setNetworkOverrides({.tileUrlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")});
#endif
}

#ifdef BW_RENDER_WITH_RADIO

namespace {

using namespace bw::test::compass;

// The defaults describe the plain page, and each registration names what differs. Designated
// initializers must follow the order of the fields, so moving a field can break the calls below.
struct Options {
    bool legend = true;
    bool debug = true;
    bool fullscreen = false;
    double rotation = 0;
    // The offline vector map stored as the last layer, so the tab puts it back at start.
    bool offlineMap = false;
};

// The offline map's file in the offline maps folder, made once; empty when tilemaker is missing.
QString offlineMapName()
{
    // The result is kept for the whole run, an empty one too: after a failure the map is not tried
    // again, and later pages get the empty name at once.
    static const QString name = [] {
        static QTemporaryDir work;
        const bw::test::TilemakerMap map = bw::test::makeTilemakerMap(work.path(), offlineMapExtract());
        if (map.path.isEmpty()) {
            std::fprintf(stderr, "no offline map: %s\n", qPrintable(map.skipReason));
            return QString();
        }
        const QString folder = bw::test::awaitTask(MbtilesService().getMbtilesDirectory());
        // QFile::copy() does not overwrite, so a copy left by an earlier run would make it fail.
        QFile::remove(folder + QStringLiteral("/testna_vas.mbtiles"));
        if (!QFile::copy(map.path, folder + QStringLiteral("/testna_vas.mbtiles")))
            return QString();
        // This is not the file's name but the one stored under map_last_layer_name, by which the
        // tab is to find the layer again.
        return QStringLiteral("Tilemaker to OpenMapTiles schema");
    }();
    return name;
}

// A navigator over a page holding the map tab, the root's scope on a simulated radio, a fresh
// preference store and fake location and heading services.
class MapTabHost : public QWidget {
public:
    // The present services are remembered in the initializer list, before the body replaces them.
    // The order of the body matters as well: services, preferences, scope and data come first, the
    // tab after them, and the waits at the end.
    MapTabHost(const PageContext &context, QSize size, const Options &options)
        : m_store(m_folder.filePath(QStringLiteral("prefs.json"))), m_previousLocation(&bw::LocationService::instance()),
          m_previousHeading(&bw::HeadingSource::instance())
    {
        useLocalTileServer();
        bw::PreferenceStore::setInstance(&m_store);
        bw::LocationService::setInstance(&location);
        bw::HeadingSource::setInstance(&heading);
        // Preferences are written before the tab exists, so it starts with them and needs no
        // change afterwards.
        m_store.setBool(QStringLiteral("map_show_legend"), options.legend);
        m_store.setBool(QStringLiteral("map_show_debug_info"), options.debug);
        m_store.setBool(QStringLiteral("map_fullscreen"), options.fullscreen);
        // The map opens beside the origin, not on it: 0.004 degrees of latitude are about 445
        // metres.
        m_store.setDouble(QStringLiteral("map_last_latitude"), origin.latitude + 0.004);
        m_store.setDouble(QStringLiteral("map_last_longitude"), origin.longitude + 0.004);
        m_store.setDouble(QStringLiteral("map_last_zoom"), 14.2);
        // If no offline map could be made, the layer preferences stay unset and the tab starts
        // with its own choice.
        if (options.offlineMap && !offlineMapName().isEmpty()) {
            m_store.setInt(QStringLiteral("map_last_layer_type"), 6);
            m_store.setString(QStringLiteral("map_last_layer_name"), offlineMapName());
        }
        resize(size);
        provideAppScope(scope, AppScopeOptions{.bleCentral = &radio});
        // The scope and the catalogue are attached to the host, above the tab in the widget tree,
        // and openMapTabPage() expects both to be there already.
        bw::attachScope(this, &scope);
        LocalizationScope::attach(this, &LocalizationScope::catalogueFor(context.languageCode));
        // Filled before the tab is made, so its first build already has the team, the markers, the
        // drawings and the trail.
        fillHolders();
        tab = openMapTabPage(this, &navigator);
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        // The rotation below needs a map that is ready, and the constructor returns with a
        // finished scene, so callers can use the controller at once.
        runUntil([this] { return tab->isMapReady(); });
        // Zero means unturned and skips the step. The rebuild is asked for directly, so the waits
        // that follow already see the turned map.
        if (options.rotation != 0) {
            tab->mapController()->rotate(options.rotation);
            tab->rebuildNow();
        }
        // Comes before the tile count, which might otherwise reach zero for the layer shown before
        // the offline one.
        if (options.offlineMap)
            runUntil([this] { return tab->currentLayer().type == MapLayerType::vectorMbtiles; });
        // The view is checked for null first, as it is read again on each turn of the wait.
        runUntil([this] { return tab->mapView() && tab->mapView()->pendingTileCount() == 0; });
    }
    ~MapTabHost() override
    {
        // The tab goes first, since it reads the scope, and the scope is cleared next, while the
        // services it may use are still set. The fakes are members and die after this body, so the
        // global instances must be put back here.
        delete navigator;
        scope.clear();
        bw::HeadingSource::setInstance(m_previousHeading);
        bw::LocationService::setInstance(m_previousLocation);
        // The store is reset to none, unlike the two services, because no earlier one was
        // remembered.
        bw::PreferenceStore::setInstance(nullptr);
    }

    void fillHolders()
    {
        // Read once, so that all ages in the scene are measured from the same moment.
        const QDateTime now = bw::Clock::instance().now();
        QList<Contact> team{
            contact(QStringLiteral("🧑‍🚒 Ana Novak"), ContactType::chat, offset(origin, 40, 650), 0x11),
            contact(QStringLiteral("Bojan Kralj with a very long radio name"), ContactType::chat, offset(origin, 185, 540), 0x22),
            contact(QStringLiteral("Krim Repeater"), ContactType::repeater, offset(origin, 250, 900), 0x33),
            contact(QStringLiteral("🏠 Base Camp Room"), ContactType::room, offset(origin, 300, 300), 0x44),
        };
        // The ages are spread widely, 2 minutes, 15 minutes, about 67 minutes and 2.5 hours, so
        // that fresh and old contacts stand side by side.
        team[0].lastAdvert = now.addSecs(-120).toSecsSinceEpoch();
        team[1].lastAdvert = now.addSecs(-900).toSecsSinceEpoch();
        team[2].lastAdvert = now.addSecs(-4000).toSecsSinceEpoch();
        team[3].lastAdvert = now.addSecs(-9000).toSecsSinceEpoch();
        // Newest first, and the first entry repeats the contact's present position, so the path
        // ends at its marker. The steps are ten minutes apart.
        team[0].advertHistory = {AdvertLocation{offset(origin, 40, 650), now},
                                 AdvertLocation{offset(origin, 60, 900), now.addSecs(-600)},
                                 AdvertLocation{offset(origin, 75, 1200), now.addSecs(-1200)}};
        ContactsProvider &contacts = scope.read<ContactsProvider>();
        contacts.addContacts(team);
        // A toggle shows the path here because the provider is new for each host; a second call
        // would hide it again.
        scope.read<MapProvider>().toggleContactPath(team[0].publicKeyHex());
        MessagesProvider &messages = scope.read<MessagesProvider>();
        struct Sar {
            const char *text;
            qint64 ageSeconds;
        };
        const LatLng found = offset(origin, 120, 700), fire = offset(origin, 20, 1100), camp = offset(origin, 220, 1000),
                     object = offset(origin, 330, 900);
        // Latitude first, five decimals, a comma and no space, as in "46.05691,14.50580". The
        // marker texts below depend on this form.
        const auto at = [](const LatLng &p) {
            return bw::formatFixed(p.latitude, 5) + QLatin1Char(',') + bw::formatFixed(p.longitude, 5);
        };
        // Each text is "S:", a symbol, a number, the position and a note, divided by colons. The
        // third ends in a colon with an empty note, so a marker without text is drawn too.
        const QStringList texts{QStringLiteral("S:🧑:2:") + at(found) + QStringLiteral(":Hiker, conscious"),
                                QStringLiteral("S:🔥:0:") + at(fire) + QStringLiteral(":Smoke"),
                                QStringLiteral("S:⛺:4:") + at(camp) + QStringLiteral(":"),
                                QStringLiteral("S:📦:5:") + at(object) + QStringLiteral(":Backpack")};
        // The ids run from 1000_channel_sent to 1003_channel_sent, and the send times go back ten
        // minutes per message, from now to 30 minutes ago. The drawings below refer to two of
        // these ids.
        for (qsizetype i = 0; i < texts.size(); ++i) {
            messages.addSentMessage(Message{.id = QString::number(1000 + i) + QStringLiteral("_channel_sent"),
                                            .messageType = MessageType::channel,
                                            .channelIdx = 0,
                                            .senderTimestamp = now.addSecs(-600 * i).toSecsSinceEpoch(),
                                            .text = texts[i],
                                            .receivedAt = now});
        }
        DrawingProvider &drawings = scope.read<DrawingProvider>();
        // The message id is that of the second marker message; the next drawing names the third.
        // Changing the numbering in the loop above would leave both drawings without their
        // message.
        drawings.addReceivedDrawing(MapDrawing{.id = QStringLiteral("d1"),
                                               .color = DrawingColors::palette[1].argb,
                                               .senderName = QStringLiteral("Ana Novak"),
                                               .messageId = QStringLiteral("1001_channel_sent"),
                                               .shape = LineDrawing{.points = {offset(origin, 200, 200), offset(origin, 230, 600),
                                                                               offset(origin, 260, 700)}}});
        drawings.addReceivedDrawing(MapDrawing{.id = QStringLiteral("d2"),
                                               .color = DrawingColors::palette[4].argb,
                                               .senderName = QStringLiteral("Bojan Kralj"),
                                               .messageId = QStringLiteral("1002_channel_sent"),
                                               .shape = RectangleDrawing{.topLeft = offset(origin, 60, 250),
                                                                         .bottomRight = offset(origin, 80, 550)}});
        MapProvider &map = scope.read<MapProvider>();
        // Forty points that turn and move away at the same time: the second argument of offset()
        // goes from 150 to 267 and the third from 40 to 742, which bends the trail instead of
        // drawing a straight line.
        for (int i = 0; i < 40; ++i)
            map.addTrailPoint(offset(origin, 150 + i * 3, 40 + i * 18), 5, 1.2);
    }

    // Declared before m_store, whose file lies in this folder: members are built in this order and
    // destroyed in reverse, so the store is gone before its folder.
    QTemporaryDir m_folder;
    bw::PreferenceStore m_store;
    bw::test::SimulatedRadio radio;
    bw::test::FakeLocationService location;
    bw::test::FakeHeadingSource heading;
    // Declared after the radio and the fakes, so it is destroyed before them; it holds a pointer
    // to the radio.
    bw::DependencyScope scope;
    bw::ui::Navigator *navigator = nullptr;
    MapTab *tab = nullptr;

private:
    bw::LocationService *m_previousLocation;
    bw::HeadingSource *m_previousHeading;
};

const QSize kPhone(420, 860);

// Makes a builder and no widget: options and the extra step are copied into it, and the host is
// created when the page is drawn. The step runs on a map that has loaded, because the host's
// constructor waits for that.
PageBuilder mapPage(Options options, std::function<void(MapTabHost &)> then = {})
{
    return [options, then](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<MapTabHost>(context, kPhone, options);
        if (then) {
            then(*host);
            // The condition is never true, so events run for the full 300 ms and a sheet or bar
            // opened by the step has time to appear.
            runUntil([] { return false; }, 300);
        }
        return host;
    };
}

// One constant registers the whole group: its initializer runs before main() and builds no page
// yet.
const bool registered = [] {
    registerPage(QStringLiteral("map_tab"), kPhone, mapPage({}));
    registerPage(QStringLiteral("map_tab_offline_vector"), kPhone, mapPage({.debug = false, .offlineMap = true}));
    registerPage(QStringLiteral("map_tab_turned"), kPhone, mapPage({.legend = false, .rotation = 40}));
    registerPage(QStringLiteral("map_tab_fullscreen_pending"), kPhone,
                 mapPage({.fullscreen = true}, [](MapTabHost &host) {
                     // A long press places the pending marker.
                     const QPointF centre(host.tab->mapView()->width() / 2.0, host.tab->mapView()->height() / 2.0);
                     // Sends the signal a real press would cause. Both arguments describe the same
                     // point, once in the view and once on the map; for a view 420 wide the first
                     // has x = 210.
                     emit host.tab->mapView()->longPressed(centre, host.tab->mapController()->screenToMap(centre));
                 }));
    registerPage(QStringLiteral("map_tab_sar_sheet"), kPhone, mapPage({.debug = false}, [](MapTabHost &host) {
                     // Takes the map's centre as the location, which is known once the constructor
                     // has waited for the map.
                     host.tab->_showSarDialogWithLocation(host.tab->mapController()->center());
                 }));
    registerPage(QStringLiteral("map_tab_options"), kPhone,
                 mapPage({.legend = false}, [](MapTabHost &host) { host.tab->_showOptionsMenu(); }));
    registerPage(QStringLiteral("map_tab_layers"), kPhone,
                 mapPage({.debug = false}, [](MapTabHost &host) { host.tab->_showLayerSelector(); }));
    registerPage(QStringLiteral("map_tab_trail"), kPhone,
                 mapPage({.debug = false}, [](MapTabHost &host) { host.tab->trailControls()->_showTrailMenu(); }));
    // The bar the tab shows when the disk will not take a tile (the text its handler shows).
    registerPage(QStringLiteral("map_tab_not_kept"), kPhone, mapPage({.debug = false}, [](MapTabHost &host) {
                     // Shows the bar directly, so no write has to fail for this picture. The text
                     // goes through the catalogue and follows the language of the page.
                     bw::ui::showBar(host.tab,
                                     LocalizationScope::catalogueOf(host.tab).mapDataNotKept(
                                         QStringLiteral("step: database or disk is full")),
                                     bw::ui::BarKind::error, bw::ui::TransientBar::kDefaultDurationMs);
                 }));
    return true;
}();

} // namespace

#endif
