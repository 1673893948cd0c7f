#pragma once

#include "mapview/tile_provider.h"
#include "vectortile/mvt.h"
#include "vectortile/style.h"

#include <QImage>

#include <string>
#include <vector>

namespace bw::vt {

struct RenderRequest {
    bw::map::TileCoord tile;    // the tile to draw
    int dataZoom = 0;           // zoom of the decoded tile: tile.z, or an ancestor's zoom (overzoom)
    int tileSize = 256;         // logical pixels
    qreal devicePixelRatio = 1.0;
    std::vector<std::string> sources; // style sources the tile stands for; empty: every source
};

struct RenderStats {
    int featuresDrawn = 0;
    int labelsPlaced = 0;
    int labelsSkipped = 0; // collided or did not fit inside the tile
};

// Draws one tile with the style at zoom tile.z. With dataZoom below tile.z the tile is cut from
// the ancestor's data: its region is clipped and scaled up. Labels are placed so that they do not
// overlap each other and do not cross the tile's edge; icons and patterns need sprites and are
// not drawn. Safe to call from any thread.
QImage renderTile(const Tile &tile, const Style &style, const RenderRequest &request, RenderStats *stats = nullptr);

} // namespace bw::vt
