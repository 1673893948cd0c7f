#pragma once

#include "models/lat_lng.h"
#include "models/map_drawing.h"

#include <QList>

#include <optional>

// Received drawings come from the mesh: only positions the map can show (finite, within ±90 / ±180)
// are stroked, anchored or fitted, so a bad point can neither crash the painter nor push a camera
// to an infinite zoom.
namespace drawing_geometry {

// `points` without the ones the map cannot show, in their order.
QList<LatLng> shownPoints(const QList<LatLng> &points);

// The rectangle as a box, south-west and north-east whatever the order of its corners; nothing when
// a corner cannot be shown.
std::optional<LatLngBounds> shownBox(const RectangleDrawing &rectangle);

} // namespace drawing_geometry
