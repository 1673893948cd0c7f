/*
 * Draws the compass dial with a painter object and hosts it in a widget that turns gestures into
 * zoom callbacks. The painter holds plain values: targets() works out positions, colours and
 * labels without drawing, and paint() strokes the dial and then that result. The view keeps one
 * painter, which setPainter() replaces whole before asking for a repaint. Touch, touchpad and
 * wheel input all end in pinchStart(), pinchUpdate() and pinchEnd(), which share m_pinching so
 * that an update cannot arrive without a start. The view does not change the scale itself; it
 * reports a factor and draws the scale of the painter it was last given.
 */
#include "widgets/map/compass/large_compass.h"

#include "ui/colors.h"
#include "widgets/map/compass/compass_geometry.h"

#include <QFontMetricsF>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace bw::ui;

namespace {

constexpr QColor kContactFill(0x03, 0xA9, 0xF4);
constexpr QColor kContactRing(0x15, 0x65, 0xC0);
constexpr QColor kLetterGrey(0x61, 0x61, 0x61);

QFont boldFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QRectF centredBox(const QPointF &centre, const QSizeF &size)
{
    QRectF box(QPointF(), size);
    box.moveCenter(centre);
    return box;
}

} // namespace

// Screen y grows downwards, so growing angles turn clockwise: 0 points right and -90 points up.
// Around (150, 150) with radius 100, -90 gives (150, 50).
QPointF LargeCompassPainter::pointAt(const QPointF &centre, double radius, double screenAngleDegrees)
{
    const double angle = screenAngleDegrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

// The radius grows far more slowly than the zoom, so dots stay readable without covering each
// other: scale 1 gives 7.8 px, and the cap of 12 is reached at about 3.33.
double LargeCompassPainter::contactDotRadius(double scale) { return std::clamp((scale * 0.3 + 1) * 6, 4.0, 12.0); }

// At the same scale a marker's dot is larger than a contact's: scale 1 gives 10.4 px, and the cap
// of 14 is reached at 2.5.
double LargeCompassPainter::sarDotRadius(double scale) { return std::clamp((scale * 0.3 + 1) * 8, 6.0, 14.0); }

std::vector<LargeCompassPainter::Target> LargeCompassPainter::targets(const QSizeF &size) const
{
    std::vector<Target> result;
    if (!position || !CompassGeometry::isUsable({position->latitude, position->longitude}))
        return result;
    const LatLng own{position->latitude, position->longitude};
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double radius = size.width() / 2;
    // Ground distance at which targets reach their outermost ring: 1000 m at scale 1, 500 m at
    // scale 2. The scale must be above zero.
    const double rimMetres = 1000.0 / scale;
    // Works out what contacts and markers have in common; the loops below add the colours and line
    // widths. labelGap is the space from the dot's edge to the middle of the label, not to its
    // near side.
    const auto place = [&](const LatLng &at, bool isSar, double dotRadius, double labelGap) {
        Target target;
        target.isSarMarker = isSar;
        target.bearing = CompassGeometry::calculateBearing(own, at);
        target.distance = CompassGeometry::calculateDistance(own, at);
        // Adding 360 before fmod keeps the result from going negative when the bearing is smaller
        // than the heading: bearing 10 with heading 350 gives 20, a little right of the top.
        const double relative = std::fmod(target.bearing - heading + 360.0, 360.0);
        const double angle = relative - 90.0;
        // Targets beyond the rim distance are held on the outer ring instead of leaving the dial.
        // At scale 2 in a 300 px box, 250 m gives 0.5 * 150 * 0.85 = 63.75 px, and everything from
        // 500 m up gives 127.5 px.
        const double fraction = std::clamp(target.distance / rimMetres, 0.0, 1.0);
        const double distanceFromCentre = fraction * radius * 0.85;
        target.point = pointAt(centre, distanceFromCentre, angle);
        target.dotRadius = dotRadius;
        if (showsLabels(scale)) {
            target.label = CompassGeometry::formatDistance(target.distance);
            target.labelCentre = pointAt(centre, distanceFromCentre + dotRadius + labelGap, angle);
        }
        return target;
    };
    for (const Contact &contact : contacts) {
        const std::optional<LatLng> at = contact.displayLocation();
        if (!at || !CompassGeometry::isUsable(*at))
            continue;
        Target target = place(*at, false, contactDotRadius(scale), 12);
        target.fill = kContactFill;
        target.ring = kContactRing;
        target.line = withOpacity(kContactFill, 0.3);
        target.lineWidth = 1.5;
        result.push_back(target);
    }
    for (const SarMarker &marker : sarMarkers) {
        if (!CompassGeometry::isUsable(marker.location))
            continue;
        const SarTypeStyle style = CompassGeometry::sarTypeStyle(marker.type);
        Target target = place(marker.location, true, sarDotRadius(scale), 14);
        target.fill = style.color;
        target.ring = style.edgeColor;
        target.line = withOpacity(style.color, 0.3);
        target.lineWidth = 2;
        result.push_back(target);
    }
    return result;
}

void LargeCompassPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double radius = size.width() / 2;

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(material::grey(), 0.2), 2));
    painter.drawEllipse(centre, radius, radius);

    // Marks stand every 10 degrees in three ranks. The cardinal test comes first because multiples
    // of 90 are multiples of 30 too; 30 and 60 become major marks, 90 does not.
    for (int direction = 0; direction < 360; direction += 10) {
        const bool cardinal = direction % 90 == 0;
        const bool major = !cardinal && direction % 30 == 0;
        const double inner = radius - (cardinal ? 25 : major ? 15 : 10);
        const double angle = screenAngle(direction, heading);
        painter.setPen(QPen(cardinal ? material::red() : material::grey(), cardinal ? 3 : major ? 2 : 1));
        painter.drawLine(pointAt(centre, inner, angle), pointAt(centre, radius, angle));
    }

    const QFont letterFont = boldFont(24);
    const QFontMetricsF letterMetrics(letterFont);
    painter.setFont(letterFont);
    static const char *const letters[] = {"N", "E", "S", "W"};
    for (int i = 0; i < 4; ++i) {
        const QString letter = QLatin1String(letters[i]);
        painter.setPen(i == 0 ? material::red() : kLetterGrey);
        // 35 px in from the rim puts the letters inside the 25 px cardinal marks. Just the
        // position turns with the heading, so the letters stay upright.
        const QPointF at = pointAt(centre, radius - 35, screenAngle(i * 90.0, heading));
        painter.drawText(centredBox(at, {letterMetrics.horizontalAdvance(letter), letterMetrics.height()}),
                         Qt::AlignCenter, letter);
    }

    // Line, dot, ring and label are finished for one target before the next begins, so a later
    // target covers an earlier one where they overlap.
    for (const Target &target : targets(size)) {
        painter.setPen(QPen(target.line, target.lineWidth));
        painter.drawLine(centre, target.point);
        painter.setPen(Qt::NoPen);
        painter.setBrush(target.fill);
        painter.drawEllipse(target.point, target.dotRadius, target.dotRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(target.ring, 2.5));
        painter.drawEllipse(target.point, target.dotRadius, target.dotRadius);
        if (target.label) {
            const QFont font = boldFont(target.isSarMarker ? 10 : 9);
            const QFontMetricsF metrics(font);
            const QSizeF textSize(metrics.horizontalAdvance(*target.label), metrics.height());
            QPainterPath box;
            // The backing box is 2 px wider than the text on each side and 1 px taller above and
            // below.
            box.addRoundedRect(centredBox(target.labelCentre, textSize + QSizeF(4, 2)), 3, 3);
            painter.fillPath(box, withOpacity(Qt::white, 0.9));
            painter.setFont(font);
            painter.setPen(target.fill);
            painter.drawText(centredBox(target.labelCentre, textSize), Qt::AlignCenter, *target.label);
        }
    }

    // Drawn last so that it covers the target lines, which all start at the centre. It does not
    // use the heading for its direction; a missing heading shows as grey.
    QPainterPath arrow;
    arrow.moveTo(centre.x(), centre.y() - 40);
    arrow.lineTo(centre.x() - 10, centre.y() + 10);
    arrow.lineTo(centre.x() + 10, centre.y() + 10);
    arrow.closeSubpath();
    painter.fillPath(arrow, hasHeading ? material::red() : material::grey());
    painter.restore();
}

LargeCompassView::LargeCompassView(PinchCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("largeCompass"));
    // The overhang is added on both sides: 300 + 2 * 16 = 332 px.
    setFixedSize(boxSize + 2 * overhang, boxSize + 2 * overhang);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Without this grab Qt would not deliver pinches to event() as gesture events.
    grabGesture(Qt::PinchGesture);
}

void LargeCompassView::setPainter(LargeCompassPainter painter)
{
    m_painter = std::move(painter);
    update();
}

void LargeCompassView::pinchStart()
{
    m_pinching = true;
    if (m_callbacks.onScaleStart)
        m_callbacks.onScaleStart();
}

// The scale is the total since the pinch began, not a step. An update without a start opens the
// pinch first, and a factor that is not finite is dropped.
void LargeCompassView::pinchUpdate(double scale)
{
    if (!m_pinching)
        pinchStart();
    if (m_callbacks.onZoomUpdate && std::isfinite(scale))
        m_callbacks.onZoomUpdate(scale);
}

// Safe to call twice in a row: the flag lets onScaleEnd run once per pinch.
void LargeCompassView::pinchEnd()
{
    if (!m_pinching)
        return;
    m_pinching = false;
    if (m_callbacks.onScaleEnd)
        m_callbacks.onScaleEnd();
}

bool LargeCompassView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            switch (pinch->state()) {
            case Qt::GestureStarted:
                pinchStart();
                break;
            case Qt::GestureUpdated:
                pinchUpdate(pinch->totalScaleFactor());
                break;
            // A cancelled pinch ends like a finished one, so the callbacks still get their end
            // call.
            default:
                pinchEnd();
                break;
            }
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        switch (native->gestureType()) {
        case Qt::BeginNativeGesture:
            // The running product outlives a gesture, so each new one has to start again from 1.
            // Two steps of 0.1 then report 1.1 and 1.21.
            m_nativeScale = 1.0;
            pinchStart();
            return true;
        case Qt::ZoomNativeGesture:
            // The event carries the change since the last one.
            m_nativeScale *= 1.0 + native->value();
            pinchUpdate(m_nativeScale);
            return true;
        case Qt::EndNativeGesture:
            pinchEnd();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void LargeCompassView::wheelEvent(QWheelEvent *event)
{
    // A plain wheel scrolls the dialog; with Ctrl held it zooms, as a pinch would.
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has a vertical delta of 0 and takes this way out too. The base
    // handler ignores the event, which lets it travel on to the parent.
    if (delta == 0 || !(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // One notch (120) is a pinch of 10 %.
    pinchStart();
    // Each wheel event is a complete pinch of its own. Half a notch (60) gives 1.05, and the clamp
    // keeps a fast spin between 0.7 and 1.3.
    pinchUpdate(1.0 + 0.1 * std::clamp(delta / 120.0, -3.0, 3.0));
    pinchEnd();
    event->accept();
}

void LargeCompassView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Moves the origin so that the painter can work in a box starting at 0, 0. A marker on the
    // outer ring at scale 1 has its label centred 127.5 + 10.4 + 14 = 151.9 px out, already past
    // the 150 px edge.
    painter.translate(overhang, overhang);
    m_painter.paint(painter, QSizeF(boxSize, boxSize));
}
