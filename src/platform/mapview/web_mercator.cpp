/*
 * Converts positions to world pixels and back. Both directions scale by worldSize, so a pixel must
 * be unprojected at the zoom it was projected at.
 */
#include "mapview/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bw::map {

bool isValidPosition(const LatLng &position)
{
    return std::isfinite(position.latitude) && std::isfinite(position.longitude) && std::abs(position.latitude) <= 90.0
        && std::abs(position.longitude) <= 180.0;
}

double worldSize(double zoom) { return tileSize * std::exp2(zoom); }

QPointF project(const LatLng &position, double zoom)
{
    const double size = worldSize(zoom);
    if (!isValidPosition(position))
        return {size / 2, size / 2};
    const double latitude = std::clamp(position.latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180.0;
    const double x = (position.longitude + 180.0) / 360.0;
    // The logarithm runs from pi at maxLatitude to -pi at its negative, so y spans 0 to 1, and the
    // equator gives log(1) = 0 and y = 0.5. Without the clamp, y would run far outside the square
    // near the poles.
    const double y = 0.5 - std::log(std::tan(std::numbers::pi / 4 + latitude / 2)) / (2 * std::numbers::pi);
    return {x * size, y * size};
}

LatLng unproject(const QPointF &world, double zoom)
{
    const double size = worldSize(zoom);
    const double x = world.x() / size;
    const double y = world.y() / size;
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * y))) * 180.0 / std::numbers::pi;
    return {std::clamp(latitude, -maxLatitude, maxLatitude), x * 360.0 - 180.0};
}

double normalizeLongitude(double longitude)
{
    if (!std::isfinite(longitude))
        return 0;
    // fmod keeps the sign of its dividend: -190 gives -10, then 350, and returns 170. 180 gives 0
    // and returns -180.
    double folded = std::fmod(longitude + 180.0, 360.0);
    if (folded < 0)
        folded += 360.0;
    return folded - 180.0;
}

} // namespace bw::map
