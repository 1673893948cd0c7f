#include "widgets/map/drawing_painting.h"

#include <QPainter>

#include <algorithm>

void paintDropShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur,
                     const QPointF &offset)
{
    const int layers = std::max(2, int(blur * 2));
    QColor layer = color;
    layer.setAlphaF(color.alphaF() / float(layers));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    // Each layer adds a little: the middle of the shadow is the strongest, its rim fades to nothing.
    for (int i = 0; i < layers; ++i) {
        const qreal grow = blur / 2 - blur * i / (layers - 1);
        const QRectF box = rect.translated(offset).adjusted(-grow, -grow, grow, grow);
        const qreal r = std::max<qreal>(0, radius + grow);
        painter.drawRoundedRect(box, r, r);
    }
    painter.restore();
}
