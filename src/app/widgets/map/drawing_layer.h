#pragma once

#include "mapview/map_layers.h"
#include "models/map_drawing.h"

#include <QList>

#include <optional>

// The strokes of the map's drawings: one line per drawing in order, the drawing in progress last
// (on top). Own drawings are solid, received ones dotted and fainter (full strength in simple
// mode), the preview half transparent; every stroke has a faint white border. A value: the map tab
// builds it anew at every rebuild and it draws exactly what it was given.
struct DrawingLayer {
    QList<MapDrawing> drawings;
    std::optional<MapDrawing> previewDrawing;
    bool isSimpleMode = false;

    bw::map::PolylineLayer build() const;

    // A line's points, a rectangle's closed ring; only positions the map can show. A rectangle with
    // a corner that cannot be shown gives nothing.
    static QList<LatLng> _getPoints(const MapDrawing &drawing);
    bw::map::Polyline _createPolyline(const MapDrawing &drawing, bool isPreview) const;
};
