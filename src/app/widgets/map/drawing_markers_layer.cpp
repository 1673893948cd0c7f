/*
 * Builds the markers that sit on the drawings and paints them. build() finds an anchor for each
 * drawing and then adds either a delete handle or a sender label, depending on the mode. The paint
 * callbacks capture plain values, and the tap callbacks capture copies, so a marker keeps working
 * after the struct that made it is gone. A tap on a handle leads through _showDeleteDialog() to
 * onDeleteDrawing, a tap on a label straight to onDrawingTap.
 */
#include "widgets/map/drawing_markers_layer.h"

#include "l10n/localization_scope.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/typography.h"
#include "widgets/map/drawing_geometry.h"
#include "widgets/map/drawing_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

const QColor shadowColor(0, 0, 0, 77); // black at 30 %
constexpr qreal shadowBlur = 4;
const QPointF shadowOffset(0, 2);
constexpr qreal markAlpha = 0.9;
const QString deleteValue = QStringLiteral("delete");

QColor markColor(QRgb rgb)
{
    // fromRgb() ignores the alpha byte of its argument, so markAlpha alone sets the opacity.
    QColor color = QColor::fromRgb(rgb);
    color.setAlphaF(float(markAlpha));
    return color;
}

QString colorKey(QRgb rgb) { return QString::number(rgb, 16); }

void paintHandle(QPainter &painter, const QSizeF &size, QRgb color)
{
    // Room for the shadow below: the circle sits 2 px high in its box.
    const qreal diameter = size.width() - 6;
    // In the 40 px handle the diameter is 34: the circle spans x from 3 to 37 and y from 2 to 36,
    // which leaves 4 px below it.
    const QRectF circle((size.width() - diameter) / 2, 2, diameter, diameter);
    paintDropShadow(painter, circle, diameter / 2, shadowColor, shadowBlur, shadowOffset);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(markColor(color));
    // Half of the 2 px pen falls outside the path, so the inset of 1 keeps the white ring within
    // the circle that the shadow was drawn for.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    bw::ui::IconSet::instance().paint(&painter, QRectF(circle.center() - QPointF(10, 10), QSizeF(20, 20)),
                                      QStringLiteral("close"), Qt::white);
}

QFont labelFont()
{
    QFont font = bw::ui::textFont(bw::ui::TextStyle::labelSmall);
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

void paintLabel(QPainter &painter, const QSizeF &size, QRgb color, const QString &name, bool hasArrow)
{
    constexpr qreal sidePadding = 8, gap = 4, personSize = 14, arrowSize = 10;
    const QRectF box(2, 1, size.width() - 4, size.height() - 5);
    paintDropShadow(painter, box, 12, shadowColor, shadowBlur, shadowOffset);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(markColor(color));
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // The width of everything but the name: 14 + 4 = 18, or 32 with the arrow. In a 120 px label
    // the box is 116 wide, so the name is elided beyond 116 - 16 - 18 = 82 px, or 68 px with the
    // arrow.
    const qreal fixed = personSize + gap + (hasArrow ? gap + arrowSize : 0);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, box.width() - 2 * sidePadding - fixed);
    const qreal content = fixed + metrics.horizontalAdvance(shown);
    // Centres icon, name and arrow as one group, but never closer to the left edge than the
    // padding. A 40 px name with an arrow makes 72 px of content, which starts (116 - 72) / 2 = 22
    // px into the box.
    qreal x = box.left() + std::max(sidePadding, (box.width() - content) / 2);
    const qreal middle = box.center().y();
    bw::ui::IconSet &icons = bw::ui::IconSet::instance();
    icons.paint(&painter, QRectF(x, middle - personSize / 2, personSize, personSize), QStringLiteral("person"),
                Qt::white);
    x += personSize + gap;
    painter.setFont(font);
    painter.setPen(Qt::white);
    const qreal textWidth = metrics.horizontalAdvance(shown);
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (hasArrow) {
        x += textWidth + gap;
        icons.paint(&painter, QRectF(x, middle - arrowSize / 2, arrowSize, arrowSize),
                    QStringLiteral("arrow_forward"), Qt::white);
    }
}

} // namespace

std::optional<LatLng> DrawingMarkersLayer::_getCenterPoint(const MapDrawing &drawing)
{
    if (const LineDrawing *line = drawing.line()) {
        const QList<LatLng> points = drawing_geometry::shownPoints(line->points);
        if (points.isEmpty())
            return std::nullopt;
        // The index counts only the points that passed the filter: of five points with one bad,
        // four remain and the one at index 2 is taken.
        return points[points.size() / 2];
    }
    if (const RectangleDrawing *rectangle = drawing.rectangle()) {
        if (!drawing_geometry::shownBox(*rectangle))
            return std::nullopt;
        // The mean is the same whichever corner comes first, so the raw corners serve as well as
        // the sorted box.
        return LatLng{(rectangle->topLeft.latitude + rectangle->bottomRight.latitude) / 2,
                      (rectangle->topLeft.longitude + rectangle->bottomRight.longitude) / 2};
    }
    return std::nullopt;
}

bw::map::MarkerLayer DrawingMarkersLayer::build(QWidget *dialogContext) const
{
    bw::map::MarkerLayer layer;
    const QPointer<QWidget> context(dialogContext);
    for (const MapDrawing &drawing : drawings) {
        const std::optional<LatLng> anchor = _getCenterPoint(drawing);
        if (!anchor)
            continue;
        const QRgb color = drawing.color;
        if (isDrawingMode) {
            // key holds the drawing's id, cacheKey only what the paint callback depends on. Two
            // drawings of one colour therefore differ in key but share a cacheKey; anything new
            // that the painting reads must go into cacheKey too.
            layer.markers.append(bw::map::Marker{
                .point = *anchor,
                .size = handleSize,
                .paint = [color](QPainter &painter, const QSizeF &size) { paintHandle(painter, size, color); },
                .key = QStringLiteral("drawingHandle:") + drawing.id,
                .cacheKey = QStringLiteral("drawingHandle|") + colorKey(color),
                .rotate = true,
                .onTap = [layer = *this, context, drawing] {
                    // The dialog needs a living widget to open over, and the map tab may have gone
                    // since the marker was built.
                    if (context)
                        layer._showDeleteDialog(context, drawing);
                }});
            // The handle replaces the label, so the sender checks below apply only outside drawing
            // mode.
            continue;
        }
        if (!drawing.isReceived || isSimpleMode || !drawing.senderName || drawing.senderName->isEmpty())
            continue;
        const QString name = *drawing.senderName;
        const bool hasArrow = drawing.messageId.has_value();
        // The arrow flag is part of the cacheKey because it changes the picture. It has a fixed
        // place before the name, so a name that itself begins with '>' cannot be mistaken for the
        // flag.
        layer.markers.append(bw::map::Marker{
            .point = *anchor,
            .size = labelSize,
            .paint = [color, name, hasArrow](QPainter &painter, const QSizeF &size) {
                paintLabel(painter, size, color, name, hasArrow);
            },
            .key = QStringLiteral("drawingLabel:") + drawing.id,
            .cacheKey = QStringLiteral("drawingLabel|") + colorKey(color) + QLatin1Char('|') +
                (hasArrow ? QLatin1Char('>') : QLatin1Char('-')) + name,
            .rotate = true,
            // A label without a source message takes its taps and does nothing with them.
            .onTap = [onTap = onDrawingTap, drawing] {
                if (drawing.messageId && onTap)
                    onTap(drawing);
            }});
    }
    return layer;
}

void DrawingMarkersLayer::_showDeleteDialog(QWidget *context, const MapDrawing &drawing) const
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(context);
    bw::ui::Dialog::open(
        context,
        bw::ui::DialogSpec{
            .title = l10n.deleteDrawing(),
            .text = QStringLiteral("Delete this ") + drawing.type().name() + QLatin1Char('?'),
            .actions = {bw::ui::DialogAction{.text = l10n.cancel()},
                        bw::ui::DialogAction{.text = l10n.delete_(), .value = deleteValue,
                                             .style = bw::ui::ActionStyle::destructive}}},
        [onDelete = onDeleteDrawing, id = drawing.id](const QVariant &result) {
            // Cancel carries no value, so it does not match deleteValue. The callback holds its
            // own copies of the id and of onDeleteDrawing and does not need this struct when the
            // answer arrives.
            if (result.toString() == deleteValue && onDelete)
                onDelete(id);
        });
}
