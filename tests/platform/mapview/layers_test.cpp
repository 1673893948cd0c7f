/*
 * Checks how the view draws, finds and repaints the lines, polygons and markers handed to
 * setLayers(), by reading pixels of a grabbed picture, asking markerAt() and watching paint
 * events. Scene places geometry by pixel offsets from the screen centre, and box() makes markers
 * of one flat colour whose extent can be read off the picture. The repaint tests install a
 * PaintSpy, let paints that are already due go by and clear the list before changing the layers,
 * so that what is recorded next belongs to that change.
 */
#include "map_test_support.h"

#include "mapview/web_mercator.h"

#include <gtest/gtest.h>

#include <limits>

using namespace bw::map;
using namespace bw::map::test;
using bw::LatLng;

namespace {
// What a pixel shows where no layer has drawn. Comparing with it proves that a shape ends where it
// should.
const QColor background(0xE0, 0xE0, 0xE0);

// A view on (0, 0) at zoom 10 with positions given as screen offsets from its centre.
struct Scene {
    ShownView shown{MapOptions{.initialCenter = {0, 0}, .initialZoom = 10}, QSize(400, 300)};
    // Uses the camera as it is at the time of the call: at(-150, 0) is the place now under pixel
    // (50, 150). The result is a place on the map, so a later turn moves it on the screen.
    LatLng at(double dx, double dy) const { return shown.view.camera().screenToMap(QPointF(200 + dx, 150 + dy)); }
};

Marker box(LatLng point, QColor color, QSizeF size = QSizeF(40, 40), QString key = {})
{
    // The fill reaches far beyond any size used here, so the coloured area in a picture shows the
    // view's clipping and not the limits of the painting itself. The colour is captured by value
    // because painting happens after box() has returned.
    return Marker{.point = point,
                  .size = size,
                  .paint = [color](QPainter &painter, const QSizeF &) { painter.fillRect(QRectF(-500, -500, 1000, 1000), color); },
                  .key = std::move(key)};
}
} // namespace

TEST(Layers, PolylinesDrawTheirBorderUnderTheStrokeAndSkipInvalidPoints)
{
    Scene scene;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second point is not a number and the third lies beyond 90° latitude. Both must be left
    // out, so that one straight line remains from (50, 150) to (350, 150).
    const Polyline line{.points = {scene.at(-150, 0), LatLng{nan, 3}, LatLng{95, 0}, scene.at(150, 0)},
                        .color = Qt::blue,
                        .strokeWidth = 6,
                        .borderColor = Qt::white,
                        .borderStrokeWidth = 3};
    scene.shown.view.setLayers({PolylineLayer{{line}}});
    const QImage image = scene.shown.image();
    // The 6 px stroke covers y 147 to 153 and the border 3 px more on each side, 144 to 156: 145
    // is border and 140 is clear. At the left end the cap adds 6 px to x = 50, so 40 is clear too.
    EXPECT_TRUE(sameColor(image.pixelColor(200, 150), Qt::blue));
    EXPECT_TRUE(sameColor(image.pixelColor(200, 145), Qt::white)) << "border 3 px outside the 6 px stroke";
    EXPECT_TRUE(sameColor(image.pixelColor(200, 140), background));
    EXPECT_TRUE(sameColor(image.pixelColor(40, 150), background)) << "round cap ends near the last point";
}

TEST(Layers, DashedAndDottedLinesLeaveGaps)
{
    struct Case {
        StrokePattern pattern;
        const char *name;
    };
    const Case cases[] = {{StrokePattern::dashed({10, 10}), "dashed"}, {StrokePattern::dotted(2.0), "dotted"}};
    for (const Case &c : cases) {
        Scene scene;
        // Runs from x = 100 to 300 along y = 150, the row of pixels counted below.
        scene.shown.view.setLayers({PolylineLayer{{Polyline{.points = {scene.at(-100, 0), scene.at(100, 0)},
                                                            .color = Qt::red,
                                                            .strokeWidth = 4,
                                                            .pattern = c.pattern}}}});
        const QImage image = scene.shown.image();
        int red = 0;
        int gaps = 0;
        for (int x = 100; x <= 300; ++x) {
            const bool on = sameColor(image.pixelColor(x, 150), Qt::red, 40);
            red += on ? 1 : 0;
            // Blended pixels at the edge of a dash or dot are neither red nor background and count
            // for neither side.
            gaps += (!on && sameColor(image.pixelColor(x, 150), background)) ? 1 : 0;
        }
        // Both counts are needed: a solid line would pass the first check alone, and a missing
        // line the second. The limit of 40 out of 201 pixels leaves room for different patterns
        // and blended edges.
        EXPECT_GT(red, 40) << c.name;
        EXPECT_GT(gaps, 40) << c.name;
    }
}

TEST(Layers, PolygonsFillAndOutline)
{
    Scene scene;
    const Polygon square{.points = {scene.at(-50, -50), scene.at(50, -50), scene.at(50, 50), scene.at(-50, 50)},
                         .color = QColor(0, 200, 0),
                         .borderColor = Qt::black,
                         .borderStrokeWidth = 4};
    scene.shown.view.setLayers({PolygonLayer{{square}}});
    const QImage image = scene.shown.image();
    EXPECT_TRUE(sameColor(image.pixelColor(200, 150), QColor(0, 200, 0)));
    // The points do not repeat the first one, and the left edge is the one from the last point
    // back to the first. Finding it black shows that the outline closes itself.
    EXPECT_TRUE(sameColor(image.pixelColor(150, 150), Qt::black)) << "left edge";
    EXPECT_TRUE(sameColor(image.pixelColor(140, 150), background));
}

TEST(Layers, MarkersAreCentredClippedToTheirBoxAndTurnWithTheMapUnlessUpright)
{
    Scene scene;
    scene.shown.view.setLayers({MarkerLayer{{box(scene.at(0, 0), Qt::red, QSizeF(40, 20))}}});
    QImage image = scene.shown.image();
    // The box covers x 180 to 220 and y 140 to 160, so 218 is just inside, while x = 223 and y =
    // 163 are just outside.
    EXPECT_TRUE(sameColor(image.pixelColor(200, 150), Qt::red));
    EXPECT_TRUE(sameColor(image.pixelColor(218, 150), Qt::red));
    EXPECT_TRUE(sameColor(image.pixelColor(223, 150), background)) << "content beyond the box is clipped";
    EXPECT_TRUE(sameColor(image.pixelColor(200, 163), background));

    scene.shown.view.controller()->rotate(90);
    image = scene.shown.image();
    // By default a marker turns with the map: its box now covers x 190 to 210 and y 130 to 170.
    EXPECT_TRUE(sameColor(image.pixelColor(200, 168), Qt::red)) << "the 40 px side now runs down";
    EXPECT_TRUE(sameColor(image.pixelColor(218, 150), background));

    Marker upright = box(scene.at(0, 0), Qt::red, QSizeF(40, 20));
    // Setting rotate makes the marker turn against the map, so it stays upright on the screen. It
    // does not make it turn along.
    upright.rotate = true;
    scene.shown.view.setLayers({MarkerLayer{{upright}}});
    image = scene.shown.image();
    EXPECT_TRUE(sameColor(image.pixelColor(218, 150), Qt::red));
    EXPECT_TRUE(sameColor(image.pixelColor(200, 168), background));
}

TEST(Layers, ContentRotationCounterTurnsAMarkerWithItsClipAndTapArea)
{
    Scene scene;
    scene.shown.view.controller()->rotate(90);
    // Built for a map turned by 90°: the content turns back by -90° and stands upright again.
    Marker counter = box(scene.at(0, 0), Qt::red, QSizeF(40, 20), "counter");
    counter.contentRotation = -90;
    scene.shown.view.setLayers({MarkerLayer{{counter}}});
    QImage image = scene.shown.image();
    EXPECT_TRUE(sameColor(image.pixelColor(218, 150), Qt::red)) << "the 40 px side runs across again";
    EXPECT_TRUE(sameColor(image.pixelColor(200, 168), background)) << "clipped to the upright box";
    // value_or() turns a miss into a hit without a key, so the check fails cleanly instead of
    // reading an empty optional.
    EXPECT_EQ(scene.shown.view.markerAt({218, 150}).value_or(MarkerHit{}).key, "counter");
    EXPECT_FALSE(scene.shown.view.markerAt({200, 168}));

    // The map turns on without a rebuild: the marker follows the map from where it was built.
    scene.shown.view.controller()->rotate(180);
    // contentRotation is still -90, so the marker shows at 180 - 90 = 90° and its long side runs
    // down.
    image = scene.shown.image();
    EXPECT_TRUE(sameColor(image.pixelColor(200, 168), Qt::red));
    EXPECT_TRUE(sameColor(image.pixelColor(218, 150), background));
}

TEST(Layers, HitTestingFindsTheTopmostMarkerInItsTurnedBox)
{
    Scene scene;
    Marker low = box(scene.at(0, 0), Qt::red, QSizeF(60, 60), "low");
    Marker high = box(scene.at(20, 0), Qt::blue, QSizeF(40, 40), "high");
    Marker wide = box(scene.at(0, 100), Qt::green, QSizeF(80, 20), "wide");
    // On the screen low covers x 170 to 230, high x 200 to 240 around y = 150, and wide x 160 to
    // 240 around y = 250. The empty layer in between must not disturb the search.
    scene.shown.view.setLayers({MarkerLayer{{low, wide}}, PolylineLayer{}, MarkerLayer{{high}}});
    struct Case {
        QPointF point;
        double rotation;
        QString key; // empty: no marker
    };
    const Case cases[] = {
        {{200, 150}, 0, "high"}, // both hold it: the later layer is on top
        {{175, 150}, 0, "low"},
        {{241, 150}, 0, ""},
        {{235, 250}, 0, "wide"},
        {{200, 265}, 0, ""},
        // Turned 90°: the wide marker stands below the centre at (100, 150) and is now tall.
        {{100, 185}, 90, "wide"},
        {{135, 150}, 90, ""},
    };
    for (const Case &c : cases) {
        // rotate() sets the angle and does not add to it, so both 90° cases in a row see the map
        // at 90°.
        scene.shown.view.controller()->rotate(c.rotation);
        const std::optional<MarkerHit> hit = scene.shown.view.markerAt(c.point);
        EXPECT_EQ(hit ? hit->key : QString(), c.key) << c.point.x() << "," << c.point.y() << " @" << c.rotation;
    }
    scene.shown.view.controller()->rotate(0);
    // Only markers with a tap action take taps: the one under the blue marker is found instead.
    low.onTap = [] {};
    scene.shown.view.setLayers({MarkerLayer{{low, wide}}, PolylineLayer{}, MarkerLayer{{high}}});
    // With true as second argument, markers without onTap are passed over. The blue one lies on
    // top here but has none, so the search goes on to the layer below.
    EXPECT_EQ(scene.shown.view.markerAt({200, 150}, true)->key, "low");
    const std::optional<MarkerHit> found = scene.shown.view.markerAt({200, 150}, true);
    EXPECT_EQ(found->layerIndex, 0);
    EXPECT_EQ(found->markerIndex, 0);
}

namespace {
// Records the areas the view is asked to repaint.
struct PaintSpy : QObject {
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        // False lets the event through to the view. Returning true would swallow it, and the view
        // would not be painted.
        return false;
    }
};
} // namespace

TEST(Layers, CachedMarkersArePaintedOnceAndOnlyChangedItemsAreRepainted)
{
    Scene scene;
    int cachedPaints = 0;
    Marker cached{.point = scene.at(-120, 0),
                  .size = QSizeF(40, 50),
                  .paint = [&](QPainter &painter, const QSizeF &size) {
                      // Counts real calls of the paint function. Its picture is kept under
                      // cacheKey, so the count has to stay at 1 through every grab and repaint of
                      // the test.
                      ++cachedPaints;
                      painter.fillRect(QRectF(QPointF(), size), Qt::magenta);
                  },
                  .cacheKey = "contact-1"};
    const auto moving = [&](double dx) {
        Marker marker = box(scene.at(dx, -100), Qt::red, QSizeF(20, 20), "moving");
        marker.cacheKey = "moving";
        return marker;
    };
    const Polyline line{.points = {scene.at(100, 100), scene.at(150, 120)}, .strokeWidth = 3};
    scene.shown.view.setLayers({PolylineLayer{{line}}, MarkerLayer{{cached, moving(0)}}});
    scene.shown.image();
    scene.shown.image();
    EXPECT_EQ(cachedPaints, 1);
    EXPECT_TRUE(sameColor(scene.shown.image().pixelColor(80, 150), Qt::magenta));

    PaintSpy spy;
    scene.shown.view.installEventFilter(&spy);
    // Real waiting, as paint events come through the event loop: paints still due from showing and
    // grabbing must not be taken for the answer to the next change.
    QTest::qWait(50);
    spy.regions.clear();
    // A rebuild that moves one marker repaints where it was and where it is, nothing else.
    scene.shown.view.setLayers({PolylineLayer{{line}}, MarkerLayer{{cached, moving(30)}}});
    // setLayers() only asks for a repaint, which arrives later. The ASSERT also keeps front() from
    // being called on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.regions.isEmpty(); }));
    const QRect repainted = spy.regions.front().boundingRect();
    // The marker moves from (200, 50) to (230, 50). Leaving out the old spot would leave its old
    // picture standing there.
    EXPECT_TRUE(repainted.contains(QPoint(200, 50)) && repainted.contains(QPoint(230, 50)));
    EXPECT_FALSE(repainted.intersects(QRect(60, 125, 40, 50))) << "not the unchanged marker";
    EXPECT_FALSE(repainted.intersects(QRect(300, 250, 50, 20))) << "not the unchanged line";
    // The same layers again: nothing to repaint at all.
    spy.regions.clear();
    // moving(30) builds a new marker with a new paint lambda, and still nothing may be repainted:
    // with the same cacheKey, place and size it counts as unchanged.
    scene.shown.view.setLayers({PolylineLayer{{line}}, MarkerLayer{{cached, moving(30)}}});
    // A paint that should not come cannot be waited for, so the test gives it a fixed time to turn
    // up.
    QTest::qWait(50);
    EXPECT_TRUE(spy.regions.isEmpty());
    // A changed line repaints its own box.
    Polyline thicker = line;
    thicker.strokeWidth = 5;
    scene.shown.view.setLayers({PolylineLayer{{thicker}}, MarkerLayer{{cached, moving(30)}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.regions.isEmpty(); }));
    // (325, 260) is the middle of the line from (300, 250) to (350, 270).
    EXPECT_TRUE(spy.regions.front().boundingRect().contains(QPoint(325, 260)));
    EXPECT_FALSE(spy.regions.front().boundingRect().intersects(QRect(60, 125, 40, 50)));
    EXPECT_EQ(cachedPaints, 1);
    scene.shown.view.removeEventFilter(&spy);
}

TEST(Layers, AMarkerTurnedOnlyInItsContentIsRepainted)
{
    Scene scene;
    Marker turning = box(scene.at(0, 0), Qt::red, QSizeF(40, 20), "turning");
    turning.cacheKey = "turning";
    scene.shown.view.setLayers({MarkerLayer{{turning}}});
    scene.shown.image();
    PaintSpy spy;
    scene.shown.view.installEventFilter(&spy);
    QTest::qWait(50);
    spy.regions.clear();
    // The same look and place, counter-turned for a map that turned since the last rebuild.
    turning.contentRotation = 90;
    scene.shown.view.setLayers({MarkerLayer{{turning}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.regions.isEmpty(); }));
    // The box ended at y = 160 before and reaches 170 now, so 168 is covered only if the new
    // extent is repainted. Key, cacheKey, place and size are all the same, which leaves
    // contentRotation as the only sign of a change.
    EXPECT_TRUE(spy.regions.front().boundingRect().contains(QPoint(200, 168))) << "where the turned box reaches now";
    scene.shown.view.removeEventFilter(&spy);
}
