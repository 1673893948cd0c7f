/*
 * Draws a ring that either shows a fraction or spins. A looping animation writes m_phase from 0 to
 * 1 and requests a repaint, and paintEvent() computes the arc from that phase alone.
 * updateAnimation() is the one place that starts or stops it, and is called when the value or the
 * visibility changes.
 */
#include "ui/circular_progress.h"

#include "ui/colors.h"
#include "ui/motion.h"
#include "ui/painting.h"

#include <QPainter>
#include <QtMath>

namespace bw::ui {

namespace {
constexpr int kCycleMs = 1333 * 2;
} // namespace

CircularProgress::CircularProgress(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bwCircularProgress"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
    followTheme(this);
}

void CircularProgress::setDiameter(int diameter)
{
    m_diameter = std::max(4, diameter);
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(qreal width)
{
    m_stroke = std::max<qreal>(1, width);
    update();
}

void CircularProgress::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// A given value is limited to 0..1 and stops the spinning; nullopt starts it again if the widget
// is visible and animations are on.
void CircularProgress::setValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    m_value = value;
    updateAnimation();
    update();
}

QSize CircularProgress::sizeHint() const { return {m_diameter, m_diameter}; }

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void CircularProgress::updateAnimation()
{
    const bool spin = !m_value && isVisible() && animationsEnabled();
    if (spin && m_animation.state() != QAbstractAnimation::Running)
        m_animation.start();
    else if (!spin)
        m_animation.stop();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // Inset by half the stroke, since the pen is centred on the path: 36 across with a stroke of 4
    // gives a 32 box at 2, 2.
    const QRectF box((width() - side) / 2 + m_stroke / 2, (height() - side) / 2 + m_stroke / 2, side - m_stroke,
                     side - m_stroke);
    const QColor color = m_color.isValid() ? m_color : scheme().primary;
    QPen pen(color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    if (m_value) {
        QPen track(withOpacity(color, 0.2), m_stroke);
        painter.setPen(track);
        painter.drawEllipse(box);
        painter.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 90 and going negative fills clockwise from the top: 0.25 spans -1440.
        painter.drawArc(box, 90 * 16, -qRound(*m_value * 360 * 16));
        return;
    }
    // Indeterminate: the arc grows and shrinks while the whole turns; a still one shows three
    // quarters of the ring.
    if (!isSpinning()) {
        painter.drawArc(box, 90 * 16, -270 * 16);
        return;
    }
    const double t = m_phase;
    // Rises and falls twice per loop. At t = 0.25 the cosine is -1, so wave is 1 and the span 270;
    // at t = 0.5 wave is 0 and the span 20.
    const double wave = 0.5 - 0.5 * std::cos(t * 2 * M_PI * 2);
    const double span = 20 + 250 * wave;
    const double start = 90 - t * 360 * 3 - 180 * t;
    painter.drawArc(box, qRound(start * 16), -qRound(span * 16));
}

} // namespace bw::ui
