/*
 * Checks how the map's state picks a navigation target and zoom, records a trail and shows contact
 * routes. Targets come from plain coordinates or from a drawing looked up by id in a real
 * DrawingProvider, so hiding a drawing there affects navigation here. Each test gets a new fixture
 * with a manual clock, which makes trail times exact. Notifications are checked along with values:
 * taking the count also resets it, so an expected number covers the calls since the last take.
 */
#include "providers/map_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "providers/drawing_provider.h"
#include "support/change_counter.h"
#include "support/temp_preference_store.h"
#include "core/geo.h"

#include <gtest/gtest.h>

using bw::test::ChangeCounter;
using namespace std::chrono_literals;

namespace {

// Members are built in this order and destroyed in reverse. The store and the scoped clock are
// therefore in place before the two providers are made, and the counter comes last because it is
// given the map.
class MapProviderTest : public ::testing::Test {
protected:
    bw::test::TempPreferenceStore prefs;
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    MapProvider map;
    DrawingProvider drawings;
    ChangeCounter changes{map};

    // A received line: unlike a drawn one it may hold a single point.
    QString addLine(const QList<LatLng> &points)
    {
        const QString id = MapDrawing::generateId();
        drawings.addReceivedDrawing(MapDrawing{.id = id,
                                               .createdAt = clock.now(),
                                               .senderName = QStringLiteral("Alpha"),
                                               .shape = LineDrawing{.points = points}});
        return id;
    }
};

TEST_F(MapProviderTest, ATargetWaitsUntilTheMapTabTakesIt)
{
    map.navigateToLocation({46.05, 14.5});
    EXPECT_EQ(map.navigationTarget(), (LatLng{46.05, 14.5}));
    // No zoom was passed, so this is the default.
    EXPECT_EQ(map.navigationZoom(), 15.0);
    EXPECT_EQ(changes.take(), 1);

    map.navigateToLocation({45.0, 13.0}, 12);
    EXPECT_EQ(map.navigationTarget(), (LatLng{45.0, 13.0}));
    EXPECT_EQ(map.navigationZoom(), 12.0);

    map.clearNavigation();
    EXPECT_FALSE(map.navigationTarget());
    EXPECT_FALSE(map.navigationZoom());
    // One change for two calls: the second target notified, while clearing it did not.
    EXPECT_EQ(changes.take(), 1);
}

TEST_F(MapProviderTest, ADrawingsZoomFollowsItsLargerSide)
{
    struct Case {
        QList<LatLng> points;
        double zoom;
    };
    // The larger sides are 0, 0.0009, 0.004, 0.007, 0.02, 0.07 and 0.1 degrees. Longitude gives
    // the larger side in the fourth and sixth rows, so both axes are covered.
    const Case cases[] = {
        {{{46.0, 14.0}}, 17},                                   // one point: no span
        {{{46.0, 14.0}, {46.0009, 14.0}}, 17},                  // below 0.001
        {{{46.0, 14.0}, {46.004, 14.0005}}, 16},                // latitude is the larger side
        {{{46.0, 14.0}, {46.0, 14.007}}, 15},
        {{{46.0, 14.0}, {46.02, 14.0}}, 13},
        {{{46.0, 14.0}, {46.0, 14.07}}, 12},
        {{{46.0, 14.0}, {46.1, 14.0}}, 10},
    };
    for (const Case &c : cases) {
        const QString id = addLine(c.points);
        map.navigateToDrawing(id, drawings);
        EXPECT_EQ(map.navigationZoom(), c.zoom) << c.points.size() << " points, last " << c.points.last().latitude;
        EXPECT_EQ(map.navigationTarget(), drawings.getDrawingById(id)->getCenter());
    }

    drawings.setDrawingMode(DrawingMode::rectangle);
    // The second corner lies south-east of the first: both sides are 0.2 degrees and the centre is
    // halfway, at 45.9 and 14.1.
    drawings.startRectangle({46.0, 14.0});
    drawings.completeRectangle({45.8, 14.2});
    bw::LogCapture log;
    map.navigateToDrawing(drawings.drawings().last().id, drawings);
    EXPECT_EQ(map.navigationZoom(), 10.0);
    EXPECT_EQ(map.navigationTarget(), (LatLng{45.9, 14.1}));
    EXPECT_TRUE(log.contains(QStringLiteral("🗺️ [MapProvider] Navigating to drawing: rectangle, zoom: 10.0")));
}

TEST_F(MapProviderTest, AHiddenReceivedDrawingIsNoTarget)
{
    drawings.setDrawingMode(DrawingMode::line);
    drawings.startLine({46.0, 14.0});
    drawings.addLinePoint({46.1, 14.1});
    drawings.completeLine();
    const QString own = drawings.drawings().first().id;
    const QString received = addLine({{45.0, 13.0}});
    // Hides received drawings. The lookup by id then misses this one, though it is still held and
    // comes back with the second toggle below.
    drawings.toggleReceivedDrawings();

    bw::LogCapture log;
    map.navigateToDrawing(received, drawings);
    EXPECT_FALSE(map.navigationTarget());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MapProvider] Drawing ") + received + QStringLiteral(" not found")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MapProvider] Available drawing IDs: [") + own + QLatin1Char(']')));

    drawings.toggleReceivedDrawings();
    map.navigateToDrawing(received, drawings);
    EXPECT_EQ(map.navigationTarget(), (LatLng{45.0, 13.0}));
}

TEST_F(MapProviderTest, TheTrailStartsWithItsFirstPointAndMeasuresGeodesically)
{
    EXPECT_EQ(map.trailDuration(), 0ms);
    EXPECT_EQ(map.totalTrailDistance(), 0.0);

    const LatLng a{46.0, 14.0}, b{46.01, 14.0}, c{46.01, 14.02};
    map.addTrailPoint(a, 4, 1.5);
    EXPECT_EQ(changes.take(), 2); // the new trail, then its point
    ASSERT_TRUE(map.currentTrail());
    const QString firstId = map.currentTrail()->id;
    EXPECT_EQ(map.currentTrail()->startTime, clock.now());
    EXPECT_TRUE(map.currentTrail()->isActive);

    clock.advance(60'000);
    map.addTrailPoint(b, 3, 1.2);
    clock.advance(30'000);
    map.addTrailPoint(c, 5, 0);
    EXPECT_EQ(changes.take(), 2);
    const QList<TrailPoint> &points = map.currentTrail()->points;
    ASSERT_EQ(points.size(), 3);
    // Point b was added at 60 s and the clock now stands at 90 s, hence the 30 s taken off.
    EXPECT_EQ(points.at(1), (TrailPoint{.position = b, .timestamp = clock.now().addSecs(-30), .accuracy = 3, .speed = 1.2}));
    EXPECT_EQ(map.trailDuration(), 90s);
    // Each leg is rounded to whole metres before the sum, so the expectation rounds twice;
    // rounding the total instead could differ by a metre.
    EXPECT_EQ(map.totalTrailDistance(),
              std::round(*bw::geo::vincentyDistance(a, b)) + std::round(*bw::geo::vincentyDistance(b, c)));
    // Checks the size without help from the distance function: 0.01 degrees of latitude is about
    // 1112 m, and 0.02 degrees of longitude at this latitude about 1545 m.
    EXPECT_NEAR(map.totalTrailDistance(), 1112 + 1545, 5);

    // Hidden, cleared, started again: a new id and visible again.
    map.toggleTrailVisibility();
    EXPECT_FALSE(map.isTrailVisible());
    map.clearCurrentTrail();
    EXPECT_FALSE(map.currentTrail());
    // Empties the count, so that the check below sees the second clear alone.
    changes.take();
    map.clearCurrentTrail();
    EXPECT_EQ(changes.count(), 0);
    map.addTrailPoint(a, 4, 0);
    EXPECT_NE(map.currentTrail()->id, firstId);
    EXPECT_TRUE(map.isTrailVisible());
    EXPECT_EQ(map.currentTrail()->points.size(), 1);
}

TEST_F(MapProviderTest, ContactRoutesToggle)
{
    const QString key = QString(64, QLatin1Char('a'));
    map.toggleContactPath(key);
    EXPECT_TRUE(map.isContactPathVisible(key));
    map.toggleContactPath(key);
    EXPECT_FALSE(map.isContactPathVisible(key));
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
