/*
 * Shared painting helpers for custom-drawn widgets: repainting on a scheme change, style-sheet
 * backgrounds, shadows, rounded clipping and hover or press tints. They keep no state of their own
 * and read colours from the current scheme or from the caller.
 */
#include "ui/painting.h"

#include "scheme/color_scheme.h"
#include "ui/colors.h"
#include "ui/surface.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>

namespace bw::ui {

void followTheme(QWidget *widget)
{
    // The widget is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(&ThemeState::instance(), &ThemeState::changed, widget, [widget] { widget->update(); });
}

bool styledBySheet(const QWidget *widget) { return widget->testAttribute(Qt::WA_StyleSheetTarget); }

void drawStyleSheetBackground(QWidget *widget, QPainter &painter, QStyle::State extraState)
{
    QStyleOption option;
    option.initFrom(widget);
    option.state |= extraState;
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

void paintShadow(QPainter &painter, const QRectF &rect, qreal radius, int elevation)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Elevation 2 gives 6 layers, drawn from the widest to the narrowest. Their alpha rises from
    // about 0.012 to 0.07, so the overlap darkens towards the panel.
    const int layers = 2 + std::clamp(elevation, 1, 3) * 2;
    const QColor shadow = scheme().shadow.isValid() ? scheme().shadow : QColor(Qt::black);
    for (int i = layers; i >= 1; --i) {
        // The growth is uneven to drop the shadow downwards: a spread of 6 adds 3 at each side,
        // 1.5 above and 6 below.
        const qreal spread = i;
        QColor c = shadow;
        c.setAlphaF(static_cast<float>(0.035 * (layers - i + 1) / layers * elevation));
        painter.setBrush(c);
        painter.drawRoundedRect(rect.adjusted(-spread / 2, -spread / 4, spread / 2, spread), radius + spread / 2,
                                radius + spread / 2);
    }
    painter.restore();
}

void clipToRoundedSurface(QPainter &painter, const QWidget *widget)
{
    for (const QWidget *w = widget; !w->isWindow();) {
        w = w->parentWidget();
        if (!w)
            return;
        const auto *surface = qobject_cast<const Surface *>(w);
        if (!surface || surface->cornerRadius() <= 0)
            continue;
        // The shape is moved into the widget's coordinates: for a row 40 below the surface's top
        // it shifts up by 40.
        const QPainterPath shape = surface->shape().translated(widget->mapFrom(surface, QPoint(0, 0)));
        painter.setClipPath(shape, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        return;
    }
}

QColor stateLayer(const QColor &color, bool hovered, bool pressed)
{
    if (pressed)
        return withOpacity(color, 0.12);
    if (hovered)
        return withOpacity(color, 0.08);
    return Qt::transparent;
}

} // namespace bw::ui
