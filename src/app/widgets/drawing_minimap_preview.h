#pragma once

#include "models/lat_lng.h"
#include "models/map_drawing.h"

#include <QWidget>

namespace bw::map {
class MapView;
}

// A small fixed picture of one drawing: a map view without tiles on a grey ground, every
// interaction off, its camera fitted to the drawing, the drawing in its own colour. The drawing
// menu, the delete confirmation and the cards of drawing messages show it. Clicks go through it to
// the widget below (a message card keeps its own taps and long presses).
class DrawingMinimapPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewSize = 80;
    // The camera never zooms in further: a drawing without extent (one point, equal corners) is
    // shown there instead of at an infinite zoom.
    static constexpr double maxZoom = 24;

    explicit DrawingMinimapPreview(MapDrawing drawing, QWidget *parent = nullptr);

    const MapDrawing &drawing() const { return m_drawing; }
    bw::map::MapView *mapView() const { return m_map; }

    // The box the camera shows: the drawing's extent and 10 % of each span on every side (a
    // rectangle's corners in either order); (0, 0)-(0.01, 0.01) for a drawing with no position
    // that can be shown. Always within ±90 / ±180.
    static LatLngBounds _calculateBounds(const MapDrawing &drawing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MapDrawing m_drawing;
    bw::map::MapView *m_map = nullptr;
};
