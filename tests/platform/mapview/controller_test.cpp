/*
 * Exercises the map controller, which application code uses to read and move the camera of a view.
 * Until the view has been drawn once, and again after it is destroyed, each camera access throws.
 * In between, accepted changes return true and are announced through mapEvent with their type and
 * source, while refused ones return false and stay silent. The remaining tests cover fitting an
 * area into the view and resizing it.
 */
#include "map_test_support.h"

#include "mapview/web_mercator.h"

#include <gtest/gtest.h>

#include <limits>

using namespace bw::map;
using namespace bw::map::test;
using bw::LatLng;

TEST(MapController, ReadsAndMovesFailClearlyUntilTheViewIsDrawn)
{
    MapController controller;
    EXPECT_FALSE(controller.isReady());
    EXPECT_THROW(controller.camera(), MapNotReadyError);
    {
        // Declared before the view, so the view is destroyed first and its cache folder is still
        // there while it shuts down.
        QTemporaryDir cache;
        MapView view(&controller, MapOptions{.initialCenter = {46.05, 14.5}, .initialZoom = 13,
                                             .tileCacheDirectory = cache.path()});
        EXPECT_EQ(view.controller(), &controller);
        try {
            // The view is already attached here, so attachment alone is not enough; the camera
            // needs a size, which the first drawing provides.
            controller.move({1, 2}, 3);
            FAIL() << "no error";
        } catch (const MapNotReadyError &error) {
            EXPECT_STREQ(error.what(), "The map has not been drawn yet: its camera cannot be used");
        }
        bool readySignalled = false;
        QObject::connect(&controller, &MapController::ready, [&] { readySignalled = true; });
        // Keeps the window off the screen while show() still gives the widget its layout and
        // events.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(300, 200);
        view.show();
        // grab() paints at once, with no event loop, so ready must already have been signalled on
        // the next line.
        view.grab();
        EXPECT_TRUE(readySignalled);
        ASSERT_TRUE(controller.isReady());
        EXPECT_DOUBLE_EQ(controller.zoom(), 13);
        EXPECT_EQ(controller.center(), (LatLng{46.05, 14.5}));
        EXPECT_EQ(controller.camera().size, QSizeF(300, 200));
    }
    EXPECT_FALSE(controller.isReady()) << "the view has gone";
    EXPECT_THROW(controller.visibleBounds(), MapNotReadyError);
}

TEST(MapController, MovesClampAndRefuseInvalidPositionsWithOneEventEach)
{
    ShownView shown(MapOptions{.initialCenter = {46.05, 14.5}, .initialZoom = 13, .maxZoom = 18}, QSize(300, 200));
    MapController &controller = *shown.view.controller();
    QList<MapEvent> events;
    QObject::connect(&controller, &MapController::mapEvent, [&](const MapEvent &event) { events.append(event); });

    // A zoom above the limit is clamped and the move still succeeds; only invalid numbers cause a
    // refusal.
    EXPECT_TRUE(controller.move({-33.8688, 151.2093}, 25));
    EXPECT_DOUBLE_EQ(controller.zoom(), 18) << "the view's maximum";
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].type, MapEventType::move);
    EXPECT_EQ(events[0].source, MapEventSource::mapController);
    EXPECT_DOUBLE_EQ(events[0].oldCamera.zoom, 13);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(controller.move({nan, 0}, 10));
    EXPECT_FALSE(controller.move({0, 200}, 10));
    EXPECT_FALSE(controller.move({0, 0}, nan));
    EXPECT_FALSE(controller.rotate(nan));
    // A move to where the camera already is counts as refused. Without this, listeners that move
    // the map in response to an event could keep each other going.
    EXPECT_FALSE(controller.move(controller.center(), controller.zoom())) << "nothing changed";
    // Still the one event from the first move, so none of the five refused calls was announced.
    EXPECT_EQ(events.size(), 1);

    EXPECT_TRUE(controller.rotate(-47));
    EXPECT_EQ(events.back().type, MapEventType::rotate);
    EXPECT_TRUE(controller.moveAndRotate({10, 20}, 5, 0));
    EXPECT_EQ(controller.rotation(), 0);
    EXPECT_EQ(controller.center(), (LatLng{10, 20}));
    // The centre stays where it is when the view's range shrinks past the zoom.
    shown.view.setMaxZoom(4);
    // The camera was at zoom 5, so lowering the maximum to 4 has to pull it along at once and not
    // at the next move.
    EXPECT_DOUBLE_EQ(controller.zoom(), 4);

    // Conversions go through the same camera.
    const QPointF point = controller.mapToScreen({10.01, 20.02});
    EXPECT_NEAR(controller.screenToMap(point).latitude, 10.01, 1e-9);
}

TEST(MapController, FitsBoundsWithPaddingUpToAZoomLimit)
{
    ShownView shown(MapOptions{.initialCenter = {0, 0}, .initialZoom = 2}, QSize(400, 300));
    MapController &controller = *shown.view.controller();
    QList<MapEvent> events;
    QObject::connect(&controller, &MapController::mapEvent, [&](const MapEvent &event) { events.append(event); });
    const bw::LatLngBounds bounds{{46.0, 14.0}, {46.2, 14.6}};
    ASSERT_TRUE(controller.fitBounds(bounds, QMarginsF(20, 20, 20, 20)));
    const QPointF southWest = controller.mapToScreen(bounds.southWest);
    const QPointF northEast = controller.mapToScreen(bounds.northEast);
    // The area is wider than it is high for this view, so its width decides the zoom: 400 pixels
    // less 20 on each side puts the edges at x = 20 and x = 380.
    EXPECT_NEAR(southWest.x(), 20, 1e-6);
    EXPECT_NEAR(northEast.x(), 380, 1e-6);
    EXPECT_EQ(events.back().source, MapEventSource::fitCamera);
    ASSERT_TRUE(controller.fitBounds(bounds, {}, 8.5));
    // The area alone would allow a closer zoom; the limit decides, and the result is exactly 8.5.
    EXPECT_DOUBLE_EQ(controller.zoom(), 8.5);
}

TEST(MapController, ResizingKeepsTheCentreAndTellsTheStream)
{
    ShownView shown(MapOptions{.initialCenter = {46.05, 14.5}, .initialZoom = 13}, QSize(300, 200));
    QList<MapEvent> events;
    QObject::connect(shown.view.controller(), &MapController::mapEvent, [&](const MapEvent &event) { events.append(event); });
    shown.view.resize(500, 400);
    // Nothing runs the event loop after resize(), so the event must have been sent during the
    // call.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back().type, MapEventType::sizeChanged);
    EXPECT_EQ(shown.view.controller()->camera().size, QSizeF(500, 400));
    // The centre is kept, not the top left corner: the larger view shows more map on all sides.
    EXPECT_EQ(shown.view.controller()->center(), (LatLng{46.05, 14.5}));
}
