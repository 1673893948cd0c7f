/*
 * Paints a round icon button by hand on top of QAbstractButton, which supplies the clicks and the
 * pressed state. Colours are read from the scheme at each paint.
 */
#include "widgets/map/map_button.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"

#include <QPainter>

MapButton::MapButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    bw::ui::followTheme(this);
}

void MapButton::setIconName(const QString &name)
{
    if (name == m_iconName)
        return;
    m_iconName = name;
    update();
}

void MapButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bw::ColorScheme &scheme = bw::ui::scheme();
    // At the hinted 44 by 44 the circle starts at x 2 and y 1, leaving 3 pixels below it for the
    // shadow.
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0 - 1, diameter, diameter);
    if (isEnabled())
        bw::ui::paintShadow(painter, circle, diameter / 2.0, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surface);
    painter.drawEllipse(circle);
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setBrush(bw::ui::stateLayer(scheme.primary, underMouse(), isDown()));
        painter.drawEllipse(circle);
    }
    const QColor iconColor = isEnabled() ? scheme.primary : bw::ui::withOpacity(scheme.onSurface, 0.38);
    // The inset of 10 on each side leaves a 20 pixel icon in the 40 pixel circle.
    bw::ui::IconSet::instance().paint(&painter, circle.adjusted(10, 10, -10, -10), m_iconName, iconColor);
}
