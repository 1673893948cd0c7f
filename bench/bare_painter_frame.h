/*
 * Turns a stack of map layers into ready-to-draw shapes and marker positions, then paints them
 * with plain QPainter calls. The constructor does the projection through the camera, so draw()
 * repeats no coordinate work and can run many times for one camera. Lines and polygons share one
 * list in layer order, while markers go to a second list painted after it. Layers of another kind
 * add nothing to either list.
 */
#pragma once

// The bare QPainter peer of the map frames: the same lines, polygons and markers as a layer stack,
// with their screen positions worked out once, drawn straight onto the surface.

#include "mapview/map_camera.h"
#include "mapview/map_layers.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <vector>

namespace bw::bench {

class BarePainterFrame {
public:
    // Markers are kept by address, so they must come from m_layers, the frame's own copy: a caller
    // may pass a temporary list that is gone before draw() runs.
    BarePainterFrame(const QList<map::Layer> &layers, const map::MapCamera &camera) : m_layers(layers)
    {
        using namespace bw::map;
        const auto screen = [&](const QList<bw::LatLng> &points) {
            QPolygonF polygon;
            for (const bw::LatLng &point : points)
                polygon.append(camera.mapToScreen(point));
            return polygon;
        };
        for (const Layer &layer : m_layers) {
            if (const auto *polygons = std::get_if<PolygonLayer>(&layer)) {
                for (const Polygon &polygon : polygons->polygons) {
                    // Qt counts dash lengths in pen widths: at width 3 the pattern below gives 8
                    // px dashes and 6 px gaps, before the round caps lengthen each dash.
                    QPen pen(polygon.borderColor, polygon.borderStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    if (polygon.borderPattern.kind == StrokePattern::Kind::dashed)
                        pen.setDashPattern({8.0 / 3, 6.0 / 3});
                    m_shapes.push_back({screen(polygon.points), Qt::NoPen, pen, polygon.color});
                }
            } else if (const auto *lines = std::get_if<PolylineLayer>(&layer)) {
                for (const Polyline &line : lines->polylines) {
                    // The dotted pattern's almost empty dash becomes a round dot through the caps;
                    // at width 4 the dots sit about 8 px apart.
                    QPen pen(line.color, line.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    if (line.pattern.kind == StrokePattern::Kind::dotted)
                        pen.setDashPattern({0.01, 2.0});
                    m_shapes.push_back({screen(line.points),
                                        QPen(line.borderColor, line.strokeWidth + 2 * line.borderStrokeWidth,
                                             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                                        pen, Qt::NoBrush});
                }
            } else if (const auto *markers = std::get_if<MarkerLayer>(&layer)) {
                for (const Marker &marker : markers->markers)
                    m_markers.push_back({camera.mapToScreen(marker.point), &marker});
            }
        }
    }

    void draw(QImage &image) const
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0xE0, 0xE0, 0xE0));
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Shape &shape : m_shapes) {
            // Only polygons carry a brush, so it tells the two kinds apart. Lines draw the wide
            // border first and the narrower pen over it: width 4 with border 1.5 leaves 1.5 px of
            // a 7 px stroke on either side.
            if (shape.brush.style() != Qt::NoBrush) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(shape.brush);
                painter.drawPolygon(shape.points);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(shape.pen);
                painter.drawPolygon(shape.points);
                continue;
            }
            painter.setPen(shape.border);
            painter.drawPolyline(shape.points);
            painter.setPen(shape.pen);
            painter.drawPolyline(shape.points);
        }
        for (const Placed &placed : m_markers) {
            const QSizeF size = placed.marker->size;
            painter.save();
            // Centres the marker on its point: a 40 x 20 marker at (100, 50) starts at (80, 40).
            // The clip is set after the shift because it is in the marker's own coordinates;
            // restore() undoes both.
            painter.translate(placed.at - QPointF(size.width() / 2, size.height() / 2));
            painter.setClipRect(QRectF(QPointF(), size));
            placed.marker->paint(painter, size);
            painter.restore();
        }
    }

private:
    struct Shape {
        QPolygonF points;
        QPen border;
        QPen pen;
        QBrush brush;
    };
    struct Placed {
        QPointF at;
        const map::Marker *marker;
    };
    QList<map::Layer> m_layers;
    std::vector<Shape> m_shapes;
    std::vector<Placed> m_markers;
};

} // namespace bw::bench
