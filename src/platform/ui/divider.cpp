/*
 * Draws a thin themed line, as a style sheet background when styledBySheet reports one and
 * otherwise as a plain fill shortened by the indents.
 */
#include "ui/divider.h"

#include "ui/colors.h"
#include "ui/painting.h"

#include <QPainter>

namespace bw::ui {

Divider::Divider(QWidget *parent, Qt::Orientation orientation) : QFrame(parent), m_orientation(orientation)
{
    setObjectName(QStringLiteral("bwDivider"));
    if (orientation == Qt::Horizontal)
        setProperty("divider", true);
    // The line grows along its direction, while the fixed policy holds the other side at the 1
    // pixel of sizeHint.
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    followTheme(this);
}

void Divider::setIndents(int start, int end)
{
    m_start = start;
    m_end = end;
    update();
}

QSize Divider::sizeHint() const { return {1, 1}; }

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    clipToRoundedSurface(painter, this);
    if (styledBySheet(this)) {
        drawStyleSheetBackground(this, painter);
        return;
    }
    const QColor color = scheme().outlineVariant;
    // Indents of 16 and 8 on a width of 100 leave 76 pixels from x = 16. On a vertical line they
    // count from top and bottom.
    if (m_orientation == Qt::Horizontal)
        painter.fillRect(QRect(m_start, 0, width() - m_start - m_end, height()), color);
    else
        painter.fillRect(QRect(0, m_start, width(), height() - m_start - m_end), color);
}

} // namespace bw::ui
