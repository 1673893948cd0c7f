/*
 * Checks how a drawing becomes a small still map: first the padded box around its points, then the
 * camera fitted to that box, then the layers drawn on it. The box is tested through
 * _calculateBounds without a widget; camera and layers are read from the map view of a constructed
 * preview. Input may come from a peer, so swapped corners, NaN and positions off the globe are
 * covered as well as ordinary shapes.
 */
#include "widgets/drawing_minimap_preview.h"

#include "core/geo.h"
#include "mapview/map_view.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr QRgb blue = DrawingColors::palette[1].argb;

MapDrawing lineOf(QList<LatLng> points, bool received = false)
{
    return MapDrawing{.id = QStringLiteral("l"), .color = blue, .isReceived = received,
                      .shape = LineDrawing{.points = std::move(points)}};
}

// The corners are passed on in the order given, so a test can name them the wrong way round.
MapDrawing rectangleOf(LatLng a, LatLng b)
{
    return MapDrawing{.id = QStringLiteral("r"), .color = blue, .shape = RectangleDrawing{a, b}};
}

void expectBox(const LatLngBounds &box, double south, double west, double north, double east)
{
    EXPECT_NEAR(box.south(), south, 1e-9);
    EXPECT_NEAR(box.west(), west, 1e-9);
    EXPECT_NEAR(box.north(), north, 1e-9);
    EXPECT_NEAR(box.east(), east, 1e-9);
}

TEST(DrawingMinimapPreview, TheBoxIsTheExtentWithATenthOfEachSpanOnEverySide)
{
    // The latitudes span 0.2 and the longitudes 0.5, so 0.02 and 0.05 are added on each side: 46.0
    // - 0.02 = 45.98 and 14.5 + 0.05 = 14.55.
    expectBox(DrawingMinimapPreview::_calculateBounds(lineOf({{46.0, 14.0}, {46.2, 14.1}, {46.1, 14.5}})),
              45.98, 13.95, 46.22, 14.55);
    expectBox(DrawingMinimapPreview::_calculateBounds(rectangleOf({46.0, 14.0}, {46.1, 14.2})), 45.99, 13.98, 46.11,
              14.22);
    // A peer may name the corners the other way round: the box is the same.
    expectBox(DrawingMinimapPreview::_calculateBounds(rectangleOf({46.1, 14.2}, {46.0, 14.0})), 45.99, 13.98, 46.11,
              14.22);
    expectBox(DrawingMinimapPreview::_calculateBounds(rectangleOf({46.1, 14.0}, {46.0, 14.2})), 45.99, 13.98, 46.11,
              14.22);
    // Without points there is no extent, and a fixed small box at 0, 0 is used, with no tenth
    // added.
    expectBox(DrawingMinimapPreview::_calculateBounds(lineOf({})), 0, 0, 0.01, 0.01);
}

TEST(DrawingMinimapPreview, UnusablePositionsAreLeftOutAndTheBoxStaysOnTheGlobe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN point and latitude 95 drop out; the two left span 0.2 by 0.1 and are padded by 0.02
    // and 0.01.
    expectBox(DrawingMinimapPreview::_calculateBounds(lineOf({{nan, 1}, {46.0, 14.0}, {95, 14}, {46.2, 14.1}})), 45.98,
              13.99, 46.22, 14.11);
    expectBox(DrawingMinimapPreview::_calculateBounds(lineOf({{nan, nan}, {200, 400}})), 0, 0, 0.01, 0.01);
    // A line can lose a point and go on, but a rectangle with one unusable corner has no extent
    // left and gets the fixed box.
    expectBox(DrawingMinimapPreview::_calculateBounds(rectangleOf({46.0, 14.0}, {46.0, 1e300})), 0, 0, 0.01, 0.01);
    // A tenth of 178 and of 358 would push the edges to 106.8 and 214.8, so they are cut back to
    // 90 and 180.
    expectBox(DrawingMinimapPreview::_calculateBounds(lineOf({{-89, -179}, {89, 179}})), -90, -180, 90, 180);
}

// A rectangle 1 km high and 2 km wide fills the view less the 8 px free at each edge; one without
// extent is shown at the fixed large zoom, never an infinite one.
TEST(DrawingMinimapPreview, FitsTheCameraToTheBoxAndStaysFinite)
{
    const double latitudeSpan = 1000.0 / 111'195.0;
    // A degree of longitude shrinks with the cosine of the latitude, so 2 km at 46° is about
    // 0.0259 degrees against 0.0180 at the equator.
    const double longitudeSpan = 2000.0 / (111'195.0 * std::cos(46.0 * M_PI / 180));
    DrawingMinimapPreview preview(rectangleOf({46.0, 14.0}, {46.0 + latitudeSpan, 14.0 + longitudeSpan}));
    EXPECT_EQ(preview.size(), QSize(80, 80));
    preview.show();
    QCoreApplication::processEvents();
    const bw::map::MapCamera &camera = preview.mapView()->camera();
    ASSERT_TRUE(std::isfinite(camera.zoom));
    // The fit is measured on the padded box, so the 62 px below hold the 2 km and a tenth of it on
    // either side.
    const LatLngBounds box = DrawingMinimapPreview::_calculateBounds(preview.drawing());
    const QPointF west = camera.mapToScreen({box.center().latitude, box.west()});
    const QPointF east = camera.mapToScreen({box.center().latitude, box.east()});
    // The wider side spans the 78 px inside the frame less 8 px on each side.
    EXPECT_NEAR(east.x() - west.x(), 62, 0.5);
    EXPECT_NEAR((west.x() + east.x()) / 2, 39, 0.5);

    // Three ways to have no extent: a single point, equal corners and the same point twice.
    // Fitting a span of zero would have no finite zoom, so maxZoom applies.
    for (const MapDrawing &point : {lineOf({{46.0, 14.0}}), rectangleOf({46.0, 14.0}, {46.0, 14.0}),
                                    lineOf({{46.0, 14.0}, {46.0, 14.0}})}) {
        DrawingMinimapPreview still(point);
        EXPECT_EQ(still.mapView()->camera().zoom, DrawingMinimapPreview::maxZoom);
        EXPECT_NEAR(still.mapView()->camera().center.latitude, 46.0, 1e-9);
    }
}

TEST(DrawingMinimapPreview, DrawsALineSolidAndARectangleFilled)
{
    // The line is marked as received, yet it must be drawn solid and without a border.
    DrawingMinimapPreview line(lineOf({{46.0, 14.0}, {46.1, 14.1}}, true));
    ASSERT_EQ(line.mapView()->layers().size(), 1);
    const auto *strokes = std::get_if<bw::map::PolylineLayer>(&line.mapView()->layers()[0]);
    ASSERT_NE(strokes, nullptr);
    ASSERT_EQ(strokes->polylines.size(), 1);
    EXPECT_EQ(strokes->polylines[0].strokeWidth, 3);
    EXPECT_EQ(strokes->polylines[0].pattern.kind, bw::map::StrokePattern::Kind::solid);
    EXPECT_EQ(strokes->polylines[0].borderStrokeWidth, 0);
    EXPECT_EQ(strokes->polylines[0].color, QColor::fromRgb(blue));

    DrawingMinimapPreview rect(rectangleOf({46.0, 14.0}, {46.1, 14.1}));
    // A rectangle goes into a polygon layer; get_if gives null for another kind of layer, hence
    // the check before it is used.
    const auto *area = std::get_if<bw::map::PolygonLayer>(&rect.mapView()->layers()[0]);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->polygons[0].points, rect.drawing().rectangle()->corners());
    // Only the fill is made translucent; the border keeps the full colour.
    EXPECT_NEAR(area->polygons[0].color.alphaF(), 0.3, 0.01);
    EXPECT_EQ(area->polygons[0].borderColor, QColor::fromRgb(blue));
    EXPECT_EQ(area->polygons[0].borderStrokeWidth, 3);

    // No tiles, no gestures, and clicks go to the card below.
    EXPECT_FALSE(line.mapView()->gesturesEnabled());
    EXPECT_TRUE(line.mapView()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
