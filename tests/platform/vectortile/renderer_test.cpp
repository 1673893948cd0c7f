/*
 * Draws one small hand-written tile with one small style and probes single pixels of the image.
 * The tile's coordinates are chosen so that shapes land on round pixel positions, and the probes
 * sit inside or just beside them. The same pair is drawn at its own zoom, at double pixel density,
 * as parts of an ancestor tile at deeper zooms, and with a different source; labels are checked
 * through the counts in the stats instead of pixels.
 */
#include "vectortile/renderer.h"
#include "vectortile_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace bw::vt;
using namespace bw::vt::test;

namespace {

// These repeat the background, fill and line colours written as hex in sampleStyle, so a change
// there has to be made here as well.
const QColor kBackground(0xe0, 0xe0, 0xe0);
const QColor kWater(0x20, 0x60, 0xc0);
const QColor kRoad(0xd0, 0x20, 0x20);

// Water over the left half, a road across at three quarters down, two places at one point and
// one near the edge.
Tile sampleTile()
{
    std::string bytes;
    writeLayer(bytes, "water", {{.type = 3, .geometry = path({{0, 0}, {2048, 0}, {2048, 4096}, {0, 4096}}, true)}});
    // The primary road runs 64 units past the tile on both sides, which is 4 px at 256 px for 4096
    // units, so its ends lie outside the image. The path shares the layer and is told apart by its
    // class, which the style's filters test.
    writeLayer(bytes, "road", {{.type = 2, .geometry = path({{-64, 3072}, {4160, 3072}}, false), .properties = {{"class", "primary"}}},
                               {.type = 2, .geometry = path({{0, 1024}, {4096, 1024}}, false), .properties = {{"class", "path"}}}});
    writeLayer(bytes, "place", {{.type = 1, .geometry = path({{3072, 2048}}, false), .properties = {{"name", "Alpha"}}},
                                {.type = 1, .geometry = path({{3072, 2048}}, false), .properties = {{"name", "Alpha Two"}}},
                                {.type = 1, .geometry = path({{4090, 500}}, false), .properties = {{"name", "Edge"}}}});
    DecodeResult decoded = decodeTile(bytes, DecodeMode::strict);
    EXPECT_TRUE(decoded.tile) << decoded.error.toStdString();
    return std::move(*decoded.tile);
}

Style sampleStyle()
{
    const StyleReadResult read = readStyle(QByteArrayLiteral(R"({
      "version": 8,
      "sources": {"base": {"type": "vector"}, "other": {"type": "vector"}},
      "layers": [
        {"id": "bg", "type": "background", "paint": {"background-color": "#e0e0e0"}},
        {"id": "water", "type": "fill", "source": "base", "source-layer": "water", "paint": {"fill-color": "#2060c0"}},
        {"id": "road", "type": "line", "source": "base", "source-layer": "road", "filter": ["==", "class", "primary"],
         "paint": {"line-color": "#d02020", "line-width": 8}},
        {"id": "path", "type": "line", "source": "base", "source-layer": "road", "minzoom": 15, "filter": ["==", "class", "path"],
         "paint": {"line-color": "#000000", "line-width": 8}},
        {"id": "place", "type": "symbol", "source": "base", "source-layer": "place",
         "layout": {"text-field": "{name}", "text-size": 14}, "paint": {"text-color": "#000", "text-halo-color": "#fff", "text-halo-width": 1}}
      ]})"));
    EXPECT_TRUE(read.style) << read.error.toStdString();
    return std::move(*read.style);
}

QColor pixel(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

// Allows a difference of 2 per channel, so slight rounding in blending does not fail a probe.
bool near(const QColor &a, const QColor &b) { return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2; }

} // namespace

TEST(Renderer, DrawsBackgroundFillsLinesAndFilters)
{
    const Tile tile = sampleTile();
    const Style style = sampleStyle();
    RenderStats stats;
    const QImage image = renderTile(tile, style, {.tile = {12, 100, 200}, .dataZoom = 12}, &stats);
    ASSERT_EQ(image.size(), QSize(256, 256));
    // At 256 px for 4096 units, 16 units make a pixel: the water ends at x = 2048 / 16 = 128 and
    // the road lies at y = 3072 / 16 = 192. The road is probed on both sides of the water's edge,
    // since it has to be drawn over the water as well.
    EXPECT_TRUE(near(pixel(image, 40, 40), kWater));
    EXPECT_TRUE(near(pixel(image, 200, 40), kBackground));
    EXPECT_TRUE(near(pixel(image, 200, 192), kRoad));
    EXPECT_TRUE(near(pixel(image, 40, 192), kRoad));
    // The path layer starts at zoom 15: nothing at y = 64.
    EXPECT_TRUE(near(pixel(image, 200, 64), kBackground));
    const QImage closer = renderTile(tile, style, {.tile = {15, 100, 200}, .dataZoom = 15});
    EXPECT_TRUE(near(pixel(closer, 200, 64), Qt::black));
}

TEST(Renderer, DrawsAtTheDevicePixelRatio)
{
    const QImage image = renderTile(sampleTile(), sampleStyle(), {.tile = {12, 1, 1}, .dataZoom = 12, .devicePixelRatio = 2});
    ASSERT_EQ(image.size(), QSize(512, 512));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
    // Probes count device pixels, here 8 units each. The water ends at x = 256, between the probes
    // at 250 and 262, and the road lies at y = 3072 / 8 = 384.
    EXPECT_TRUE(near(pixel(image, 250, 80), kWater));
    EXPECT_TRUE(near(pixel(image, 262, 80), kBackground));
    EXPECT_TRUE(near(pixel(image, 400, 384), kRoad));
}

TEST(Renderer, OverzoomDrawsTheClippedScaledRegionOfTheAncestor)
{
    const Tile tile = sampleTile();
    const Style style = sampleStyle();
    // Data at zoom 12, tile (100, 200); its four children at zoom 13.
    const QImage topLeft = renderTile(tile, style, {.tile = {13, 200, 400}, .dataZoom = 12});
    const QImage topRight = renderTile(tile, style, {.tile = {13, 201, 400}, .dataZoom = 12});
    const QImage bottomRight = renderTile(tile, style, {.tile = {13, 201, 401}, .dataZoom = 12});
    // A child at zoom 13 shows 2048 units in 256 px. Tile 200 is 2 * 100 + 0, the left half, which
    // is all water, and 201 is the right half, which has none.
    EXPECT_TRUE(near(pixel(topLeft, 128, 128), kWater));
    EXPECT_TRUE(near(pixel(topLeft, 250, 20), kWater));
    EXPECT_TRUE(near(pixel(topRight, 10, 20), kBackground));
    // The road at 3/4 of the parent lies half way down the bottom children; its width is the
    // style's at zoom 13, 8 px, not a scaled-up one.
    EXPECT_TRUE(near(pixel(bottomRight, 100, 128), kRoad));
    // The line covers 4 px on either side of y = 128, so from 124 to 132: 125 lies inside it and
    // 118 outside.
    EXPECT_TRUE(near(pixel(bottomRight, 100, 125), kRoad));
    EXPECT_TRUE(near(pixel(bottomRight, 100, 118), kBackground));
    // Two levels further, a quarter of a quarter: the child below the road's left end.
    const QImage deep = renderTile(tile, style, {.tile = {14, 400, 803}, .dataZoom = 12});
    // Two zooms down there are 4 tiles to a side: 400 = 4 * 100 + 0 and 803 = 4 * 200 + 3, so this
    // is the first column and the last row, starting at unit 3072. The road's centre is on the top
    // edge and its lower half reaches down to y = 4, which puts the probe at y = 5 just below it.
    EXPECT_TRUE(near(pixel(deep, 5, 5), kWater));
}

TEST(Renderer, LabelsDoNotOverlapOrCrossTheTileEdge)
{
    RenderStats stats;
    renderTile(sampleTile(), sampleStyle(), {.tile = {12, 100, 200}, .dataZoom = 12}, &stats);
    EXPECT_EQ(stats.labelsPlaced, 1);  // "Alpha"; "Alpha Two" would cover it
    EXPECT_EQ(stats.labelsSkipped, 2); // that one, and "Edge" at the tile's edge
}

TEST(Renderer, DrawsOnlyTheSourcesItIsGiven)
{
    // The style's fill, line and symbol layers all read from "base", so naming just "other" leaves
    // the background, which has no source and is still drawn.
    const QImage image = renderTile(sampleTile(), sampleStyle(), {.tile = {12, 100, 200}, .dataZoom = 12, .sources = {"other"}});
    EXPECT_TRUE(near(pixel(image, 40, 40), kBackground));
    EXPECT_TRUE(near(pixel(image, 200, 192), kBackground));
}
