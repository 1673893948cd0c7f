/*
 * Paints a checkable button as a sliding toggle, leaving the toggling itself to QAbstractButton.
 * The constructor switches on checking and hover tracking; each paint then works out the colours
 * and the thumb from the button's state at that moment and the current scheme. When a style sheet
 * rule targets the widget, only the rule's background is drawn, with the on or off state passed
 * along.
 */
#include "ui/switch.h"

#include "ui/colors.h"
#include "ui/painting.h"

#include <QPainter>

namespace bw::ui {

Switch::Switch(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("bwSwitch"));
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    const bool on = isChecked();
    // Inset by 1 because the outline is 2 wide and centred on this edge: 1 to 51 across, plus half
    // the pen on each side, fills the 52 of the size hint.
    const QRectF track(1, (height() - 32) / 2.0 + 1, 50, 30);
    if (styledBySheet(this)) {
        drawStyleSheetBackground(this, painter, on ? QStyle::State_On : QStyle::State_Off);
        return;
    }
    QColor trackFill = on ? s.primary : s.surfaceContainerHighest;
    QColor border = on ? s.primary : s.outline;
    QColor thumb = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackFill = on ? withOpacity(s.onSurface, 0.12) : withOpacity(s.surfaceContainerHighest, 0.12);
        border = withOpacity(s.onSurface, 0.12);
        thumb = on ? s.surface : withOpacity(s.onSurface, 0.38);
    }
    painter.setPen(QPen(border, 2));
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, 15, 15);
    const qreal diameter = on || isDown() ? 24 : 16;
    // For this track the thumb's centre is at x = 36 when on (51 - 15) and 16 when off (1 + 15).
    const qreal cx = on ? track.right() - 15 : track.left() + 15;
    const QPointF centre(cx, track.center().y());
    if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(stateLayer(on ? s.primary : s.onSurface, true, isDown()));
        painter.drawEllipse(centre, 20, 20);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

} // namespace bw::ui
