#include "core/geo.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Geo, HaversineUsesTheMeanEarthRadius)
{
    // One degree of latitude on a 6 371 000 m sphere.
    EXPECT_NEAR(bw::geo::haversineDistance({0, 0}, {1, 0}), 111'194.93, 0.01);
    EXPECT_EQ(bw::geo::haversineDistance({46.05, 14.5}, {46.05, 14.5}), 0.0);
}

TEST(Geo, HaversineOfAntipodalPointsIsHalfTheCircumference)
{
    // Rounding makes the haversine term of these two points a hair above 1.
    for (const auto &[a, b] : {std::pair<bw::LatLng, bw::LatLng>{{-88.2, -179.4}, {88.2, 0.6}},
                               {{-88.2, -176.8}, {88.2, 3.2}},
                               {{0, 0}, {0, 180}}}) {
        const double distance = bw::geo::haversineDistance(a, b);
        EXPECT_NEAR(distance, M_PI * bw::geo::earthRadiusMeters, 1e-3) << a.latitude << "," << a.longitude;
    }
}

TEST(Geo, VincentyMatchesPublishedGeodesics)
{
    // Flinders Peak to Buninyong, Vincenty's own test line: 54 972.271 m.
    const bw::LatLng flinders{-(37 + 57 / 60.0 + 3.72030 / 3600), 144 + 25 / 60.0 + 29.52440 / 3600};
    const bw::LatLng buninyong{-(37 + 39 / 60.0 + 10.15610 / 3600), 143 + 55 / 60.0 + 35.38390 / 3600};
    EXPECT_NEAR(*bw::geo::vincentyDistance(flinders, buninyong), 54'972.271, 0.001);
    // On the equator the ellipsoid's distance per degree of longitude is a / 57.29...
    EXPECT_NEAR(*bw::geo::vincentyDistance({0, 0}, {0, 1}), 111'319.491, 0.001);
    EXPECT_EQ(*bw::geo::vincentyDistance({46.05, 14.5}, {46.05, 14.5}), 0.0);
}

TEST(Geo, VincentyGivesNothingWhereItCannotConverge)
{
    EXPECT_EQ(bw::geo::vincentyDistance({0, 0}, {0.5, 179.7}), std::nullopt);
    EXPECT_EQ(bw::geo::vincentyDistance({NAN, 0}, {0, 0}), std::nullopt);
}

TEST(Geo, InitialBearing)
{
    EXPECT_NEAR(bw::geo::initialBearing({0, 0}, {1, 0}), 0.0, 1e-9);
    EXPECT_NEAR(bw::geo::initialBearing({0, 0}, {0, 1}), 90.0, 1e-9);
    EXPECT_NEAR(bw::geo::initialBearing({0, 0}, {-1, 0}), 180.0, 1e-9);
    EXPECT_NEAR(bw::geo::initialBearing({0, 0}, {0, -1}), 270.0, 1e-9);
}
