#pragma once

#include "core/geo.h"
#include "mapview/tile_provider.h"

#include <QString>

#include <optional>

namespace bw::tiles {

// The tiles of a latitude/longitude rectangle between two zoom levels, enumerated lazily: the
// whole world at zoom 19 is counted, never listed.
class TileRegion {
public:
    static constexpr int maxSupportedZoom = 24;

    // Throws TileStoreError for a lowest zoom above the highest or zooms outside 0..24.
    TileRegion(const LatLngBounds &bounds, int minZoom, int maxZoom);

    int minZoom() const { return m_minZoom; }
    int maxZoom() const { return m_maxZoom; }
    qint64 tileCount() const { return m_count; }

    struct Range {
        int x0, x1, y0, y1;
    };
    Range range(int zoom) const;

    // Walks the region zoom by zoom, row by row.
    class Cursor {
    public:
        explicit Cursor(const TileRegion &region);
        std::optional<map::TileCoord> next();

    private:
        const TileRegion *m_region;
        int m_zoom;
        Range m_range;
        int m_x, m_y;
    };

private:
    LatLngBounds m_bounds;
    int m_minZoom;
    int m_maxZoom;
    qint64 m_count = 0;
};

// "{z}", "{x}", "{y}" of a URL template filled in.
QString tileUrl(const QString &urlTemplate, const map::TileCoord &tile);

} // namespace bw::tiles
