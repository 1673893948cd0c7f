/*
 * Turns drawings into polylines for the map view. build() passes each drawing through
 * _createPolyline(), which picks the stroke style and takes the coordinates from _getPoints().
 * Nothing is cached, so the result depends only on the fields of the struct.
 */
#include "widgets/map/drawing_layer.h"

#include "widgets/map/drawing_geometry.h"

namespace {

struct StrokeStyle {
    double width;
    double alpha;
    bw::map::StrokePattern pattern;
};

constexpr double borderWidth = 1;
// The border fades with its stroke: a received drawing at 0.7 gets a border at 0.7 * 0.8 = 0.56,
// the preview 0.6 * 0.8 = 0.48.
constexpr double borderAlphaFactor = 0.8;
constexpr double dotSpacingFactor = 2.0;

QColor withAlpha(QRgb rgb, double alpha)
{
    QColor color = QColor::fromRgb(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QList<LatLng> DrawingLayer::_getPoints(const MapDrawing &drawing)
{
    if (const LineDrawing *line = drawing.line())
        return drawing_geometry::shownPoints(line->points);
    if (const RectangleDrawing *rectangle = drawing.rectangle()) {
        // The box serves only as a check of both corners; the points themselves come from
        // corners().
        if (drawing_geometry::shownBox(*rectangle))
            return rectangle->corners();
    }
    return {};
}

bw::map::Polyline DrawingLayer::_createPolyline(const MapDrawing &drawing, bool isPreview) const
{
    // The preview is tested first, so its style wins even over isReceived.
    const StrokeStyle style = isPreview            ? StrokeStyle{4, 0.6, bw::map::StrokePattern::solid()}
        : drawing.isReceived                       ? StrokeStyle{3, isSimpleMode ? 1.0 : 0.7,
                                                                 bw::map::StrokePattern::dotted(dotSpacingFactor)}
                                                   : StrokeStyle{4, 1.0, bw::map::StrokePattern::solid()};
    return bw::map::Polyline{.points = _getPoints(drawing),
                             .color = withAlpha(drawing.color, style.alpha),
                             .strokeWidth = style.width,
                             .borderColor = withAlpha(0xFFFFFFFF, style.alpha * borderAlphaFactor),
                             .borderStrokeWidth = borderWidth,
                             .pattern = style.pattern};
}

bw::map::PolylineLayer DrawingLayer::build() const
{
    bw::map::PolylineLayer layer;
    const auto add = [&](const MapDrawing &drawing, bool isPreview) {
        // The size test below also holds back a preview line that has only one point so far.
        bw::map::Polyline line = _createPolyline(drawing, isPreview);
        // Nothing left to draw of a received drawing whose points were all unusable.
        if (line.points.size() >= 2)
            layer.polylines.append(std::move(line));
    };
    for (const MapDrawing &drawing : drawings)
        add(drawing, false);
    if (previewDrawing)
        add(*previewDrawing, true);
    return layer;
}
