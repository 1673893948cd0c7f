#pragma once

#include "models/map_drawing.h"
#include "providers/drawing_provider.h"

#include <QList>

#include <utility>
#include <variant>

// Drawings for tests and the page renderer, made the way the user makes them: through the drawing
// holder's editor (own drawings, stored and given a fresh id), or handed in as received.
namespace bw::test::drawings {

inline MapDrawing drawLine(DrawingProvider &holder, const QList<LatLng> &points, QRgb color)
{
    holder.setDrawingMode(DrawingMode::line);
    holder.setColor(color);
    holder.startLine(points.front());
    for (qsizetype i = 1; i < points.size(); ++i)
        holder.addLinePoint(points[i]);
    holder.completeLine();
    holder.exitDrawingMode();
    return holder.drawings().last();
}

inline MapDrawing drawRectangle(DrawingProvider &holder, const LatLng &a, const LatLng &b, QRgb color)
{
    holder.setDrawingMode(DrawingMode::rectangle);
    holder.setColor(color);
    holder.startRectangle(a);
    holder.completeRectangle(b);
    holder.exitDrawingMode();
    return holder.drawings().last();
}

inline MapDrawing receive(DrawingProvider &holder, const QString &id, QRgb color,
                          std::variant<LineDrawing, RectangleDrawing> shape, std::optional<QString> sender,
                          std::optional<QString> messageId)
{
    holder.addReceivedDrawing(MapDrawing{.id = id, .color = color, .senderName = std::move(sender),
                                         .isReceived = true, .messageId = std::move(messageId),
                                         .shape = std::move(shape)});
    return *holder.getDrawingById(id);
}

} // namespace bw::test::drawings
