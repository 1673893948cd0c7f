/*
 * Checks how TileRegion turns bounds and a zoom span into tiles. tileCount() works from ranges,
 * and a Cursor then hands out the tiles one by one until it is empty, so even huge regions need no
 * list.
 */
#include "tilestore/tile_region.h"

#include "tilestore/tile_store_error.h"

#include <gtest/gtest.h>

#include <array>

using bw::LatLng;
using bw::LatLngBounds;
using bw::tiles::TileRegion;

namespace {
// Longitude 180 falls on x = 2^z, one past the last column, so the full-world counts below hold
// only if ranges are clamped to the grid.
const LatLngBounds world{LatLng{-90, -180}, LatLng{90, 180}};
const LatLngBounds ljubljana{LatLng{46.0, 14.4}, LatLng{46.1, 14.6}};
} // namespace

TEST(TileRegion, CountsWithoutListing)
{
    EXPECT_EQ(TileRegion(world, 0, 2).tileCount(), 1 + 4 + 16);
    // 2^38 tiles at zoom 19 alone: counted in 64 bits, never built as a list.
    const TileRegion huge(world, 19, 19);
    EXPECT_EQ(huge.tileCount(), qint64(1) << 38);
    TileRegion::Cursor cursor(huge);
    const auto first = cursor.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (bw::map::TileCoord{19, 0, 0}));
    // The second tile shows the order: x moves before y.
    EXPECT_EQ(*cursor.next(), (bw::map::TileCoord{19, 1, 0}));
}

TEST(TileRegion, EnumeratesExactlyTheTilesItCounts)
{
    const TileRegion region(ljubljana, 10, 13);
    TileRegion::Cursor cursor(region);
    qint64 seen = 0;
    int lastZoom = 10;
    while (const auto tile = cursor.next()) {
        ++seen;
        EXPECT_GE(tile->z, lastZoom);
        lastZoom = tile->z;
        const TileRegion::Range range = region.range(tile->z);
        // Both ends of a range belong to it.
        EXPECT_TRUE(tile->x >= range.x0 && tile->x <= range.x1 && tile->y >= range.y0 && tile->y <= range.y1);
    }
    EXPECT_EQ(seen, region.tileCount());
    // Zoom 10 around Ljubljana: x 552-553 (14.4-14.6 E), y 363-364 (46.1-46.0 N).
    const TileRegion::Range z10 = region.range(10);
    // 14.4 E gives 194.4 / 360 * 1024 = 552.96, so x0 is 552. y grows southwards, so the north
    // edge gives y0.
    EXPECT_EQ((std::array{z10.x0, z10.x1, z10.y0, z10.y1}), (std::array{552, 553, 363, 364}));
}

TEST(TileRegion, RefusesALowestZoomAboveTheHighest)
{
    try {
        TileRegion(ljubljana, 12, 11);
        FAIL() << "no error";
    } catch (const bw::tiles::TileStoreError &error) {
        EXPECT_STREQ(error.what(), "`minZoom` must be less than or equal to `maxZoom`");
    }
}

TEST(TileRegion, FillsUrlTemplates)
{
    // A placeholder used twice is filled in both places.
    EXPECT_EQ(bw::tiles::tileUrl(QStringLiteral("http://h/{z}/{x}/{y}.png?z={z}"), {3, 4, 5}),
              QStringLiteral("http://h/3/4/5.png?z=3"));
}
