#include "ui/surface.h"

#include "ui/colors.h"
#include "ui/painting.h"

#include <QPainter>

namespace bw::ui {

Surface::Surface(QWidget *parent) : QFrame(parent), m_fill([] { return scheme().surface; })
{
    followTheme(this);
}

void Surface::setFill(std::function<QColor()> fill)
{
    m_fill = std::move(fill);
    update();
}

void Surface::setFill(const QColor &color)
{
    setFill([color] { return color; });
}

void Surface::setCornerRadius(qreal radius, bool topOnly)
{
    m_radius = radius;
    m_topOnly = topOnly;
    update();
}

void Surface::setElevation(int elevation)
{
    m_elevation = std::clamp(elevation, 0, 3);
    update();
}

QPainterPath Surface::shape() const
{
    // Room for the shadow inside the widget's own rectangle.
    const qreal room = m_elevation > 0 ? 2 : 0;
    const QRectF r = QRectF(rect()).adjusted(room, room, -room, -room * 2);
    QPainterPath path;
    // Top corners only: the bottom of the rounded rectangle is pushed below the widget.
    path.addRoundedRect(m_topOnly ? r.adjusted(0, 0, 0, m_radius) : r, m_radius, m_radius);
    return path;
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (styledBySheet(this)) {
        // Qt paints a styled background itself before this event: a second coat would double a
        // translucent rule's tint.
        if (!testAttribute(Qt::WA_StyledBackground))
            drawStyleSheetBackground(this, painter);
        return;
    }
    const QColor fill = m_fill ? m_fill() : scheme().surface;
    if (m_radius <= 0 && m_elevation == 0) {
        painter.fillRect(rect(), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    if (m_elevation > 0) {
        const qreal room = 2;
        paintShadow(painter, QRectF(rect()).adjusted(room, room, -room, -room * 2), m_radius, m_elevation);
    }
    painter.setClipRect(rect());
    painter.fillPath(path, fill);
}

} // namespace bw::ui
