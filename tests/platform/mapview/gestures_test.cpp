/*
 * Sends synthetic mouse, wheel and touch events to a shown map view and checks the camera, the
 * recorded events and the callbacks that result. Each test builds a GestureScene on a manual clock
 * that moves only when a test advances it, so drag speeds, double-tap waits and holds are exact
 * and need no sleeping. mouse() is the base of click() and drag(), and the view's signals fill the
 * scene's lists. A typical test notes a place with screenToMap() before the gesture, acts,
 * advances the clock if something has to run out, and then asks where() that place shows.
 */
#include "map_test_support.h"

#include "core/clock.h"
#include "mapview/web_mercator.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace bw::map;
using namespace bw::map::test;
using bw::LatLng;

namespace {
// A shown 400 × 300 view on virtual time, with every event it emits recorded.
struct GestureScene {
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The clock must exist before scoped takes a reference to it, and both must come
    // before the view, so that the view lives wholly on virtual time.
    bw::ManualClock clock;
    bw::ScopedClock scoped{clock};
    // At this size the screen centre is (200, 150), the point the rotation and pinch tests reckon
    // with.
    ShownView shown{MapOptions{.initialCenter = {46.05, 14.5}, .initialZoom = 12}, QSize(400, 300)};
    MapView &view = shown.view;
    QList<MapEvent> events;
    // Screen positions only: the lambdas below drop the LatLng that comes with each signal. A test
    // that needs the place reads it from events.
    QList<QPointF> taps, longPresses, downs, ups, moves, hovers;

    GestureScene()
    {
        QObject::connect(view.controller(), &MapController::mapEvent, [this](const MapEvent &event) { events.append(event); });
        QObject::connect(&view, &MapView::tapped, [this](QPointF p, LatLng) { taps.append(p); });
        QObject::connect(&view, &MapView::longPressed, [this](QPointF p, LatLng) { longPresses.append(p); });
        QObject::connect(&view, &MapView::pointerDown, [this](QPointF p, LatLng) { downs.append(p); });
        QObject::connect(&view, &MapView::pointerUp, [this](QPointF p, LatLng) { ups.append(p); });
        QObject::connect(&view, &MapView::pointerMoved, [this](QPointF p, LatLng) { moves.append(p); });
        QObject::connect(&view, &MapView::pointerHover, [this](QPointF p, LatLng) { hovers.append(p); });
    }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The buttons still held after the event: none on a release, otherwise the one given. A
        // move sent with Qt::NoButton therefore has nothing held and counts as a hover, not as a
        // drag.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, view.mapToGlobal(pos), type == QEvent::MouseMove && buttons == Qt::NoButton ? Qt::NoButton : button,
                          buttons, modifiers);
        // sendEvent() delivers before it returns, so whatever the view emits in answer is already
        // in the lists when mouse() ends. Only effects that wait for time need the clock advanced.
        QCoreApplication::sendEvent(&view, &event);
    }
    // Press, move in steps (each `stepMs` apart on the clock), release.
    void drag(QPointF from, QPointF to, int steps = 10, qint64 stepMs = 16, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, button, modifiers);
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each move but not before the release, which therefore falls on
            // the same clock reading as the last move and does not dilute the speed. From (100,
            // 150) to (200, 150) in 5 steps the moves go to x = 120, 140, 160, 180 and 200.
            clock.advance(stepMs);
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, button, modifiers);
        }
        mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    // Takes no virtual time. A second click() is again a plain press, without the
    // MouseButtonDblClick that Qt sends for a real double click, so the view has to recognise the
    // double tap from presses, releases and its clock.
    void click(QPointF pos)
    {
        mouse(QEvent::MouseButtonPress, pos);
        mouse(QEvent::MouseButtonRelease, pos);
    }
    // Folds runs of one type into a single entry, so a test need not know how many moves a drag
    // emits: moveStart, move, move, moveEnd gives moveStart, move, moveEnd. A type that returns
    // after a different one is listed again.
    QList<MapEventType> types() const
    {
        QList<MapEventType> list;
        for (const MapEvent &event : events) {
            if (list.isEmpty() || list.back() != event.type)
                list.append(event.type);
        }
        return list;
    }
    // The screen point where `position` shows now.
    QPointF where(const LatLng &position) const { return view.camera().mapToScreen(position); }
};

// Each axis is checked on its own, so a point may be off by the tolerance both across and down. A
// failure is reported at these lines, not at the caller's.
void expectNear(QPointF a, QPointF b, double tolerance = 0.5)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}
} // namespace

TEST(Gestures, MouseDragPansTheMapUnderThePointerAndEndsTheMove)
{
    GestureScene scene;
    const LatLng grabbed = scene.view.camera().screenToMap({100, 100});
    // The way is 170 px (150 across, 80 down) in 10 × 100 ms, so 170 px/s, against the 2000 px/s
    // of the fling test.
    scene.drag({100, 100}, {250, 180}, 10, 100); // slow: no fling
    // The place grabbed at the press must lie under the release point, so none of the way may be
    // lost, not even the part before the view takes the press for a drag.
    expectNear(scene.where(grabbed), {250, 180});
    EXPECT_EQ(scene.types(), (QList<MapEventType>{MapEventType::moveStart, MapEventType::move, MapEventType::moveEnd}));
    EXPECT_EQ(scene.events.front().source, MapEventSource::dragStart);
    // events is the full list, not the folded one from types(): index 1 is the event right after
    // moveStart.
    EXPECT_EQ(scene.events[1].source, MapEventSource::onDrag);
    EXPECT_EQ(scene.events.back().source, MapEventSource::dragEnd);
    EXPECT_TRUE(scene.taps.isEmpty());
    EXPECT_EQ(scene.downs.size(), 1);
    EXPECT_EQ(scene.ups.size(), 1);
}

TEST(Gestures, AQuickReleaseFlingsAndTheMoveEndsAfterIt)
{
    GestureScene scene;
    const LatLng grabbed = scene.view.camera().screenToMap({100, 150});
    scene.drag({100, 150}, {200, 150}, 5, 10); // 2000 px/s
    // Read before the clock moves on: this is where the drag itself left the place, and the glide
    // is measured from here.
    const double released = scene.where(grabbed).x();
    EXPECT_EQ(scene.events.back().type, MapEventType::flingStart);
    scene.clock.advance(3000);
    EXPECT_GT(scene.where(grabbed).x(), released + 200) << "the map glides on";
    EXPECT_EQ(scene.events.back().type, MapEventType::moveEnd);
    // The release does not end the move. moveEnd is held back until the fling has run out, which
    // makes flingEnd the last event but one.
    EXPECT_EQ(scene.events[scene.events.size() - 2].type, MapEventType::flingEnd);
}

TEST(Gestures, WheelZoomsAboutTheCursor)
{
    GestureScene scene;
    const LatLng under = scene.view.camera().screenToMap({300, 80});
    // An angle delta of 240 is two notches of a common wheel at 120 each, and the test expects one
    // zoom level for it, 12 to 13. The pixel delta is left null, as with a plain mouse wheel.
    QWheelEvent wheel({300, 80}, scene.view.mapToGlobal(QPointF(300, 80)), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&scene.view, &wheel);
    EXPECT_DOUBLE_EQ(scene.view.camera().zoom, 13);
    expectNear(scene.where(under), {300, 80});
    // Exactly one event: a wheel zoom is not wrapped in moveStart and moveEnd. The ASSERT also
    // guards the front() calls below.
    ASSERT_EQ(scene.events.size(), 1);
    EXPECT_EQ(scene.events.front().type, MapEventType::scrollWheelZoom);
    EXPECT_EQ(scene.events.front().source, MapEventSource::scrollWheel);
}

TEST(Gestures, DoubleClickZoomsInByOneAboutThePointAndIsNoTap)
{
    GestureScene scene;
    const LatLng under = scene.view.camera().screenToMap({120, 200});
    scene.click({120, 200});
    scene.clock.advance(100);
    // The second click is off by (2, 1) px, since the two clicks of a double tap need not hit the
    // same pixel.
    scene.click({122, 201});
    // Lets the zoom run to its end, and gives a tap that was still waiting the time to show up
    // before the checks.
    scene.clock.advance(1000);
    EXPECT_DOUBLE_EQ(scene.view.camera().zoom, 13);
    // The wider tolerance allows for either click as the fixed point: one zoom level doubles
    // distances, so zooming about (122, 201) would move this place from (120, 200) to (118, 199).
    expectNear(scene.where(under), {120, 200}, 2);
    EXPECT_TRUE(scene.taps.isEmpty());
    EXPECT_TRUE(scene.types().contains(MapEventType::doubleTapZoomEnd));
    EXPECT_EQ(scene.events.back().type, MapEventType::moveEnd);
}

TEST(Gestures, DoubleTapThenDragZooms)
{
    GestureScene scene;
    scene.click({200, 150});
    scene.clock.advance(100);
    scene.drag({200, 150}, {200, 250}, 5, 16);
    EXPECT_NEAR(scene.view.camera().zoom, 13, 1e-9) << "100 px down: one level in";
    // The first click leaves no event behind while it waits for a second one, so the first entry
    // already comes from the held second tap.
    EXPECT_EQ(scene.events.front().source, MapEventSource::doubleTapHold);
    EXPECT_TRUE(scene.taps.isEmpty());
}

TEST(Gestures, TapsWaitOutTheDoubleTapTimeAndMarkersTakeTheirOwn)
{
    GestureScene scene;
    int markerTaps = 0;
    // The box covers x 280 to 320 and y 80 to 120: the click at (310, 90) is inside but off
    // centre, the one at (50, 60) well outside. Painting can stay empty because only the tap area
    // matters here.
    scene.view.setLayers({MarkerLayer{{Marker{.point = scene.view.camera().screenToMap({300, 100}),
                                              .size = QSizeF(40, 40),
                                              .paint = [](QPainter &, const QSizeF &) {},
                                              .onTap = [&] { ++markerTaps; }}}}});
    scene.click({50, 60});
    // Nothing yet: the view cannot know whether a second click will follow until doubleTapMs has
    // passed.
    EXPECT_TRUE(scene.taps.isEmpty());
    scene.clock.advance(MapView::doubleTapMs);
    ASSERT_EQ(scene.taps.size(), 1);
    expectNear(scene.taps.front(), {50, 60});
    EXPECT_EQ(scene.events.back().type, MapEventType::tap);
    EXPECT_NEAR(scene.events.back().position.latitude, scene.view.camera().screenToMap({50, 60}).latitude, 1e-12);

    scene.click({310, 90});
    scene.clock.advance(1000);
    EXPECT_EQ(markerTaps, 1);
    EXPECT_EQ(scene.taps.size(), 1) << "a tap on a marker never reaches the map";
}

TEST(Gestures, LongPressAfterHoldingAndOnARightClick)
{
    GestureScene scene;
    scene.mouse(QEvent::MouseButtonPress, {80, 90});
    // Tests the limit from both sides: nothing one millisecond before longPressMs, and the long
    // press on the very next one, while the button is still down.
    scene.clock.advance(MapView::longPressMs - 1);
    EXPECT_TRUE(scene.longPresses.isEmpty());
    scene.clock.advance(1);
    ASSERT_EQ(scene.longPresses.size(), 1);
    scene.mouse(QEvent::MouseButtonRelease, {80, 90});
    scene.clock.advance(1000);
    EXPECT_TRUE(scene.taps.isEmpty()) << "the release of a long press is no tap";
    EXPECT_EQ(scene.events.back().type, MapEventType::longPress);

    // A right click needs no hold: press and release share one clock reading and still give the
    // second long press.
    scene.mouse(QEvent::MouseButtonPress, {150, 40}, Qt::RightButton);
    scene.mouse(QEvent::MouseButtonRelease, {150, 40}, Qt::RightButton);
    ASSERT_EQ(scene.longPresses.size(), 2);
    expectNear(scene.longPresses.back(), {150, 40});
}

TEST(Gestures, RightOrControlDragTurnsTheMapAboutItsCentre)
{
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case &c : {Case{Qt::RightButton, Qt::NoModifier}, Case{Qt::LeftButton, Qt::ControlModifier}}) {
        // A fresh scene for each case, so that both start at rotation 0 with empty lists.
        GestureScene scene;
        const LatLng center = scene.view.camera().center;
        // From the right of the centre to below it: a quarter turn clockwise.
        scene.drag({300, 150}, {200, 250}, 20, 16, c.button, c.modifiers);
        // The angle of the pointer about (200, 150) counts, not the distance it travels: 0° at
        // (300, 150), 45° halfway at (250, 200), 90° at (200, 250). Screen y runs down, so a
        // positive angle is clockwise.
        EXPECT_NEAR(scene.view.camera().rotation, 90, 1e-6);
        EXPECT_NEAR(scene.view.camera().center.latitude, center.latitude, 1e-9);
        EXPECT_TRUE(scene.types().contains(MapEventType::rotate));
        EXPECT_EQ(scene.events.back().type, MapEventType::moveEnd);
        // A right button that moves is a turn and must not count as the right click that gives a
        // long press.
        EXPECT_TRUE(scene.longPresses.isEmpty());
    }
}

TEST(Gestures, GesturesOffMoveNothingButPointerCallbacksAndTapsGoOn)
{
    GestureScene scene;
    scene.view.setGesturesEnabled(false);
    const MapCamera camera = scene.view.camera();
    scene.drag({100, 100}, {300, 200}, 10, 10);
    QWheelEvent wheel({200, 150}, scene.view.mapToGlobal(QPointF(200, 150)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&scene.view, &wheel);
    // With gestures on, two clicks 100 ms apart would be a double tap and would zoom.
    scene.click({50, 50});
    scene.clock.advance(100);
    scene.click({50, 50});
    scene.clock.advance(1000);
    scene.mouse(QEvent::MouseMove, {10, 20}, Qt::NoButton);
    EXPECT_EQ(scene.view.camera(), camera);
    // One press for the drag and one for each click. Likewise the 10 moves are the steps of the
    // drag, while the final move without a button is counted as a hover.
    EXPECT_EQ(scene.downs.size(), 3);
    EXPECT_EQ(scene.ups.size(), 3);
    EXPECT_EQ(scene.moves.size(), 10);
    EXPECT_EQ(scene.hovers.size(), 1);
    EXPECT_EQ(scene.taps.size(), 2) << "no double tap while gestures are off: two taps, at once";

    // Switched off in the middle of a drag (a marker drag starts on pointer down): the map stops.
    scene.view.setGesturesEnabled(true);
    scene.events.clear();
    // Runs inside the delivery of the first move. For the camera to stay put, the view must look
    // at the switch again after emitting pointerMoved instead of relying on what held at the
    // press.
    QObject::connect(&scene.view, &MapView::pointerMoved, &scene.view, [&] { scene.view.setGesturesEnabled(false); });
    scene.drag({100, 100}, {200, 100}, 10, 16);
    const MapCamera afterFirstStep = scene.view.camera();
    EXPECT_LT(std::abs(afterFirstStep.center.longitude - camera.center.longitude), 1e-9);
}

TEST(Gestures, APressThatTurnsGesturesOffIsStillATapWhenReleasedInPlace)
{
    GestureScene scene;
    int markerTaps = 0;
    scene.view.setLayers({MarkerLayer{{Marker{.point = scene.view.camera().screenToMap({200, 150}),
                                               .size = QSizeF(40, 40),
                                               .paint = [](QPainter &, const QSizeF &) {},
                                               .onTap = [&] { ++markerTaps; }}}}});
    // As a page does when a press lands on something it drags.
    QObject::connect(&scene.view, &MapView::pointerDown, &scene.view, [&] { scene.view.setGesturesEnabled(false); });
    // The press turns gestures off while it is being handled, and the release must still complete
    // the tap. No clock is advanced before the check, so the tap has to come at once.
    scene.click({200, 150});
    EXPECT_EQ(markerTaps, 1);
    scene.click({60, 60});
    EXPECT_EQ(scene.taps.size(), 1) << "at once: no double tap with gestures off";
    const MapCamera camera = scene.view.camera();
    scene.drag({60, 60}, {160, 60});
    EXPECT_EQ(scene.view.camera(), camera) << "a press that moves on pans nothing";
    EXPECT_EQ(scene.taps.size(), 1);
}

TEST(Gestures, TouchPansPinchZoomsAndTwists)
{
    GestureScene scene;
    QPointingDevice *device = QTest::createTouchDevice();
    const LatLng grabbed = scene.view.camera().screenToMap({100, 150});
    // The temporary returned by touchEvent() sends its points when it is destroyed, at the end of
    // the statement. Points chained in one statement thus arrive together in a single event.
    QTest::touchEvent(&scene.view, device).press(0, QPoint(100, 150));
    // 20 px per 100 ms is 200 px/s, slow enough that the release starts no fling and the move ends
    // right there.
    for (int i = 1; i <= 5; ++i) {
        scene.clock.advance(100);
        QTest::touchEvent(&scene.view, device).move(0, QPoint(100 + 20 * i, 150));
    }
    QTest::touchEvent(&scene.view, device).release(0, QPoint(200, 150));
    expectNear(scene.where(grabbed), {200, 150});
    EXPECT_EQ(scene.events.back().type, MapEventType::moveEnd);

    // Two fingers 100 px apart move to 200 px apart: one zoom level in, about their centre.
    scene.clock.advance(3000);
    scene.events.clear();
    const double zoom = scene.view.camera().zoom;
    const LatLng between = scene.view.camera().screenToMap({200, 150});
    QTest::touchEvent(&scene.view, device).press(0, QPoint(150, 150)).press(1, QPoint(250, 150));
    QTest::touchEvent(&scene.view, device).move(0, QPoint(100, 150)).move(1, QPoint(300, 150));
    // The zoom changes by the base-2 logarithm of how far the fingers spread: log2(200 / 100) = 1.
    EXPECT_NEAR(scene.view.camera().zoom, zoom + 1, 1e-9);
    expectNear(scene.where(between), {200, 150});
    EXPECT_NEAR(scene.view.camera().rotation, 0, 1e-9);
    // Twisting them a quarter turn turns the map with them.
    QTest::touchEvent(&scene.view, device).move(0, QPoint(200, 50)).move(1, QPoint(200, 250));
    // The fingers go from left and right to top and bottom, still 200 px apart, so this step turns
    // the map clockwise without zooming it.
    EXPECT_NEAR(scene.view.camera().rotation, 90, 1e-6);
    QTest::touchEvent(&scene.view, device).release(0, QPoint(200, 50)).release(1, QPoint(200, 250));
    EXPECT_EQ(scene.events.front().source, MapEventSource::multiFingerStart);
    EXPECT_EQ(scene.events.back().type, MapEventType::moveEnd);
    EXPECT_TRUE(scene.taps.isEmpty());
    EXPECT_TRUE(scene.longPresses.isEmpty());

    // With gestures off, fingers move nothing.
    scene.view.setGesturesEnabled(false);
    // Taken after the switch and compared exactly: the fingers below spread and tilt, which would
    // otherwise both zoom and turn.
    const MapCamera camera = scene.view.camera();
    QTest::touchEvent(&scene.view, device).press(0, QPoint(150, 150)).press(1, QPoint(250, 150));
    QTest::touchEvent(&scene.view, device).move(0, QPoint(50, 150)).move(1, QPoint(350, 100));
    QTest::touchEvent(&scene.view, device).release(0, QPoint(50, 150)).release(1, QPoint(350, 100));
    EXPECT_EQ(scene.view.camera(), camera);
}
