#pragma once

#include <QColor>
#include <QRectF>
#include <QStyle>

class QPainter;
class QWidget;

// Helpers shared by the custom-painted kit widgets.
namespace bw::ui {

// Repaints `widget` whenever the application's colour scheme changes.
void followTheme(QWidget *widget);

// True when a style-sheet rule targets `widget`: its background and border then come from the
// style sheet (drawn by drawStyleSheetBackground) instead of the colour scheme.
bool styledBySheet(const QWidget *widget);
void drawStyleSheetBackground(QWidget *widget, QPainter &painter, QStyle::State extraState = QStyle::State_None);

// A soft drop shadow under a rounded rectangle (a few translucent layers); `elevation` 1 to 3.
void paintShadow(QPainter &painter, const QRectF &rect, qreal radius, int elevation);

// The Material state layer: `color` at the hover or pressed opacity over a surface.
QColor stateLayer(const QColor &color, bool hovered, bool pressed);

} // namespace bw::ui
