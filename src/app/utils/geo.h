#pragma once

#include "models/lat_lng.h"

#include <optional>

namespace geo {

inline constexpr double earthRadiusMeters = 6'371'000.0;

// Great-circle distance on a sphere of radius 6 371 000 m, in metres.
double haversineDistance(const LatLng &a, const LatLng &b);

// Geodesic distance on the WGS-84 ellipsoid by Vincenty's inverse formula, in metres. Coincident
// points give 0; nullopt when the iteration does not converge in 200 rounds (nearly antipodal
// points) or the input is not finite.
std::optional<double> vincentyDistance(const LatLng &a, const LatLng &b);

// Initial bearing from a to b in degrees, 0 to 360, clockwise from north.
double initialBearing(const LatLng &a, const LatLng &b);

} // namespace geo
