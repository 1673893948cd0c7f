/*
 * Checks the arithmetic between degrees, world pixels and screen pixels. The first tests pin the
 * projection, where the world is a square of 256 · 2^zoom pixels with its origin in the north-west
 * corner, and the handling of positions outside the valid degrees. The camera tests build on that:
 * they convert points through a turned view, derive the visible bounds from it and fit a box into
 * a padded view. Expected values come from closed formulas or from converting back.
 */
#include "mapview/map_camera.h"
#include "mapview/web_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace bw::map;
using bw::LatLng;
using bw::LatLngBounds;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(WebMercator, ProjectsToWorldPixelsAtFractionalZooms)
{
    struct Case {
        LatLng position;
        double zoom;
        double x;
        double y;
    };
    // At zoom 2.25 the world is 1024 · 2^0.25 px wide. Longitude 90 lies at three quarters of it,
    // hence 768 · 2^0.25, and the equator at half, 512 · 2^0.25.
    const Case cases[] = {
        {{0, 0}, 0, 128, 128},
        {{0, -180}, 0, 0, 128},
        {{maxLatitude, -180}, 0, 0, 0},
        {{-maxLatitude, 180}, 1, 512, 512},
        {{0, 0}, 1.5, 362.038672, 362.038672},
        {{0, 90}, 2.25, 768 * std::exp2(0.25), 512 * std::exp2(0.25)},
        {{46.0569, 14.5058}, 13, 1133078.4097, 745609.1104},
        {{89.9, 0}, 3, 1024, 0}, // beyond the projection: clamped, not infinite
    };
    for (const Case &c : cases) {
        const QPointF world = project(c.position, c.zoom);
        EXPECT_NEAR(world.x(), c.x, 0.01) << c.position.toString().toStdString() << " z" << c.zoom;
        EXPECT_NEAR(world.y(), c.y, 0.01) << c.position.toString().toStdString() << " z" << c.zoom;
        // A latitude past maxLatitude was clamped on the way in, so converting back gives the
        // limit and not the input. The 89.9° case therefore skips the round trip.
        if (std::abs(c.position.latitude) <= maxLatitude) {
            const LatLng back = unproject(world, c.zoom);
            EXPECT_NEAR(back.latitude, c.position.latitude, 1e-9);
            EXPECT_NEAR(back.longitude, c.position.longitude, 1e-9);
        }
    }
}

TEST(WebMercator, InvalidPositionsNeverBecomeNaN)
{
    const LatLng invalid[] = {{notANumber, 0}, {0, notANumber}, {91, 0}, {0, 180.5}, {std::numeric_limits<double>::infinity(), 0}};
    for (const LatLng &position : invalid) {
        EXPECT_FALSE(isValidPosition(position));
        const QPointF world = project(position, 4);
        EXPECT_TRUE(std::isfinite(world.x()) && std::isfinite(world.y()));
    }
    // Both limits count as valid, although -90° lies beyond what the projection can show.
    EXPECT_TRUE(isValidPosition({-90, 180}));
    // 190 wraps by one full turn, 190 - 360 = -170, while -180 keeps its sign and NaN becomes 0.
    EXPECT_EQ(normalizeLongitude(190), -170);
    EXPECT_EQ(normalizeLongitude(-180), -180);
    EXPECT_EQ(normalizeLongitude(notANumber), 0);
    EXPECT_NEAR(unproject({0, -1e9}, 0).latitude, maxLatitude, 1e-9);
}

TEST(MapCamera, ScreenAndMapConvertBothWaysUnderRotation)
{
    for (double rotation : {0.0, 30.0, -90.0, 180.0}) {
        const MapCamera camera{.center = {46.05, 14.5}, .zoom = 12.3, .rotation = rotation, .size = QSizeF(400, 300)};
        // The centre is the fixed point of the rotation, so it must land on the middle of the 400
        // × 300 view at each angle.
        const QPointF middle = camera.mapToScreen(camera.center);
        EXPECT_NEAR(middle.x(), 200, 1e-6);
        EXPECT_NEAR(middle.y(), 150, 1e-6);
        for (const QPointF point : {QPointF(0, 0), QPointF(400, 0), QPointF(123, 277)}) {
            const QPointF back = camera.mapToScreen(camera.screenToMap(point));
            EXPECT_NEAR(back.x(), point.x(), 1e-6) << rotation;
            EXPECT_NEAR(back.y(), point.y(), 1e-6) << rotation;
        }
    }
    // Positive rotation turns the map clockwise: north (up at 0°) comes to point to the right at 90°.
    const MapCamera turned{.center = {0, 0}, .zoom = 3, .rotation = 90, .size = QSizeF(200, 200)};
    const QPointF north = turned.mapToScreen({10, 0});
    EXPECT_GT(north.x(), 100);
    EXPECT_NEAR(north.y(), 100, 1e-6);
}

TEST(MapCamera, VisibleBoundsCoverTheRotatedView)
{
    const MapCamera flat{.center = {0, 0}, .zoom = 2, .size = QSizeF(256, 128)};
    // At zoom 2 the world is 1024 px wide: 256 px are 90° of longitude.
    LatLngBounds bounds = flat.visibleBounds();
    EXPECT_NEAR(bounds.west(), -45, 1e-9);
    EXPECT_NEAR(bounds.east(), 45, 1e-9);
    EXPECT_NEAR(bounds.north(), -bounds.south(), 1e-9);

    struct Case {
        double rotation;
        double halfWidthPx;  // half the box around the turned view
        double halfHeightPx;
    };
    // At 45° half the box is (128 + 64) / √2 = 96 · √2 ≈ 135.8 px both ways; a quarter turn just
    // swaps 128 and 64.
    const Case cases[] = {
        {90, 64, 128},
        {-90, 64, 128},
        {45, 96 * std::sqrt(2.0), 96 * std::sqrt(2.0)},
        {180, 128, 64},
    };
    for (const Case &c : cases) {
        MapCamera camera = flat;
        camera.rotation = c.rotation;
        bounds = camera.visibleBounds();
        EXPECT_NEAR(bounds.east(), c.halfWidthPx / 1024 * 360, 1e-6) << c.rotation;
        EXPECT_NEAR(bounds.west(), -c.halfWidthPx / 1024 * 360, 1e-6) << c.rotation;
        // Latitude is not linear in pixels, so it goes through unproject instead of a plain ratio.
        // The centre is world pixel 512 at zoom 2, and north has the smaller y.
        EXPECT_NEAR(bounds.north(), unproject({512, 512 - c.halfHeightPx}, 2).latitude, 1e-6) << c.rotation;
        EXPECT_NEAR(bounds.south(), -bounds.north(), 1e-6) << c.rotation;
    }
    // A view wider than the world is cut at the antimeridian.
    const MapCamera wide{.center = {0, 0}, .zoom = 0, .size = QSizeF(1000, 100)};
    // At zoom 0 the world is 256 px wide, so 1000 px would reach about 703° to each side without
    // the cut.
    EXPECT_EQ(wide.visibleBounds().west(), -180);
    EXPECT_EQ(wide.visibleBounds().east(), 180);
}

TEST(MapCamera, FitsBoundsInsideThePadding)
{
    const LatLngBounds box{{46.0, 14.0}, {46.2, 14.6}};
    struct Case {
        QSizeF size;
        QMarginsF padding;
        double rotation;
    };
    // Margins are left, top, right, bottom. {100, 10, 0, 50} leaves 300 × 240 px around (250,
    // 130), so the box must be centred there and not on the view's middle (200, 150).
    const Case cases[] = {
        {{400, 300}, {}, 0},
        {{400, 300}, {20, 20, 20, 20}, 0},
        {{400, 300}, {100, 10, 0, 50}, 0},
        {{300, 600}, {30, 40, 30, 40}, 90},
        {{500, 500}, {0, 0, 0, 0}, 30},
    };
    for (const Case &c : cases) {
        const MapCamera start{.center = {0, 0}, .zoom = 3, .rotation = c.rotation, .size = c.size};
        const std::optional<MapCamera> fitted = fitBounds(start, box, c.padding, 0, 22);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->rotation, c.rotation);
        const QRectF inner = QRectF(QPointF(0, 0), c.size).marginsRemoved(c.padding);
        QRectF drawn;
        // Under rotation any corner can be the outermost one, so all four are joined. The tiny
        // size matters: united() ignores a rectangle whose width and height are both zero, which
        // would drop the corner.
        for (const LatLng corner : {box.southWest, box.northEast, LatLng{46.0, 14.6}, LatLng{46.2, 14.0}})
            drawn = drawn.united(QRectF(fitted->mapToScreen(corner), QSizeF(1e-9, 1e-9)));
        // Inside the padded area and touching it on one axis: as large as it fits.
        EXPECT_GE(drawn.left(), inner.left() - 1e-6);
        EXPECT_LE(drawn.right(), inner.right() + 1e-6);
        EXPECT_GE(drawn.top(), inner.top() - 1e-6);
        EXPECT_LE(drawn.bottom(), inner.bottom() + 1e-6);
        EXPECT_TRUE(std::abs(drawn.width() - inner.width()) < 1e-3 || std::abs(drawn.height() - inner.height()) < 1e-3);
        EXPECT_NEAR(drawn.center().x(), inner.center().x(), 1e-3);
        EXPECT_NEAR(drawn.center().y(), inner.center().y(), 1e-3);
    }
    const MapCamera start{.center = {0, 0}, .zoom = 3, .size = QSizeF(400, 300)};
    // The width decides here: 0.6° across 400 px needs a world of 240000 px, about zoom 9.87,
    // which is above the limit of 8.
    EXPECT_EQ(fitBounds(start, box, {}, 0, 8)->zoom, 8) << "clamped to the highest zoom";
    EXPECT_FALSE(fitBounds(start, box, {200, 0, 200, 0}, 0, 22)) << "no room left";
    EXPECT_FALSE(fitBounds(start, LatLngBounds{{notANumber, 0}, {1, 1}}, {}, 0, 22));
    // A single point: the highest zoom, centred on it.
    const std::optional<MapCamera> point = fitBounds(start, {{10, 20}, {10, 20}}, {}, 0, 18);
    // A box without extent sets no limit of its own to the zoom, so the given maximum decides.
    EXPECT_EQ(point->zoom, 18);
    EXPECT_NEAR(point->center.latitude, 10, 1e-9);
}
