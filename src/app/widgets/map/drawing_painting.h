#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// A soft drop shadow under a rounded rectangle (a circle when `radius` is half its side), drawn as
// layers that fade out over `blur` pixels around the shape moved by `offset`; `color` carries the
// shadow's strength at its core. The drawing handles, labels and panel use it.
void paintDropShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur,
                     const QPointF &offset);
