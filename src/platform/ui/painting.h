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

// Clips `painter` (open on `widget`) to the rounded shape of the nearest Surface with rounded
// corners that holds `widget`, so that a row's hover layer or a divider running edge to edge
// stays inside a dialog's or card's corners. Nothing is clipped when no such surface exists.
void clipToRoundedSurface(QPainter &painter, const QWidget *widget);

// The Material state layer: `color` at the hover or pressed opacity over a surface.
QColor stateLayer(const QColor &color, bool hovered, bool pressed);

} // namespace bw::ui
