/*
 * Drives a real MapTab through synthetic mouse events, a stepped clock and a local HTTP server,
 * then checks the camera, layers, stored preferences, sent radio texts and the message bar. The
 * fixture starts the tile server and sets the network overrides before a tab is built; makeTab
 * builds it and makeReady brings its map to the ready state, a step that gestures and camera
 * checks depend on. State stored before makeTab is what the tab reads at start. Deleting the page
 * ends the tab, which is how shutdown saving and restarts are exercised. A derived fixture adds a
 * folder of offline maps and a style answer that can be held back.
 */
#include "screen_fixture.h"

#include "core/logging.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/map_management_screen.h"
#include "screens/map_tab.h"
#include "services/ble/radio_protocol.h"
#include "services/location_tracking_service.h"
#include "sqlite/database.h"
#include "support/await_task.h"
#include "support/fake_heading_source.h"
#include "support/local_http_server.h"
#include "support/mbtiles_fixture.h"
#include "ui/bottom_sheet.h"
#include "ui/list_tile.h"
#include "ui/switch.h"
#include "widgets/map/compass/compass_widget.h"
#include "widgets/map/compass/detailed_compass_dialog.h"
#include "widgets/map/map_button.h"
#include "widgets/map/map_legend.h"
#include "widgets/map_debug_info.h"
#include "widgets/sar/sar_update_sheet.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

using bw::test::awaitTask;
using screens_test::ScreenFixture;

namespace {

// One flat 256 by 256 image answers every tile request, so the tests depend on which tiles are
// asked for and not on their content.
QByteArray tilePng()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(200, 220, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is already open for writing; bytes receives the encoded PNG
    // through the buffer.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Searches the marker layers in drawing order and returns a copy of the first marker with this
// key. With no match the result is a default-constructed Marker, so callers notice a miss when
// they check its size or its tap handler.
bw::map::Marker findMarker(const QList<bw::map::Layer> &layers, const QString &key)
{
    for (const bw::map::Layer &layer : layers) {
        if (const auto *markers = std::get_if<bw::map::MarkerLayer>(&layer)) {
            for (const bw::map::Marker &marker : markers->markers) {
                if (marker.key == key)
                    return marker;
            }
        }
    }
    return {};
}

// Counts across all marker layers by key prefix, for example "sar:" for SAR markers, so a test
// needs no knowledge of the ids that follow the prefix.
int markerCount(const QList<bw::map::Layer> &layers, const QString &keyPrefix)
{
    int count = 0;
    for (const bw::map::Layer &layer : layers) {
        if (const auto *markers = std::get_if<bw::map::MarkerLayer>(&layer)) {
            for (const bw::map::Marker &marker : markers->markers)
                count += marker.key.startsWith(keyPrefix) ? 1 : 0;
        }
    }
    return count;
}

// The tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground: it absorbs
// rounding in the projection but no real shift of the camera.
void expectNear(const LatLng &actual, const LatLng &expected, const char *what = "")
{
    EXPECT_NEAR(actual.latitude, expected.latitude, 1e-9) << what;
    EXPECT_NEAR(actual.longitude, expected.longitude, 1e-9) << what;
}

// Gives null both for an empty list and when the first layer is not a tile layer; the second is
// how a map without a base layer shows itself. The pointer leads into the list passed in and is
// valid only as long as that list's elements are.
const bw::map::TileLayer *baseLayer(const QList<bw::map::Layer> &layers)
{
    return layers.isEmpty() ? nullptr : std::get_if<bw::map::TileLayer>(&layers.front());
}

class MapTabTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Paths outside /tiles/ get a 404, the style path included, so a test that needs a style
        // installs its own handler.
        tiles.setHandler([](const bw::test::LocalHttpServer::Request &request) {
            if (request.path.startsWith("/tiles/"))
                return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
            return bw::test::LocalHttpServer::Response{.status = 404};
        });
        // The server must be running before its base URL goes into the overrides, and the
        // overrides must be set before a tab is built.
        ASSERT_TRUE(tiles.start());
        MapTab::setNetworkOverrides({.tileUrlTemplate = tiles.baseUrl() + "/tiles/{z}/{x}/{y}.png",
                                     .styleUrl = tiles.baseUrl() + "/styles/bright"});
    }
    void TearDown() override
    {
        // The page owns the tab, so this ends both. Tests that delete the page themselves set the
        // pointer to null afterwards, which makes this delete do nothing instead of freeing the
        // page twice.
        delete page;
        flush();
        // The overrides are static and would otherwise carry this server's address into later
        // tests.
        MapTab::setNetworkOverrides({});
        ScreenFixture::TearDown();
    }

    // Builds a tab in a fresh page and lets pending work run, but does not wait for the tile
    // store, so the map is not ready yet. Calling it again after deleting the page acts as a
    // restart of the tab with the same preference store; fullscreenCalls and messageJumps keep
    // adding up across such restarts.
    MapTab *makeTab()
    {
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        push(page);
        tab = new MapTab([this](bool on) { fullscreenCalls.append(on); }, [this] { ++messageJumps; }, page);
        layout->addWidget(tab);
        flush();
        return tab;
    }
    // The view draws its first frame; a moment later the map is ready.
    void makeReady()
    {
        // The tile store starts on a worker thread of its own.
        ASSERT_TRUE(QTest::qWaitFor([this] { return tab->isTileCacheReady(); }, 10'000));
        // Lets the tab react to the tile store being ready; the map view is expected to exist only
        // after this.
        flush();
        ASSERT_NE(tab->mapView(), nullptr);
        // Draws the first frame at once. The ready delay counts from that frame, so advancing the
        // clock before it would not make the map ready.
        tab->mapView()->repaint();
        flush();
        clock.advance(MapTab::mapReadyDelayMs);
        flush();
        ASSERT_TRUE(tab->isMapReady());
    }
    // The ASSERT macros return without a value and so need a void function; the waiting therefore
    // lives in makeReady, and this wrapper hands back the pointer.
    MapTab *readyTab()
    {
        makeTab();
        makeReady();
        return tab;
    }
    bw::PreferenceStore &store() { return bw::PreferenceStore::instance(); }
    // Rounds to whole pixels, so a press can land up to half a pixel away from the asked position
    // on each axis. Checks on a placed marker need a tolerance for that.
    QPoint screenOf(const LatLng &position) const { return tab->mapController()->mapToScreen(position).toPoint(); }
    // Takes one degree of latitude as 111195 m, so 30 m become about 0.00027 degrees. Only the
    // latitude changes, which keeps the distance free of the longitude's dependence on latitude.
    // Negative metres go south.
    LatLng metresNorth(const LatLng &from, double metres) const { return {from.latitude + metres / 111'195.0, from.longitude}; }

    // Press and hold (a long press); the release comes after it.
    void longPressAt(QPoint point)
    {
        QTest::mousePress(tab->mapView(), Qt::LeftButton, {}, point);
        // Goes 10 ms past the threshold while the button is still down; released earlier, the
        // press would count as a tap.
        clock.advance(bw::map::MapView::longPressMs + 10);
        flush();
        QTest::mouseRelease(tab->mapView(), Qt::LeftButton, {}, point);
        flush();
    }
    void tapAt(QPoint point)
    {
        QTest::mousePress(tab->mapView(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(tab->mapView(), Qt::LeftButton, {}, point);
        // Lets the double-tap window run out, so the press counts as a single tap and the next
        // tapAt cannot pair with it.
        clock.advance(bw::map::MapView::doubleTapMs + 10);
        flush();
    }
    // Moves in five equal steps with 16 ms between them, so the view sees a drag over time and not
    // one jump. For an offset of -100 pixels each step covers -20. The second after the release
    // gives the view time to settle before the camera is checked.
    void dragFrom(QPoint from, QPoint to)
    {
        QTest::mousePress(tab->mapView(), Qt::LeftButton, {}, from);
        flush();
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + (to - from) * step / 5;
            // Built by hand so that the event carries the held left button in its buttons state; a
            // move itself has no triggering button, hence NoButton.
            QMouseEvent move(QEvent::MouseMove, at, tab->mapView()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(tab->mapView(), &move);
            clock.advance(16);
            flush();
        }
        QTest::mouseRelease(tab->mapView(), Qt::LeftButton, {}, to);
        clock.advance(1000);
        flush();
    }

    bw::test::LocalHttpServer tiles;
    QWidget *page = nullptr;
    MapTab *tab = nullptr;
    // Each report of the fullscreen state in order, so a test can check both the values and how
    // often the tab called.
    QList<bool> fullscreenCalls;
    int messageJumps = 0;
};

} // namespace

// ---- Stored settings ------------------------------------------------------------------------------------

TEST_F(MapTabTest, NothingStoredGivesTheDefaultsAndNoBackgroundAttempt)
{
    readyTab();
    EXPECT_EQ(tab->currentLayer().type, MapLayerType::openStreetMap);
    EXPECT_FALSE(tab->legendVisible() || tab->rotateWithHeading() || tab->debugInfoVisible() || tab->isFullscreen());
    EXPECT_EQ(tab->gpsUpdateDistance(), 3.0);
    EXPECT_FALSE(tab->savedCenter());
    EXPECT_EQ(tab->mapController()->zoom(), MapTab::defaultZoom);
    expectNear(tab->mapController()->center(), LatLng{46.0569, 14.5058});
    // The tab reports its fullscreen state even when it is off, exactly once.
    EXPECT_EQ(fullscreenCalls, (QList<bool>{false}));
    EXPECT_FALSE(store().containsKey("background_tracking_enabled")) << "no attempt, no save";
    EXPECT_EQ(barText(), QString());
}

// The option numbers used by the tests are 0 for the legend, 1 for turning with the heading, 2 for
// the debug info and 3 for fullscreen. Changing one option writes the other settings too, which is
// why a single legend change also stores the distance of 3.0 and the layer type 0.
TEST_F(MapTabTest, AFirstSettingsSaveWritesTheValuesReadAtStart)
{
    readyTab();
    tab->_setOption(0, true);
    flush();
    EXPECT_EQ(store().getBool("map_show_legend"), true);
    EXPECT_EQ(store().getDouble("map_gps_update_distance"), 3.0);
    EXPECT_EQ(store().getBool("background_tracking_enabled"), false);
    EXPECT_EQ(store().getInt("map_last_layer_type"), 0);
    // The street map has no name to store, so the key stays absent instead of being written empty.
    EXPECT_FALSE(store().containsKey("map_last_layer_name"));

    // The settings page changes the shared keys while the tab lives on: a later save of the tab
    // keeps what is stored now.
    ASSERT_TRUE(store().setDouble("map_gps_update_distance", 25.0));
    ASSERT_TRUE(store().setBool("background_tracking_enabled", true));
    // The tab still holds 3.0 and false from its start. Saving those held values would undo the
    // two changes just made, so the save must take up the stored values, and the tab then reports
    // 25.0 itself.
    tab->_setOption(2, true);
    EXPECT_EQ(store().getDouble("map_gps_update_distance"), 25.0);
    EXPECT_EQ(store().getBool("background_tracking_enabled"), true);
    EXPECT_EQ(store().getBool("map_show_debug_info"), true);
    EXPECT_EQ(tab->gpsUpdateDistance(), 25.0);
}

// Each case starts a new tab on a cleared store. A stored latitude and longitude without a zoom
// count as no camera at all, and a layer type that cannot be shown yet or does not exist falls
// back to the street map.
TEST_F(MapTabTest, StoredLayersAndCameraAreReadWholeOrNotAtAll)
{
    struct Case {
        std::optional<qint64> type;
        std::optional<QString> name;
        MapLayerType expected;
    };
    // The stored number is the layer type: 2 and 5 are online layers and come back directly, 6 is
    // an offline map and 42 lies outside the known types.
    const Case cases[] = {
        {2, std::nullopt, MapLayerType::esriWorldImagery},
        {5, std::nullopt, MapLayerType::googleTerrain},
        {6, std::nullopt, MapLayerType::openStreetMap},
        // The offline files are not listed yet when the settings are applied.
        {6, QStringLiteral("Ljubljana"), MapLayerType::openStreetMap},
        {42, std::nullopt, MapLayerType::openStreetMap},
    };
    for (const Case &c : cases) {
        store().clear();
        if (c.type) {
            ASSERT_TRUE(store().setInt("map_last_layer_type", *c.type));
        }
        if (c.name) {
            ASSERT_TRUE(store().setString("map_last_layer_name", *c.name));
        }
        ASSERT_TRUE(store().setDouble("map_last_latitude", 45.5));
        ASSERT_TRUE(store().setDouble("map_last_longitude", 13.5));
        makeTab();
        // The type is printed on failure to tell the cases apart, with -1 standing for none
        // stored.
        EXPECT_EQ(tab->currentLayer().type, c.expected) << c.type.value_or(-1);
        EXPECT_FALSE(tab->savedCenter()) << "no zoom stored: the centre is not used";
        // Selecting the layer in use forces a save, which shows what saving does to a stored name
        // that the tab could not resolve.
        tab->_selectLayer(tab->currentLayer());
        EXPECT_EQ(store().getString("map_last_layer_name"), c.name) << "kept as it was, never removed";
        delete page;
        // Needed before the next makeTab and for the last round, since TearDown deletes whatever
        // page still points to.
        page = nullptr;
        flush();
    }
}

// Covers both directions: the three stored keys together set the first camera, and the camera in
// use at deletion is written back.
TEST_F(MapTabTest, TheSavedCameraIsShownAndTheLastCameraSavedAtShutDown)
{
    ASSERT_TRUE(store().setDouble("map_last_latitude", 45.5));
    ASSERT_TRUE(store().setDouble("map_last_longitude", 13.5));
    ASSERT_TRUE(store().setDouble("map_last_zoom", 11.0));
    readyTab();
    EXPECT_EQ(tab->savedCenter(), (LatLng{45.5, 13.5}));
    expectNear(tab->mapController()->center(), LatLng{45.5, 13.5});
    EXPECT_EQ(tab->mapController()->zoom(), 11.0);

    // A controller move sends no move end; the camera is still saved when the tab goes.
    ASSERT_TRUE(tab->mapController()->move({46.2, 14.9}, 15.5));
    // Read back from the controller instead of reusing the literals, because the stored values are
    // compared exactly below. It must be read before the page goes, as the controller goes with
    // it.
    const LatLng center = tab->mapController()->center();
    delete page;
    page = nullptr;
    flush();
    EXPECT_EQ(store().getDouble("map_last_latitude"), center.latitude);
    EXPECT_EQ(store().getDouble("map_last_longitude"), center.longitude);
    EXPECT_EQ(store().getDouble("map_last_zoom"), 15.5);
}

// Uses makeTab alone, so the report is shown to come without waiting for the tile store or for the
// map to be ready.
TEST_F(MapTabTest, StoredFullscreenIsReportedOnceAfterTheFirstFrame)
{
    ASSERT_TRUE(store().setBool("map_fullscreen", true));
    makeTab();
    EXPECT_EQ(fullscreenCalls, (QList<bool>{true}));
    EXPECT_FALSE(tab->compassCard()->isVisible());
    EXPECT_TRUE(tab->exitFullscreenButton()->isVisible());
    tab->exitFullscreenButton()->click();
    flush();
    // Leaving adds a second report and does not repeat the first, and the choice is stored at
    // once.
    EXPECT_EQ(fullscreenCalls, (QList<bool>{true, false}));
    EXPECT_EQ(store().getBool("map_fullscreen"), false);
    EXPECT_TRUE(tab->compassCard()->isVisible());
}

// No radio is connected here, so the start attempted from the stored true fails. The stored value
// turns to false, which keeps the next start from trying again; compare the first test, where
// nothing stored means no attempt and no message.
TEST_F(MapTabTest, AFailedBackgroundStartStoresFalseAndSaysSo)
{
    ASSERT_TRUE(store().setBool("background_tracking_enabled", true));
    makeTab();
    settle(200);
    EXPECT_FALSE(tab->backgroundTrackingEnabled());
    EXPECT_EQ(store().getBool("background_tracking_enabled"), false);
    EXPECT_EQ(barText(), "Failed to start background tracking. Check permissions and BLE connection.");
    EXPECT_EQ(bar()->durationMs(), 3000);
}

TEST_F(MapTabTest, ASettingsSaveTheStoreRefusesIsShown)
{
    readyTab();
    bw::PreferenceStore &prefs = store();
    // Failing is switched on only around this one save. It has to be off again before the tab is
    // deleted, because the tab saves its camera then.
    prefs.setFailing(true);
    tab->_setOption(0, true);
    prefs.setFailing(false);
    EXPECT_TRUE(tab->legendVisible()) << "the choice holds for now";
    EXPECT_TRUE(barText().startsWith("Data could not be saved: ")) << barText().toStdString();
}

// ---- Lifecycle --------------------------------------------------------------------------------------------

TEST_F(MapTabTest, TheMapIsReadyOneFrameAndATenthOfASecondAfterTheTileCache)
{
    makeTab();
    ASSERT_TRUE(QTest::qWaitFor([this] { return tab->isTileCacheReady(); }, 10'000));
    flush();
    ASSERT_NE(tab->mapView(), nullptr);
    tab->mapView()->repaint();
    flush();
    EXPECT_FALSE(tab->isMapReady());
    EXPECT_FALSE(tab->centerOnMeButton()->isEnabled());
    clock.advance(99);
    flush();
    EXPECT_FALSE(tab->isMapReady());
    clock.advance(1);
    flush();
    EXPECT_TRUE(tab->isMapReady());
    EXPECT_TRUE(tab->centerOnMeButton()->isEnabled());
}

// Becoming ready does not by itself apply a waiting target. The tab looks at the target when the
// map provider notifies, and only then moves the camera and clears the target.
TEST_F(MapTabTest, ATargetSetBeforeTheMapIsReadyWaitsForTheNextNotification)
{
    makeTab();
    MapProvider &map = scope.read<MapProvider>();
    map.navigateToLocation({45.0, 15.0}, 12);
    makeReady();
    EXPECT_NE(tab->mapController()->center(), (LatLng{45.0, 15.0}));
    // Unrelated to navigation; it serves only to make the provider notify its listeners.
    map.toggleTrailVisibility();
    flush();
    expectNear(tab->mapController()->center(), LatLng{45.0, 15.0});
    EXPECT_EQ(tab->mapController()->zoom(), 12);
    EXPECT_FALSE(map.navigationTarget());
}

// The tracking service outlives the tab and has one callback slot. The tab clears the slot with
// its own token on deletion, so a callback set later by someone else has another token and stays.
TEST_F(MapTabTest, ThePositionCallbackIsClearedOnlyWhileItIsStillTheTabs)
{
    LocationTrackingService &tracking = LocationTrackingService::instance();
    makeTab();
    EXPECT_TRUE(tracking.onPositionUpdate);
    delete page;
    page = nullptr;
    flush();
    EXPECT_FALSE(tracking.onPositionUpdate);

    makeTab();
    int later = 0;
    const auto token = tracking.onPositionUpdate.set([&](const bw::Position &) { ++later; });
    delete page;
    page = nullptr;
    flush();
    ASSERT_TRUE(tracking.onPositionUpdate) << "a page that set its own after the tab keeps it";
    tracking.onPositionUpdate(bw::Position{});
    EXPECT_EQ(later, 1);
    // The callback refers to the local counter, so it must leave the process-wide service before
    // this test returns.
    tracking.onPositionUpdate.clear(token);
}

// ---- Layers and markers -----------------------------------------------------------------------------------

TEST_F(MapTabTest, HiddenSarMarkersAreNeitherDrawnNorCentredButStillCounted)
{
    MessagesProvider &messages = scope.read<MessagesProvider>();
    messages.addSentMessage(Message{.id = "1_channel_sent", .messageType = MessageType::channel, .channelIdx = 0,
                                    .text = "S:🔥:0:10.00000,20.00000:Smoke", .receivedAt = clock.now()});
    readyTab();
    tab->_setOption(0, true);
    QList<bw::map::Layer> layers = tab->buildLayers();
    EXPECT_EQ(markerCount(layers, "sar:"), 1);
    EXPECT_EQ(tab->lastComputedCenter(), (LatLng{10, 20}));
    scope.read<DrawingProvider>().toggleSarMarkers();
    flush();
    layers = tab->buildLayers();
    EXPECT_EQ(markerCount(layers, "sar:"), 0);
    EXPECT_EQ(tab->lastComputedCenter(), (LatLng{46.0569, 14.5058}));
    EXPECT_EQ(tab->legend()->items()[2]->count(), 1) << "the legend counts hidden markers";
}

// A single advert gives only one point, and a line needs two. The second advert has a later time
// and another latitude, so it adds to the history and the route appears.
TEST_F(MapTabTest, ContactRoutesNeedMoreThanOneAdvertAndTheSwitch)
{
    readyTab();
    ContactsProvider &contacts = scope.read<ContactsProvider>();
    // The holder adds an advert to the history whenever a contact comes with a new position.
    Contact contact{.publicKey = QByteArray(32, 'k'), .type = ContactType::chat, .advName = "Bor",
                    .lastAdvert = clock.now().toSecsSinceEpoch(), .advLat = 46'050'000, .advLon = 14'500'000};
    contacts.addOrUpdateContact(contact);
    // Switched on before the first check, so the zero there is due to the missing second advert
    // and not to the switch.
    scope.read<MapProvider>().toggleContactPath(contact.publicKeyHex());
    // Recognises the contact routes by their stroke width of 3, since other layers may hold lines
    // as well. The size is cast to int so that both return statements of the lambda have the same
    // type.
    const auto routes = [&] {
        for (const bw::map::Layer &layer : tab->buildLayers()) {
            if (const auto *lines = std::get_if<bw::map::PolylineLayer>(&layer); lines && !lines->polylines.isEmpty()
                && lines->polylines[0].strokeWidth == 3)
                return int(lines->polylines.size());
        }
        return 0;
    };
    EXPECT_EQ(routes(), 0) << "one advert only";
    clock.advance(60'000);
    contact.advLat = 46'060'000;
    contact.lastAdvert = clock.now().toSecsSinceEpoch();
    contacts.addOrUpdateContact(contact);
    ASSERT_EQ(contacts.contacts().back().advertHistory.size(), 2);
    EXPECT_EQ(routes(), 1);
}

TEST_F(MapTabTest, TilesComeFromTheLayersTemplateWithTheApplicationAsUserAgent)
{
    readyTab();
    // Waits for both conditions: no pending tiles alone would also hold before the first request
    // was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.requestCount() > 0 && tab->mapView()->pendingTileCount() == 0; }, 5000));
    EXPECT_EQ(tiles.requests().front().headers.value("user-agent"), "com.brimwave.sar");
    const bw::map::TileLayer *base = baseLayer(tab->mapView()->layers());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->maxZoom, 19);
    tab->_selectLayer(MapLayer::onlineLayer(MapLayerType::openTopoMap));
    // The limit of the view follows the chosen layer, so it drops when a layer with fewer zoom
    // levels is picked.
    EXPECT_EQ(tab->mapView()->maxZoom(), 17.49);
    // An offline layer without a style draws no base layer: the background shows.
    tab->_selectLayer(MapLayer::fromMbtilesFile(true, "/nowhere/a.mbtiles", "Offline"));
    EXPECT_EQ(baseLayer(tab->mapView()->layers()), nullptr);
}

// ---- SAR placement ------------------------------------------------------------------------------------------

TEST_F(MapTabTest, LongPressPlacesOnePendingMarkerAndAFarTapDropsIt)
{
    readyTab();
    // Zoomed in so far that 40 m lie outside the marker's box.
    ASSERT_TRUE(tab->mapController()->move({46.05, 14.5}, 19));
    longPressAt(screenOf({46.05, 14.5}));
    ASSERT_TRUE(tab->pendingSarLocation());
    const LatLng placed = *tab->pendingSarLocation();
    // The press goes through whole pixels, so the position is not exact; 1e-4 degrees of latitude,
    // about 11 m, is a generous margin.
    EXPECT_NEAR(placed.latitude, 46.05, 1e-4);
    const bw::map::Marker marker = findMarker(tab->mapView()->layers(), tab->pendingMarkerKey());
    EXPECT_EQ(marker.size, QSizeF(200, 100));
    EXPECT_TRUE(marker.rotate) << "not turned with the map";

    longPressAt(screenOf(metresNorth(placed, 30)));
    EXPECT_EQ(tab->pendingSarLocation(), placed) << "a second long press leaves the first marker";

    tapAt(screenOf(metresNorth(placed, -40)));
    EXPECT_EQ(tab->pendingSarLocation(), placed) << "40 m away keeps it";
    tapAt(screenOf(metresNorth(placed, -60)));
    EXPECT_FALSE(tab->pendingSarLocation()) << "60 m away drops it";

    // The marker is already gone here, so the long press would place a new one if the drawing mode
    // did not forbid it.
    scope.read<DrawingProvider>().setDrawingMode(DrawingMode::line);
    longPressAt(screenOf(placed));
    EXPECT_FALSE(tab->pendingSarLocation()) << "no placement while drawing";
}

// A press within reach of the pending marker takes over the gesture: the map's own gestures are
// off from the press to the release, so one movement cannot both move the marker and pan the map.
// Beyond that reach the press belongs to the map as usual.
TEST_F(MapTabTest, APressNearThePendingMarkerDragsItAndTheMapStays)
{
    readyTab();
    ASSERT_TRUE(tab->mapController()->move({46.05, 14.5}, 17));
    longPressAt(screenOf({46.05, 14.5}));
    const LatLng placed = *tab->pendingSarLocation();
    const LatLng centre = tab->mapController()->center();

    QTest::mousePress(tab->mapView(), Qt::LeftButton, {}, screenOf(metresNorth(placed, 30)));
    flush();
    EXPECT_TRUE(tab->isDraggingMarker());
    EXPECT_FALSE(tab->mapView()->gesturesEnabled());
    // The offset is large enough to give a clearly different position; at zoom 17 a pixel is about
    // 0.83 m here, so 80 by 40 pixels are some 66 m east and 33 m south.
    const QPoint to = screenOf(placed) + QPoint(80, 40);
    QMouseEvent move(QEvent::MouseMove, to, tab->mapView()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    // Sent straight to the view, as in dragFrom, but in one step, because the marker follows the
    // pointer and does not depend on speed.
    QCoreApplication::sendEvent(tab->mapView(), &move);
    flush();
    EXPECT_NE(*tab->pendingSarLocation(), placed);
    EXPECT_EQ(tab->mapController()->center(), centre) << "no pan while dragging";
    QTest::mouseRelease(tab->mapView(), Qt::LeftButton, {}, to);
    flush();
    EXPECT_FALSE(tab->isDraggingMarker());
    EXPECT_TRUE(tab->mapView()->gesturesEnabled());

    // Sixty metres away the press pans the map and leaves the marker.
    const LatLng moved = *tab->pendingSarLocation();
    // The end point is worked out from the camera before the drag starts, as both arguments are
    // evaluated first; the later panning does not shift it.
    dragFrom(screenOf(metresNorth(moved, 60)), screenOf(metresNorth(moved, 60)) + QPoint(-100, 0));
    EXPECT_EQ(*tab->pendingSarLocation(), moved);
    EXPECT_NE(tab->mapController()->center(), centre);
}

// Follows the whole path: the tap takes the pending marker away, opens the sheet with its
// position, and the sheet's send goes out through the tab to the radio. The accuracy of 0 and the
// "From Map" label mark a position that was picked and not measured.
TEST_F(MapTabTest, TappingThePendingMarkerOpensTheSheetFromTheMapAndItSendsThroughTheTab)
{
    readyTab();
    connectRadio();
    ASSERT_TRUE(tab->mapController()->move({46.05, 14.5}, 15));
    longPressAt(screenOf({46.05, 14.5}));
    const LatLng placed = *tab->pendingSarLocation();
    tapAt(screenOf(placed));
    bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::current(tab);
    ASSERT_NE(sheet, nullptr);
    auto *content = qobject_cast<SarUpdateSheet *>(sheet->content());
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(tab->pendingSarLocation()) << "the marker goes as the sheet opens";
    ASSERT_TRUE(content->currentPosition());
    EXPECT_EQ(content->currentPosition()->accuracy, 0);
    EXPECT_NEAR(content->currentPosition()->latitude, placed.latitude, 1e-9);
    bool fromMap = false;
    // Visibility is asked relative to the content, so the result does not depend on whether the
    // sheet around it is on screen yet. A label that exists but is hidden does not count.
    for (QLabel *label : content->findChildren<QLabel *>())
        fromMap = fromMap || (label->text() == "From Map" && label->isVisibleTo(content));
    EXPECT_TRUE(fromMap);

    // The sheet needs this time to have a template and a destination chosen, and sending needs
    // both.
    settle(200);
    ASSERT_TRUE(content->selectedTemplate());
    ASSERT_TRUE(content->selectedDestination());
    // The sheet and its content go once the marker is sent.
    const QByteArray emoji = content->selectedTemplate()->emoji.toUtf8();
    // The probe lets the test step time while the send runs and then look at the outcome; awaiting
    // it here would leave no room for that.
    auto sent = bw::test::probe(content->_send());
    settle(500);
    ASSERT_FALSE(radio.sentTexts.isEmpty());
    EXPECT_TRUE(radio.sentTexts.back().text.startsWith("S:" + emoji + ":"));
    EXPECT_EQ(barText(), "SAR marker broadcast to public channel");
    EXPECT_EQ(bw::ui::BottomSheet::current(tab), nullptr) << "the sheet closes after the send";
}

// ---- SAR sending ---------------------------------------------------------------------------------------------

TEST_F(MapTabTest, SarMarkerToThePublicChannelCarriesTheFiveDecimalText)
{
    readyTab();
    connectRadio();
    auto sent = bw::test::probe(tab->_sendSarMessage("🔥", "Fire - smoke", bw::Position{.latitude = -33.8688, .longitude = 151.2093},
                                                     std::nullopt, true, 1));
    settle(300);
    ASSERT_TRUE(sent->succeeded());
    const QList<Message> all = scope.read<MessagesProvider>().messages();
    ASSERT_FALSE(all.isEmpty());
    const Message &message = all.back();
    EXPECT_EQ(message.text, "S:🔥:1:-33.86880,151.20930:Fire - smoke");
    EXPECT_TRUE(message.id.endsWith("_channel_sent"));
    EXPECT_EQ(message.channelIdx, 0);
    // Messages identify their sender by the first six bytes of the public key and not by the whole
    // key.
    EXPECT_EQ(message.senderPublicKeyPrefix, radio.state.publicKey.left(6));
    ASSERT_FALSE(radio.sentTexts.isEmpty());
    // The stored message and the text given to the radio must be identical, or the sender would
    // see another marker than the receivers.
    EXPECT_EQ(radio.sentTexts.back().text, "S:🔥:1:-33.86880,151.20930:Fire - smoke");
    EXPECT_EQ(barText(), "SAR marker broadcast to public channel");
    EXPECT_EQ(barKind(), bw::ui::BarKind::warning);
    EXPECT_EQ(markerCount(tab->buildLayers(), "sar:"), 1) << "the marker shows at once";
}

// Covers three failures in order. Without a connection and without a chosen room nothing is
// stored, as nothing was tried. When the radio refuses, the message was already recorded, so it
// stays in the list marked as failed.
TEST_F(MapTabTest, SarSendsThatCannotGoShowAFailureAndNeverTheGreenBar)
{
    readyTab();
    auto none = bw::test::probe(tab->_sendSarMessage("🧑", "Found Person", bw::Position{.latitude = 46, .longitude = 14},
                                                     std::nullopt, true, 2));
    settle(100);
    EXPECT_EQ(barText(), "Device not connected");
    EXPECT_TRUE(scope.read<MessagesProvider>().messages().isEmpty());

    // Connected only now, so that the first case meets a missing radio and the following ones get
    // past that check.
    connectRadio();
    auto noRoom = bw::test::probe(tab->_sendSarMessage("🧑", "Found Person", bw::Position{.latitude = 46, .longitude = 14},
                                                       std::nullopt, false, 2));
    settle(100);
    EXPECT_EQ(barText(), "Please select a room to send SAR marker");
    EXPECT_EQ(bar()->durationMs(), 4000);
    EXPECT_TRUE(scope.read<MessagesProvider>().messages().isEmpty());

    // The refusal is armed before the send and applies to the next text command.
    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::tableFull);
    const QByteArray room(32, 'r');
    auto refused = bw::test::probe(tab->_sendSarMessage("🧑", "Found Person", bw::Position{.latitude = 46, .longitude = 14},
                                                        room, false, 2));
    settle(500);
    const QList<Message> all = scope.read<MessagesProvider>().messages();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].id.endsWith("_sent"));
    // The id check alone would also accept a channel message, whose id ends in "_channel_sent";
    // the recipient key shows that this one went to the room.
    EXPECT_EQ(all[0].recipientPublicKey, room);
    EXPECT_EQ(all[0].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_TRUE(barText().startsWith("Failed to send SAR marker: ")) << barText().toStdString();
    EXPECT_EQ(barKind(), bw::ui::BarKind::error);
}

// ---- Vector style ---------------------------------------------------------------------------------------------

TEST_F(MapTabTest, AFailedStyleRequestSaysSoOnceAndTheLayerStillSwitches)
{
    readyTab();
    bool hold = true;
    int styleRequests = 0;
    tiles.setHandler([&](const bw::test::LocalHttpServer::Request &request) {
        if (request.path == "/styles/bright") {
            ++styleRequests;
            // The value of hold is read for each request, so only requests that come before it is
            // switched off are kept waiting.
            return bw::test::LocalHttpServer::Response{.status = 404, .hold = hold};
        }
        return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
    });
    const MapLayer offline = MapLayer::fromMbtilesFile(true, "/nowhere/a.mbtiles", "Offline");
    auto first = bw::test::probe(tab->_selectOfflineLayer(offline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.heldCount() == 1; }, 5000));
    EXPECT_TRUE(tab->isLoadingTheme());
    auto second = bw::test::probe(tab->_loadVectorTheme());
    // Switched off before the release, so that a further request would be answered straight away
    // and not be held for good.
    hold = false;
    tiles.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->succeeded(); }, 5000));
    EXPECT_EQ(styleRequests, 1) << "a pick while a request runs starts none";
    EXPECT_FALSE(tab->isLoadingTheme());
    EXPECT_TRUE(barText().startsWith("Failed to load map style: ")) << barText().toStdString();
    EXPECT_TRUE(barText().contains("Failed to load style: 404"));
    EXPECT_EQ(tab->currentLayer().name, "Offline");
    EXPECT_EQ(store().getInt("map_last_layer_type"), 6);
    EXPECT_EQ(store().getString("map_last_layer_name"), "Offline");
}

TEST_F(MapTabTest, TheLastGoodStyleIsKeptForAnOfflineStart)
{
    // A style file left by an earlier test would hide whether this test's own download was kept.
    QFile::remove(VectorStyleLoader::cacheFilePath());
    readyTab();
    // Switches the same server from serving the style to dropping the connection, so the second
    // tab meets a network failure and not an HTTP error.
    bool online = true;
    tiles.setHandler([&](const bw::test::LocalHttpServer::Request &request) {
        if (request.path == "/styles/bright" && online)
            return bw::test::LocalHttpServer::Response{
                .body = R"({"version":8,"name":"Bright","sources":{},"layers":[{"id":"bg","type":"background"}]})",
                .contentType = "application/json"};
        if (request.path == "/styles/bright")
            return bw::test::LocalHttpServer::Response{.dropConnection = true};
        return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
    });
    auto loaded = bw::test::probe(tab->_loadVectorTheme());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded->succeeded(); }, 5000));
    ASSERT_TRUE(tab->vectorTheme());
    EXPECT_EQ(tab->vectorTheme()->name, "Bright");

    // The second tab starts with no style in memory from the first, so the style it shows
    // afterwards must come from disk.
    delete page;
    page = nullptr;
    flush();
    online = false;
    readyTab();
    auto offline = bw::test::probe(tab->_loadVectorTheme());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offline->succeeded(); }, 5000));
    ASSERT_TRUE(tab->vectorTheme()) << "the style kept on disk";
    EXPECT_EQ(barText(), QString()) << "nothing alarming while the map can still be drawn";
}

// Tiles and the style that the disk will not take still draw, but the team would miss them offline.
TEST_F(MapTabTest, MapDataTheDiskWillNotTakeIsShownOnceAsAFailure)
{
    readyTab();
    // A full disk, as the tile store's database sees it.
    struct FullStore {
        bw::sqlite::Database file{QDir(TileCacheService::storeRootFolder()).filePath(QStringLiteral("tiles.db")),
                                  bw::sqlite::Database::Mode::readWriteCreate};
        FullStore() { file.exec("CREATE TRIGGER full BEFORE INSERT ON tiles BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"); }
        ~FullStore() { file.exec("DROP TRIGGER IF EXISTS full"); }
    } full;
    // The localised text is built without a cause, so the start of the bar can be compared in any
    // language and the cause is checked separately at its end.
    const QString prefix = AppLocalizations::of(tab)->mapDataNotKept(QString());
    // Moves to a region not shown so far, so new tiles have to be fetched and stored, and storing
    // them is what fails.
    ASSERT_TRUE(tab->mapController()->move({40, 10}, 9));
    tab->mapView()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return barText().startsWith(prefix); }, 5000)) << barText().toStdString();
    EXPECT_TRUE(barText().endsWith(QStringLiteral("database or disk is full"))) << barText().toStdString();
    EXPECT_EQ(barKind(), bw::ui::BarKind::error);
    // Outlasts the first bar, so an empty bar after the next move means that no second one was
    // shown. The later settle before the style is loaded again serves the same purpose.
    settle(bw::ui::TransientBar::kDefaultDurationMs + 500);
    ASSERT_TRUE(tab->mapController()->move({41, 11}, 9));
    tab->mapView()->repaint();
    settle(500);
    EXPECT_EQ(barText(), QString()) << "one bar for a run of failures, not one per tile";

    // The style is used all the same; kept again, a later failure is shown again.
    const QString stylePath = VectorStyleLoader::cacheFilePath();
    QFile::remove(stylePath);
    // A directory stands where the style file belongs, so writing the file fails while loading the
    // style itself still works.
    ASSERT_TRUE(QDir().mkpath(stylePath));
    // Expects success even when the style cannot be kept: a failed write does not fail the load.
    const auto loadStyle = [&] {
        auto loaded = bw::test::probe(tab->_loadVectorTheme());
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded->succeeded(); }, 5000));
    };
    tiles.setHandler([](const bw::test::LocalHttpServer::Request &request) {
        if (request.path == "/styles/bright")
            return bw::test::LocalHttpServer::Response{
                .body = R"({"version":8,"name":"Bright","sources":{},"layers":[{"id":"bg","type":"background"}]})",
                .contentType = "application/json"};
        return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
    });
    loadStyle();
    ASSERT_TRUE(tab->vectorTheme());
    EXPECT_TRUE(barText().startsWith(prefix)) << barText().toStdString();
    settle(bw::ui::TransientBar::kDefaultDurationMs + 500);
    loadStyle();
    EXPECT_EQ(barText(), QString()) << "still not kept: said once";
    ASSERT_TRUE(QDir(stylePath).removeRecursively());
    loadStyle();
    // Removing the file succeeds only if it was written, so this proves the style was kept. It
    // also clears the path for the directory that blocks it again.
    ASSERT_TRUE(QFile::remove(stylePath)) << "kept this time";
    ASSERT_TRUE(QDir().mkpath(stylePath));
    loadStyle();
    EXPECT_TRUE(barText().startsWith(prefix)) << barText().toStdString();
    // Left in place, the directory would keep later tests from storing a style.
    ASSERT_TRUE(QDir(stylePath).removeRecursively());
}

// ---- Controls and overlays -------------------------------------------------------------------------------------

TEST_F(MapTabTest, CentreOnMeFallsBackToTheComputedCentre)
{
    readyTab();
    ASSERT_TRUE(tab->mapController()->move({40, 10}, 5));
    // Several failures are queued, so a repeated request for the position fails as well and does
    // not find an empty queue.
    for (int i = 0; i < 3; ++i)
        location.currentPositionAnswers.push_back(QStringLiteral("TimeoutException: no fix"));
    auto centred = bw::test::probe(tab->_centerOnMe());
    // Long enough for the failing attempts and any waits between them to end before the result is
    // read.
    settle(8000);
    ASSERT_TRUE(centred->succeeded());
    // The service is a singleton, so a position from another test may still be there, and the
    // fallback could then not be told from a centring on that position.
    if (LocationTrackingService::instance().currentPosition())
        GTEST_SKIP() << "an earlier test left a fix in the process-wide service";
    expectNear(tab->mapController()->center(), LatLng{46.0569, 14.5058});
    EXPECT_EQ(tab->mapController()->zoom(), 13);

    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(45.9, 14.2));
    auto fixed = bw::test::probe(tab->_centerOnMe());
    settle(200);
    expectNear(tab->mapController()->center(), LatLng{45.9, 14.2});
    EXPECT_EQ(tab->mapController()->zoom(), 16);
}

TEST_F(MapTabTest, OverlaysFollowFullscreenDrawingAndSimpleMode)
{
    readyTab();
    tab->_setOption(0, true);
    tab->_setOption(2, true);
    EXPECT_TRUE(tab->legend()->isVisible());
    EXPECT_TRUE(tab->debugInfo()->isVisible());
    EXPECT_TRUE(tab->optionsButton()->isVisible());
    EXPECT_FALSE(tab->fullscreenButton()->isVisible());

    tab->_setOption(3, true);
    EXPECT_EQ(fullscreenCalls.back(), true);
    // The casts give all entries the type QWidget pointer, which a braced list in a range loop
    // needs to deduce one element type.
    for (QWidget *overlay : {static_cast<QWidget *>(tab->compassCard()), static_cast<QWidget *>(tab->legend()),
                             tab->buttonColumn(), static_cast<QWidget *>(tab->debugInfo())})
        EXPECT_FALSE(overlay->isVisible()) << overlay->objectName().toStdString();
    EXPECT_TRUE(tab->exitFullscreenButton()->isVisible());
    // Fullscreen has to end first; otherwise the buttons checked next would be hidden for that
    // reason and say nothing about drawing.
    tab->_setOption(3, false);

    scope.read<DrawingProvider>().setDrawingMode(DrawingMode::rectangle);
    flush();
    EXPECT_FALSE(tab->centerOnMeButton()->isVisible());
    EXPECT_FALSE(tab->layersButton()->isVisible());
    scope.read<DrawingProvider>().exitDrawingMode();

    // Simple mode swaps the options button for a direct fullscreen button, the reverse of what the
    // start of this test checks.
    auto simple = bw::test::probe(scope.read<AppProvider>().toggleSimpleMode(true));
    settle(100);
    EXPECT_TRUE(tab->fullscreenButton()->isVisible());
    EXPECT_FALSE(tab->optionsButton()->isVisible());
    tab->fullscreenButton()->click();
    flush();
    EXPECT_TRUE(tab->isFullscreen());
    EXPECT_EQ(store().getBool("map_fullscreen"), true);
}

// The map turns against the heading, so that the direction of travel points up: heading 90 gives
// rotation -90. Switching the option off returns to 0 and does not freeze the last angle.
TEST_F(MapTabTest, RotateWithHeadingTurnsTheMapAndBackToNorth)
{
    readyTab();
    tab->_setOption(1, true);
    EXPECT_EQ(tab->mapController()->rotation(), 0) << "no heading known: nothing turns";
    // Calls the callback that the tab registered, which takes the path of a real fix without
    // needing a location source.
    LocationTrackingService::instance().onPositionUpdate(bw::Position{.latitude = 46, .longitude = 14, .heading = 90});
    flush();
    EXPECT_EQ(tab->mapController()->rotation(), -90);
    tab->_setOption(1, false);
    EXPECT_EQ(tab->mapController()->rotation(), 0);
}

// The zoom of the map may be fractional, while the management screen takes a whole level. The two
// values lie on either side of the rounding point: 12.5 becomes 13 and 12.49 becomes 12.
TEST_F(MapTabTest, TheDownloadOpensMapManagementAtTheRoundedZoom)
{
    readyTab();
    for (const auto &[zoom, expected] : {std::pair{12.5, 13}, std::pair{12.49, 12}}) {
        ASSERT_TRUE(tab->mapController()->move({46.05, 14.5}, zoom));
        tab->_navigateToDownload();
        flush();
        auto *screen = qobject_cast<MapManagementScreen *>(navigator->currentPage());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->initialZoom, expected) << zoom;
        // The addresses are compared because the screen must work on the same tile store as the
        // map; a second one would not share its state.
        EXPECT_EQ(&screen->tileCacheService, &scope.read<AppProvider>().tileCacheService());
        EXPECT_EQ(screen->initialBounds, tab->mapController()->visibleBounds());
        // Takes the screen away, so the next round finds the newly opened one as the current page.
        navigator->pop();
        flush();
    }
}

// A tap does two things: it leaves the message id in the provider for the message list to find,
// and it calls the callback that asks for the switch to the messages.
TEST_F(MapTabTest, SarMarkerTapsJumpToTheirMessage)
{
    readyTab();
    tab->_onSarMarkerTapped(SarMarker{.id = "42_channel_sent"});
    EXPECT_EQ(scope.read<MessagesProvider>().navigateToMessageId(), "42_channel_sent");
    EXPECT_EQ(messageJumps, 1);
}

TEST_F(MapTabTest, TheCompassStreamFeedsTheCardAndTurnsTheMapWhileAsked)
{
    bw::test::FakeHeadingSource heading;
    // The fake has to be in place before the tab is built, since the tab subscribes to the heading
    // source that is there at its start.
    bw::test::ScopedHeadingSource scopedHeading{heading};
    readyTab();
    ASSERT_EQ(heading.activeStreams(), 1);
    heading.emitHeading(47.4);
    flush();
    // The card shows whole degrees, 47 for 47.4, while the map turns by the unrounded value.
    EXPECT_EQ(tab->compassCard()->headingText(), "47°");
    EXPECT_EQ(tab->mapController()->rotation(), 0) << "not asked to turn";
    tab->_setOption(1, true);
    EXPECT_DOUBLE_EQ(tab->mapController()->rotation(), -47.4) << "switched on with a heading known";
    // A reading without a heading must not end the subscription; the 90 sent right after it still
    // arrives and turns the map.
    heading.emitReading(bw::HeadingReading{});
    heading.emitHeading(90);
    flush();
    EXPECT_DOUBLE_EQ(tab->mapController()->rotation(), -90);
    delete page;
    page = nullptr;
    flush();
    EXPECT_EQ(heading.activeStreams(), 0) << "the subscription ends with the tab";
}

TEST_F(MapTabTest, CompassCardAndContactMarkersOpenTheDetailedCompass)
{
    ContactsProvider &contacts = scope.read<ContactsProvider>();
    contacts.addOrUpdateContact(Contact{.publicKey = QByteArray(32, 'c'), .type = ContactType::chat, .advName = "Cene",
                                        .lastAdvert = clock.now().toSecsSinceEpoch(), .advLat = 46'050'000,
                                        .advLon = 14'500'000});
    readyTab();
    // Emits the card's signal directly, so the test does not depend on where the card lies on the
    // screen.
    tab->compassCard()->tapped();
    flush();
    auto *dialog = qobject_cast<DetailedCompassDialog *>(bw::ui::BottomSheet::current(tab)->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->selectedContact());
    // The first sheet must be gone before the marker is tapped, or the next lookup could find the
    // old dialog, which has no contact selected.
    bw::ui::BottomSheet::current(tab)->closeNow();
    flush();

    // Markers of contacts are found by "contact:" and the public key in hex, not by the name,
    // which need not be unique.
    const bw::map::Marker marker = findMarker(tab->buildLayers(), "contact:" + contacts.contacts().back().publicKeyHex());
    ASSERT_TRUE(marker.onTap);
    marker.onTap();
    flush();
    dialog = qobject_cast<DetailedCompassDialog *>(bw::ui::BottomSheet::current(tab)->content());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->selectedContact());
    EXPECT_EQ(dialog->selectedContact()->advName, "Cene");
}

// The files must be there before the tab is built, because it lists the folder at start. Titles
// come from the name in each file's metadata, so "Ljubljana" appears although the file is called
// ljubljana.mbtiles.
TEST_F(MapTabTest, OfflineMapsAreListedAsVectorLayersInTheLayerSheet)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/offline_maps";
    // The folder lies in the documents location and not in a temporary directory, so it is emptied
    // before and after the test; leftover files would change the counts here and elsewhere.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    bw::test::writeMbtiles(folder + "/ljubljana.mbtiles", {{"name", "Ljubljana"}, {"format", "pbf"}});
    bw::test::writeMbtiles(folder + "/coast.mbtiles", {{"name", "Coast"}, {"format", "png"}});
    // Set up before the tab, as the message is logged while the tab is loading its layers.
    bw::LogCapture captured;
    readyTab();
    ASSERT_TRUE(QTest::qWaitFor([this] { return tab->mbtilesLayers().size() == 2; }, 5000));
    EXPECT_TRUE(captured.contains("Loaded 2 MBTiles layers"));
    for (const MapLayer &layer : tab->mbtilesLayers()) {
        EXPECT_EQ(layer.type, MapLayerType::vectorMbtiles);
        EXPECT_EQ(layer.gzipTiles, layer.name == "Ljubljana") << "gzip only for pbf tiles";
    }
    tab->_showLayerSelector();
    flush();
    QWidget *sheet = bw::ui::BottomSheet::current(tab)->content();
    QStringList titles;
    for (bw::ui::ListTile *row : sheet->findChildren<bw::ui::ListTile *>())
        titles.append(row->title());
    EXPECT_EQ(titles.size(), 8) << "six online layers and two offline ones";
    EXPECT_TRUE(titles.contains("Ljubljana"));
    QDir(folder).removeRecursively();
}

// ---- Offline vector maps ------------------------------------------------------------------------------------

namespace {

// The road and the building of the tilemaker fixture, each in a colour nothing else has.
const QByteArray kOfflineStyle = R"({"version": 8, "name": "Fixture",
  "sources": {"openmaptiles": {"type": "vector", "url": "https://tiles.example.org/data/v3.json"}},
  "layers": [
    {"id": "background", "type": "background", "paint": {"background-color": "#ffffff"}},
    {"id": "road", "type": "line", "source": "openmaptiles", "source-layer": "transportation",
     "paint": {"line-color": "#ff0000", "line-width": 12}},
    {"id": "building", "type": "fill", "source": "openmaptiles", "source-layer": "building",
     "paint": {"fill-color": "#0000ff"}}]})";

} // namespace

class MapTabOfflineTest : public MapTabTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it starts the server and points the tab at it; the
        // handler it installs is then replaced before a tab exists.
        MapTabTest::SetUp();
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/offline_maps";
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // No stored style may be left over, so the tab depends on the answer that the test serves,
        // holds or refuses.
        QFile::remove(VectorStyleLoader::cacheFilePath());
        tiles.setHandler([this](const bw::test::LocalHttpServer::Request &request) {
            if (request.path == "/styles/bright")
                return bw::test::LocalHttpServer::Response{.body = kOfflineStyle, .contentType = "application/json",
                                                           .hold = holdStyle};
            return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
        });
    }
    void TearDown() override
    {
        // Lets a style request go that a test stopped early may have left waiting, before the tab
        // is deleted. The map files are removed last, when no tab uses them any more.
        tiles.releaseHeld();
        MapTabTest::TearDown();
        QDir(folder).removeRecursively();
    }
    // The tilemaker map in the offline folder, stored as the last layer.
    bool storeOfflineMap()
    {
        const bw::test::TilemakerMap map = bw::test::makeTilemakerMap(work.path());
        if (map.path.isEmpty())
            return false;
        EXPECT_TRUE(QFile::copy(map.path, folder + "/valley.mbtiles"));
        EXPECT_TRUE(store().setInt("map_last_layer_type", 6));
        // This is the name from the map's metadata, by which the stored choice is matched; the
        // file name valley.mbtiles plays no part.
        EXPECT_TRUE(store().setString("map_last_layer_name", "Tilemaker to OpenMapTiles schema"));
        return true;
    }

    QTemporaryDir work;
    QString folder;
    bool holdStyle = false;
};

// The stored offline map needs two things before it can show: the listed file and the loaded
// style. Holding the style makes the time between visible, in which the street map stands in
// without replacing the stored choice.
TEST_F(MapTabOfflineTest, AStoredOfflineMapComesBackOnceListedAndStyledAndIsDrawn)
{
    if (!storeOfflineMap())
        GTEST_SKIP() << "tilemaker and osmium-tool are not installed (scripts/install-deps installs them)";
    holdStyle = true;
    readyTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.heldCount() == 1; }, 5000)) << "the style is asked for at start";
    // Until the style is in, the street map shows, and a save keeps the stored choice.
    EXPECT_EQ(tab->currentLayer().type, MapLayerType::openStreetMap);
    ASSERT_NE(baseLayer(tab->mapView()->layers()), nullptr);
    // The layer in use now is the street map, type 0. Writing that would lose the offline map for
    // good, so the save must leave the 6 alone.
    awaitTask(tab->_saveSettings());
    EXPECT_EQ(store().getInt("map_last_layer_type"), 6);

    holdStyle = false;
    tiles.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentLayer().type == MapLayerType::vectorMbtiles; }, 5000));
    flush();
    ASSERT_TRUE(tab->vectorTheme());
    EXPECT_EQ(tab->vectorTheme()->name, "Fixture");
    const bw::map::TileLayer *base = baseLayer(tab->mapView()->layers());
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->provider, nullptr);

    // Its tiles are the file's, drawn with the style: the road and the building near 46.05 N, 14.50 E.
    std::optional<bw::map::TileResult> drawn;
    // The tile is zoom, column, row. At zoom 14 there are 16384 columns, so 14.50 E falls at 194.5
    // / 360 * 16384 = 8851.9, column 8851, and 46.05 N falls in row 5825 in the Mercator
    // projection. Asking the provider directly keeps overlays out of the image.
    base->provider->requestTile({.tile = {14, 8851, 5825}}, [&](const bw::map::TileResult &result) { drawn = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.has_value(); }, 20000));
    ASSERT_EQ(drawn->status, bw::map::TileStatus::ok) << drawn->error.toStdString();
    int red = 0, blue = 0;
    for (int y = 0; y < drawn->image.height(); ++y)
        for (int x = 0; x < drawn->image.width(); ++x) {
            // Drops the alpha byte, so only the colour is compared.
            const QRgb pixel = drawn->image.pixel(x, y) & 0xFFFFFF;
            red += pixel == 0xFF0000;
            blue += pixel == 0x0000FF;
        }
    // The limits ask for clearly visible shapes without fixing their exact size, since softened
    // edge pixels are neither pure red nor pure blue.
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 40);
}

// The style arrives after the user has picked another layer. Its arrival must not bring the stored
// map back, neither on the screen nor in the store, where 1 is the topographic map.
TEST_F(MapTabOfflineTest, ALayerPickedWhileTheStoredOneWaitsWins)
{
    if (!storeOfflineMap())
        GTEST_SKIP() << "tilemaker and osmium-tool are not installed (scripts/install-deps installs them)";
    holdStyle = true;
    readyTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.heldCount() == 1; }, 5000));
    tab->_selectLayer(MapLayer::onlineLayer(MapLayerType::openTopoMap));
    holdStyle = false;
    tiles.releaseHeld();
    // Waits for the load to end, because only then could the stored map still take over; checking
    // earlier would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->isLoadingTheme(); }, 5000));
    flush();
    EXPECT_EQ(tab->currentLayer().type, MapLayerType::openTopoMap);
    EXPECT_EQ(store().getInt("map_last_layer_type"), 1);
}

TEST_F(MapTabOfflineTest, WithoutAnyStyleTheStreetMapStaysAndTheUserIsTold)
{
    if (!storeOfflineMap())
        GTEST_SKIP() << "tilemaker and osmium-tool are not installed (scripts/install-deps installs them)";
    // Replaces the handler before the tab is built. With the connection dropped and the stored
    // style removed in SetUp, no style can be had from anywhere.
    tiles.setHandler([](const bw::test::LocalHttpServer::Request &request) {
        if (request.path == "/styles/bright")
            return bw::test::LocalHttpServer::Response{.dropConnection = true};
        return bw::test::LocalHttpServer::Response{.body = tilePng(), .contentType = "image/png"};
    });
    readyTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return barText().startsWith("Failed to load map style: "); }, 5000));
    EXPECT_EQ(tab->currentLayer().type, MapLayerType::openStreetMap);
    EXPECT_NE(baseLayer(tab->mapView()->layers()), nullptr) << "a map, not a blank background";
    // The choice stays stored although it could not be shown, so a later start can still restore
    // it.
    EXPECT_EQ(store().getString("map_last_layer_name"), "Tilemaker to OpenMapTiles schema");
}
