/*
 * Screens drawing coordinates with bw::map::isValidPosition: a line loses only its bad points,
 * while a rectangle with one bad corner is given up whole.
 */
#include "widgets/map/drawing_geometry.h"

#include "mapview/web_mercator.h"

#include <algorithm>

namespace drawing_geometry {

QList<LatLng> shownPoints(const QList<LatLng> &points)
{
    QList<LatLng> shown;
    shown.reserve(points.size());
    std::copy_if(points.cbegin(), points.cend(), std::back_inserter(shown), bw::map::isValidPosition);
    return shown;
}

std::optional<LatLngBounds> shownBox(const RectangleDrawing &rectangle)
{
    const LatLng &a = rectangle.topLeft;
    const LatLng &b = rectangle.bottomRight;
    if (!bw::map::isValidPosition(a) || !bw::map::isValidPosition(b))
        return std::nullopt;
    // Corners (46, 8) and (45, 9) give south-west (45, 8) and north-east (46, 9).
    return LatLngBounds{{std::min(a.latitude, b.latitude), std::min(a.longitude, b.longitude)},
                        {std::max(a.latitude, b.latitude), std::max(a.longitude, b.longitude)}};
}

} // namespace drawing_geometry
