/*
 * Turns a latitude/longitude rectangle into Web Mercator tile ranges, one per zoom level, and
 * walks them. The constructor checks the input and sums the range sizes, so the total is known
 * without visiting a tile. A Cursor then computes one range at a time and steps through it, and
 * tileUrl() turns a tile into its address. A Cursor points to its region, which must outlive it.
 */
#include "tilestore/tile_region.h"

#include "tilestore/tile_store_error.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bw::tiles {

namespace {
// The latitude at which the Mercator square ends; beyond it the projection would leave the tile
// grid and grow without bound towards the poles.
constexpr double maxMercatorLatitude = 85.05112877980659;

int tileX(double longitude, int zoom)
{
    const double n = std::ldexp(1.0, zoom);
    const double x = std::floor((longitude + 180.0) / 360.0 * n);
    // The clamp catches the eastern edge: longitude 180 at zoom 1 gives column 2, while the last
    // one is 1.
    return int(std::clamp(x, 0.0, n - 1));
}

int tileY(double latitude, int zoom)
{
    const double n = std::ldexp(1.0, zoom);
    const double lat = std::clamp(latitude, -maxMercatorLatitude, maxMercatorLatitude) * std::numbers::pi / 180.0;
    // Rows count from the north: at zoom 1 the equator gives (1 - 0) / 2 * 2 = row 1, and the
    // northern limit gives row 0.
    const double y = std::floor((1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * n);
    return int(std::clamp(y, 0.0, n - 1));
}
} // namespace

TileRegion::TileRegion(const LatLngBounds &bounds, int minZoom, int maxZoom)
    : m_bounds(bounds), m_minZoom(minZoom), m_maxZoom(maxZoom)
{
    if (minZoom > maxZoom)
        throw TileStoreError(QStringLiteral("`minZoom` must be less than or equal to `maxZoom`"));
    if (minZoom < 0 || maxZoom > maxSupportedZoom)
        throw TileStoreError(QStringLiteral("Zoom levels must be between 0 and ") + QString::number(maxSupportedZoom));
    const auto finite = [](double v) { return std::isfinite(v); };
    // Checked before any range is computed, since converting a NaN to int is undefined and
    // clamping does not remove it.
    if (!finite(bounds.south()) || !finite(bounds.north()) || !finite(bounds.west()) || !finite(bounds.east()))
        throw TileStoreError(QStringLiteral("The region's bounds are not numbers"));
    for (int z = minZoom; z <= maxZoom; ++z) {
        const Range r = range(z);
        // Both ends of a range are inclusive, hence the + 1. The whole world from zoom 0 to 1
        // counts 1 + 4 = 5 tiles. The product is taken in 64 bits because zoom 24 alone can reach
        // 2^48.
        m_count += qint64(r.x1 - r.x0 + 1) * qint64(r.y1 - r.y0 + 1);
    }
}

TileRegion::Range TileRegion::range(int zoom) const
{
    const double west = std::min(m_bounds.west(), m_bounds.east());
    const double east = std::max(m_bounds.west(), m_bounds.east());
    const double south = std::min(m_bounds.south(), m_bounds.north());
    const double north = std::max(m_bounds.south(), m_bounds.north());
    // The northern edge gives the smaller row, so it fills y0 and the southern edge y1.
    return Range{tileX(west, zoom), tileX(east, zoom), tileY(north, zoom), tileY(south, zoom)};
}

TileRegion::Cursor::Cursor(const TileRegion &region)
    : m_region(&region), m_zoom(region.minZoom()), m_range(region.range(region.minZoom())), m_x(m_range.x0),
      m_y(m_range.y0)
{
}

std::optional<map::TileCoord> TileRegion::Cursor::next()
{
    if (m_zoom > m_region->maxZoom())
        return std::nullopt;
    // The current tile is saved before stepping on, so the position always names the tile the next
    // call returns. After the last tile m_zoom stands above the highest zoom, and every later call
    // returns nothing.
    const map::TileCoord tile{m_zoom, m_x, m_y};
    if (++m_x > m_range.x1) {
        m_x = m_range.x0;
        if (++m_y > m_range.y1) {
            if (++m_zoom <= m_region->maxZoom()) {
                m_range = m_region->range(m_zoom);
                m_x = m_range.x0;
                m_y = m_range.y0;
            }
        }
    }
    return tile;
}

QString tileUrl(const QString &urlTemplate, const map::TileCoord &tile)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    return url;
}

} // namespace bw::tiles
