#pragma once

#include "core/geo.h"

#include <QPointF>

namespace bw::map {

// Spherical Web Mercator (EPSG:3857) in "world pixels": at zoom z the world is a square of
// 256 × 2^z pixels, x growing east from longitude −180, y growing south from latitude +85.0511.
inline constexpr double tileSize = 256.0;
inline constexpr double maxLatitude = 85.051128779806604;

// Positions come from the mesh and from files: only finite points within ±90 / ±180 are drawn.
bool isValidPosition(const LatLng &position);

// 256 × 2^zoom.
double worldSize(double zoom);

// World pixel of `position` at `zoom`, latitude clamped to ±maxLatitude. The caller hands in a valid
// position (isValidPosition); anything else gives the world's centre rather than NaN.
QPointF project(const LatLng &position, double zoom);

// Position of a world pixel: latitude clamped to ±maxLatitude, longitude as it falls (it leaves
// ±180 for points beyond the world's edge; normalizeLongitude folds it back).
LatLng unproject(const QPointF &world, double zoom);

// The longitude folded into [−180, 180).
double normalizeLongitude(double longitude);

} // namespace bw::map
