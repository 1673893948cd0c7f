/*
 * Checks how the length and duration of a recorded trail are worked out. The fixture supplies a
 * manual clock and builds trails from points whose spacing is known, and one test confirms that
 * spacing so the rounding checks rest on firm numbers. Duration tests move the clock by hand
 * between steps, so the order of appends and advances matters.
 */
#include "models/location_trail.h"

#include "core/clock.h"
#include "core/geo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Points due north of one another near Ljubljana; the leg lengths are checked below.
const LatLng origin{46.05, 14.5};
const LatLng north10_4{46.05009357, 14.5};  // 10.4005 m from origin
const LatLng north20_8{46.05018714, 14.5};  // 10.4005 m from north10_4
const LatLng north10_5{46.05009447, 14.5};  // 10.5006 m from origin

constexpr qint64 minute = 60'000;

class LocationTrailTest : public ::testing::Test {
protected:
    bw::ManualClock clock;
    // Declared after clock so that it is built after it and destroyed before it.
    bw::ScopedClock scoped{clock};

    LocationTrail newTrail() const
    {
        return LocationTrail{.id = QString::number(clock.nowMs()), .startTime = clock.now(), .isActive = true};
    }
    TrailPoint point(const LatLng &position) const
    {
        return TrailPoint{.position = position, .timestamp = clock.now(), .accuracy = 5, .speed = 1.2};
    }
    // The clock does not move inside the loop, so all points share one timestamp; the distance
    // checks need only the positions.
    LocationTrail trailThrough(std::initializer_list<LatLng> positions) const
    {
        LocationTrail trail = newTrail();
        for (const LatLng &position : positions)
            trail.points.append(point(position));
        return trail;
    }
};

} // namespace

TEST_F(LocationTrailTest, FixtureLegsHaveTheirIntendedLengths)
{
    EXPECT_NEAR(*bw::geo::vincentyDistance(origin, north10_4), 10.4, 0.001);
    EXPECT_NEAR(*bw::geo::vincentyDistance(north10_4, north20_8), 10.4, 0.001);
    const double half = *bw::geo::vincentyDistance(origin, north10_5);
    // The leg must reach 10.5 for it to round up to 11 in the distance test.
    EXPECT_GE(half, 10.5);
    EXPECT_LT(half, 10.501);
}

TEST_F(LocationTrailTest, TotalDistanceRoundsEachLeg)
{
    struct Case {
        const char *name;
        LocationTrail trail;
        double metres;
    };
    // Each leg is rounded before summing: two legs of 10.4 m give 10 + 10 = 20, whereas rounding
    // the 20.8 m total would give 21. There and back gives 11 + 11 = 22. Legs touching a
    // non-finite point, or between nearly opposite points where the formula finds no answer, count
    // as zero and do not spoil the sum.
    const Case cases[] = {
        {"no points", trailThrough({}), 0},
        {"one point", trailThrough({origin}), 0},
        {"10.4 m", trailThrough({origin, north10_4}), 10},
        {"10.5 m", trailThrough({origin, north10_5}), 11},
        {"two legs of 10.4 m", trailThrough({origin, north10_4, north20_8}), 20},
        {"there and back", trailThrough({origin, north10_5, origin}), 22},
        {"standing still", trailThrough({origin, origin, origin}), 0},
        {"non-finite position", trailThrough({origin, north10_4, {NAN, 14.5}, north10_4}), 10},
        {"non-converging leg", trailThrough({{0, 0}, {0.5, 179.7}}), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.trail.totalDistance(), c.metres) << c.name;
}

TEST_F(LocationTrailTest, LatLngPointsKeepRecordingOrder)
{
    const LocationTrail trail = trailThrough({north10_5, origin, north20_8});
    EXPECT_EQ(trail.latLngPoints(), (QList<LatLng>{north10_5, origin, north20_8}));
    EXPECT_TRUE(newTrail().latLngPoints().isEmpty());
}

TEST_F(LocationTrailTest, DurationIsZeroWithoutPointsEvenWhileActive)
{
    const LocationTrail trail = newTrail();
    clock.advance(10 * minute);
    EXPECT_EQ(trail.duration(), std::chrono::milliseconds::zero());
}

TEST_F(LocationTrailTest, ActiveTrailGrowsInPlaceAndItsDurationWithTheClock)
{
    LocationTrail trail = newTrail();
    trail.points.append(point(origin));
    clock.advance(3 * minute);
    EXPECT_EQ(trail.duration(), std::chrono::minutes(3));
    trail.points.append(point(north10_4));
    clock.advance(2 * minute);
    // The second point was added at three minutes, yet the duration reaches five: an active trail
    // is measured up to now, not to its last point.
    EXPECT_EQ(trail.duration(), std::chrono::minutes(5));
    EXPECT_EQ(trail.points.size(), 2);
    EXPECT_EQ(trail.totalDistance(), 10);
}

TEST_F(LocationTrailTest, EndedTrailKeepsItsDuration)
{
    LocationTrail trail = trailThrough({origin});
    trail.endTime = QDateTime::fromMSecsSinceEpoch(clock.nowMs() + 5 * minute);
    trail.isActive = false;
    // The clock runs far past the end time, so a duration still measured up to now would give 60
    // minutes instead of 5.
    clock.advance(60 * minute);
    EXPECT_EQ(trail.duration(), std::chrono::minutes(5));
}
