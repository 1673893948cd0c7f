#pragma once

#include "core/geo.h"

#include <QMarginsF>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace bw::map {

// What the map view shows: its centre, a fractional zoom, the rotation in degrees (positive turns
// the map clockwise on the screen, so a heading h is shown upwards with rotation −h) and the size
// of the view in logical pixels. A value type; every conversion works on the current fields.
struct MapCamera {
    LatLng center;
    double zoom = 0;
    double rotation = 0;
    QSizeF size;

    // World pixel (at this zoom) under the view's centre.
    QPointF centerWorld() const;
    // World pixels at this zoom to view pixels, rotation included.
    QTransform worldToScreen() const;

    QPointF mapToScreen(const LatLng &position) const;
    // Latitude clamped to the projection's ±85.0511, longitude folded into [−180, 180).
    LatLng screenToMap(const QPointF &point) const;
    // The box around the whole (rotated) view, longitudes clamped to ±180.
    LatLngBounds visibleBounds() const;
    // The view's four corners in world pixels at this zoom (top-left, top-right, bottom-right,
    // bottom-left of the screen).
    QPolygonF visibleWorldPolygon() const;

    friend bool operator==(const MapCamera &, const MapCamera &) = default;
};

// The camera that shows `bounds` as large as it fits inside the view less `padding`, keeping the
// camera's rotation and size; the zoom is clamped to [minZoom, maxZoom]. nullopt when the bounds
// hold an invalid corner or the padded view is empty.
std::optional<MapCamera> fitBounds(const MapCamera &camera, const LatLngBounds &bounds, const QMarginsF &padding,
                                   double minZoom, double maxZoom);

} // namespace bw::map
