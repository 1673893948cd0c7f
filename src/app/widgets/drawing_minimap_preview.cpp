/*
 * Builds a small still map of one drawing. The constructor does the work once: it computes a
 * padded box round the drawing, fits a camera to it, creates a child map view at that camera and
 * hands it the layers. The same box decides whether a dot is added. When drawing_geometry finds
 * nothing that can be shown, the camera gets a tiny default box and the map gets no layers.
 * Painting here covers only the rounded ground and frame behind the map.
 */
#include "widgets/drawing_minimap_preview.h"

#include "mapview/map_camera.h"
#include "mapview/map_layers.h"
#include "mapview/map_view.h"
#include "widgets/map/drawing_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <optional>
#include <cmath>

namespace {

const QColor ground(0xE0, 0xE0, 0xE0);
const QColor frame(0xBD, 0xBD, 0xBD);
constexpr double cornerRadius = 8;
// One less than cornerRadius, because the map sits 1 pixel inside the frame and the two curves
// then run parallel.
constexpr double innerRadius = 7;
constexpr double fitPadding = 8;
constexpr double marginFraction = 0.1;

LatLngBounds withMargins(double south, double west, double north, double east)
{
    const double latitudeMargin = (north - south) * marginFraction;
    const double longitudeMargin = (east - west) * marginFraction;
    return {{std::max(-90.0, south - latitudeMargin), std::max(-180.0, west - longitudeMargin)},
            {std::min(90.0, north + latitudeMargin), std::min(180.0, east + longitudeMargin)}};
}

QList<bw::map::Layer> layersFor(const MapDrawing &drawing)
{
    const QColor color = QColor::fromRgba(drawing.color);
    if (const LineDrawing *line = drawing.line()) {
        const QList<LatLng> points = drawing_geometry::shownPoints(line->points);
        if (points.isEmpty())
            return {};
        return {bw::map::PolylineLayer{{bw::map::Polyline{.points = points, .color = color, .strokeWidth = 3}}}};
    }
    if (const RectangleDrawing *rectangle = drawing.rectangle()) {
        if (!drawing_geometry::shownBox(*rectangle))
            return {};
        QColor fill = color;
        // Only the fill's alpha is replaced; the border keeps the drawing's colour unchanged.
        fill.setAlphaF(0.3f);
        return {bw::map::PolygonLayer{{bw::map::Polygon{
            .points = rectangle->corners(), .color = fill, .borderColor = color, .borderStrokeWidth = 3}}}};
    }
    return {};
}

// A drawing without extent (one point, equal corners) strokes nothing: a dot in its colour marks
// where it is.
std::optional<bw::map::MarkerLayer> dotFor(const MapDrawing &drawing, const LatLngBounds &box)
{
    // Both spans must be zero: a line running due north has equal east and west but still has a
    // stroke to show.
    if (box.north() != box.south() || box.east() != box.west())
        return std::nullopt;
    const QColor color = QColor::fromRgba(drawing.color);
    return bw::map::MarkerLayer{{bw::map::Marker{
        .point = box.center(), .size = QSizeF(8, 8), .paint = [color](QPainter &painter, const QSizeF &size) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(QPointF(0, 0), size));
        }}}};
}

} // namespace

LatLngBounds DrawingMinimapPreview::_calculateBounds(const MapDrawing &drawing)
{
    if (const LineDrawing *line = drawing.line()) {
        const QList<LatLng> points = drawing_geometry::shownPoints(line->points);
        if (!points.isEmpty()) {
            // Starts from the first point, not from zero; otherwise a line between latitudes 46
            // and 47 would get a box reaching down to the equator.
            double south = points.front().latitude, north = south;
            double west = points.front().longitude, east = west;
            for (const LatLng &point : points) {
                south = std::min(south, point.latitude);
                north = std::max(north, point.latitude);
                west = std::min(west, point.longitude);
                east = std::max(east, point.longitude);
            }
            return withMargins(south, west, north, east);
        }
    } else if (const RectangleDrawing *rectangle = drawing.rectangle()) {
        // Received rectangles may name any two opposite corners: the box is taken from the ordered
        // corners, so the margins always grow it.
        if (const auto box = drawing_geometry::shownBox(*rectangle))
            return withMargins(box->south(), box->west(), box->north(), box->east());
    }
    return {{0, 0}, {0.01, 0.01}};
}

DrawingMinimapPreview::DrawingMinimapPreview(MapDrawing drawing, QWidget *parent)
    : QWidget(parent), m_drawing(std::move(drawing))
{
    setObjectName(QStringLiteral("drawingMinimapPreview"));
    setFixedSize(previewSize, previewSize);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Reads m_drawing because the parameter has already been moved from.
    const LatLngBounds bounds = _calculateBounds(m_drawing);
    bw::map::MapCamera camera{.size = QSizeF(inner.size())};
    // The inner square is 78 pixels wide, so 8 of padding on each side leaves 62 for the box.
    // Without a fit the camera keeps its defaults, with only the size set.
    camera = bw::map::fitBounds(camera, bounds, QMarginsF(fitPadding, fitPadding, fitPadding, fitPadding),
                                0, maxZoom)
                 .value_or(camera);
    m_map = new bw::map::MapView(nullptr,
                                 bw::map::MapOptions{.initialCenter = camera.center,
                                                     .initialZoom = camera.zoom,
                                                     .minZoom = 0,
                                                     .maxZoom = maxZoom,
                                                     .backgroundColor = ground,
                                                     .interactionFlags = bw::map::InteractionFlag::none},
                                 this);
    m_map->setGesturesEnabled(false);
    m_map->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_map->setFocusPolicy(Qt::NoFocus);
    m_map->setGeometry(inner);
    // The corners the mask cuts show this widget's ground, the same grey as the map's.
    QPainterPath clip;
    // A mask uses the map view's own coordinates, so the path starts at (0, 0) and not at inner's
    // offset of 1.
    clip.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), innerRadius, innerRadius);
    m_map->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    QList<bw::map::Layer> layers = layersFor(m_drawing);
    if (!layers.isEmpty()) {
        if (auto dot = dotFor(m_drawing, bounds))
            layers.append(*dot);
    }
    m_map->setLayers(layers);
}

void DrawingMinimapPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(ground);
    // The inset of half a pixel puts the 1-wide pen on pixel centres, so the frame fills the
    // outermost ring of pixels, which the map view leaves free.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
