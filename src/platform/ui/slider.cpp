/*
 * A horizontal slider over a range of doubles, continuous or split into equal divisions. Mouse,
 * keyboard, setValue() and setRange() all go through change(), which clamps and snaps the value
 * and emits valueChanged() only when it differs. valueAt() and xOf() convert between pixels and
 * values using the same inset, so the knob follows the pointer. A mouse drag is framed by
 * dragStarted() and dragEnded(); key presses emit neither.
 */
#include "ui/slider.h"

#include "ui/colors.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace bw::ui {

namespace {
// Leaves room for the knob, whose radius is 10, at both ends of the track.
constexpr qreal kInset = 12;
constexpr qreal kTrackFromBottom = 18;
} // namespace

Slider::Slider(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bwSlider"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    followTheme(this);
}

void Slider::setRange(double minimum, double maximum, int divisions)
{
    m_min = minimum;
    // A maximum below the minimum collapses the range to one value, which keeps the clamps valid.
    m_max = std::max(minimum, maximum);
    m_divisions = std::max(0, divisions);
    // Fits the current value to the new range and divisions, and so may emit valueChanged().
    change(m_value);
    update();
}

void Slider::setValue(double value) { change(value); }

void Slider::setLabelFormatter(std::function<QString(double)> formatter)
{
    m_formatter = std::move(formatter);
    update();
}

QString Slider::valueLabel() const
{
    if (m_formatter)
        return m_formatter(m_value);
    return QString::number(std::llround(m_value));
}

double Slider::snapped(double value) const
{
    value = std::clamp(value, m_min, m_max);
    if (m_divisions <= 0 || m_max <= m_min)
        return value;
    const double step = (m_max - m_min) / m_divisions;
    // On 0 to 10 with 4 divisions the step is 2.5, so 6 becomes round(2.4) * 2.5 = 5. The outer
    // clamp removes any rounding error past the ends.
    return std::clamp(m_min + std::round((value - m_min) / step) * step, m_min, m_max);
}

void Slider::change(double value)
{
    const double next = snapped(value);
    // Stops repeated signals, also when a handler of valueChanged() sets the same value again.
    if (next == m_value)
        return;
    m_value = next;
    update();
    emit valueChanged(m_value);
}

qreal Slider::xOf(double value) const
{
    const qreal span = width() - 2 * kInset;
    // An empty range would divide by zero below; the knob rests at the left end.
    if (m_max <= m_min)
        return kInset;
    return kInset + span * (value - m_min) / (m_max - m_min);
}

double Slider::valueAt(qreal x) const
{
    // At least 1, so a widget narrower than its insets doesn't divide by zero. At width 224 the
    // span is 200, and x = 62 gives a quarter of the range.
    const qreal span = std::max<qreal>(1, width() - 2 * kInset);
    return m_min + (m_max - m_min) * std::clamp((x - kInset) / span, 0.0, 1.0);
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    event->accept();
    m_dragging = true;
    // Emitted before the press moves the value, so listeners hear of the drag before its first
    // change.
    emit dragStarted();
    change(valueAt(event->position().x()));
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    event->accept();
    change(valueAt(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    event->accept();
    // The release position counts too, so dragEnded() carries the final snapped value, after any
    // valueChanged() for it.
    change(valueAt(event->position().x()));
    m_dragging = false;
    update();
    emit dragEnded(m_value);
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    // Without divisions a key moves a hundredth of the range: 0.5 on 0 to 50.
    const double step = m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100.0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        change(m_value - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        change(m_value + step);
        break;
    case Qt::Key_Home:
        change(m_min);
        break;
    case Qt::Key_End:
        change(m_max);
        break;
    default:
        // Keys not used here go to the base class, which lets a parent handle them.
        QWidget::keyPressEvent(event);
    }
}

void Slider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    const qreal y = height() - kTrackFromBottom;
    const qreal x = xOf(m_value);
    const QColor active = isEnabled() ? s.primary : withOpacity(s.onSurface, 0.38);
    const QColor inactive = isEnabled() ? s.secondaryContainer : withOpacity(s.onSurface, 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inactive);
    painter.drawRoundedRect(QRectF(kInset, y - 2, width() - 2 * kInset, 4), 2, 2);
    painter.setBrush(active);
    painter.drawRoundedRect(QRectF(kInset, y - 2, x - kInset, 4), 2, 2);
    if (hasFocus() || m_dragging) {
        painter.setBrush(withOpacity(active, 0.12));
        painter.drawEllipse(QPointF(x, y), 20, 20);
    }
    painter.setBrush(active);
    painter.drawEllipse(QPointF(x, y), 10, 10);
    if (m_dragging) {
        const QFont f = textFont(TextStyle::labelMedium);
        painter.setFont(f);
        const QString label = valueLabel();
        const qreal w = std::max<qreal>(28, QFontMetricsF(f).horizontalAdvance(label) + 16);
        QRectF bubble(x - w / 2, y - 36, w, 24);
        // Keeps the bubble inside the widget near the ends: with the knob at x = 12 and a bubble
        // 28 wide, the left edge moves from -2 to 0.
        bubble.moveLeft(std::clamp(bubble.left(), 0.0, width() - w));
        painter.setBrush(s.primary);
        painter.drawRoundedRect(bubble, 12, 12);
        painter.setPen(s.onPrimary);
        painter.drawText(bubble, Qt::AlignCenter, label);
    }
}

} // namespace bw::ui
