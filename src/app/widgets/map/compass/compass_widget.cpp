/*
 * Paints the compass card in layers: the rose turned by the heading, then an upright arrow in the
 * middle and the heading text on a dark pill at the bottom edge. setHeading() is the one place
 * that stores a heading, and the text, the arrow's colour and the rose's transform are all derived
 * from what it stored. A left click released over the card emits tapped().
 */
#include "widgets/map/compass/compass_widget.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "widgets/map/compass/compass_geometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

using namespace bw::ui;

namespace {
QFont boldFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}
} // namespace

QPointF CompassRosePainter::letterCentre(int index, const QSizeF &size)
{
    // Angle 0 points right and y grows downwards, so the 90 degrees taken off put index 0 at the
    // top and the rest follow clockwise. In a 40 by 40 drawing the radius is 14: "N" lands at (20,
    // 6), "E" at (34, 20).
    const double angle = (index * 90.0 - 90.0) * std::numbers::pi / 180.0;
    const double radius = 0.7 * (size.width() / 2);
    return {size.width() / 2 + radius * std::cos(angle), size.height() / 2 + radius * std::sin(angle)};
}

void CompassRosePainter::paint(QPainter &painter, const QSizeF &size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(material::grey(), 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = size.width() / 2;
    painter.drawEllipse(QPointF(size.width() / 2, size.height() / 2), radius, radius);
    const QFont font = boldFont(10);
    painter.setFont(font);
    painter.setPen(QColor(0x616161));
    const QFontMetricsF metrics(font);
    for (int i = 0; i < 4; ++i) {
        const QString letter = QLatin1String(letters[i]);
        const QPointF centre = letterCentre(i, size);
        QRectF box(QPointF(), QSizeF(metrics.horizontalAdvance(letter), metrics.height()));
        box.moveCenter(centre);
        painter.drawText(box, Qt::AlignCenter, letter);
    }
    painter.restore();
}

CompassWidget::CompassWidget(double heading, bool hasHeading, QWidget *parent) : Card(parent)
{
    setObjectName(QStringLiteral("compassCard"));
    const QMargins margins = contentsMargins();
    // The margins are added on top, so the contents stay cardSize square. Less innerMargin on both
    // sides that leaves 56 - 16 = 40, exactly roseSize; change one of the three constants and the
    // rose no longer fills the inner square.
    setFixedSize(cardSize + margins.left() + margins.right(), cardSize + margins.top() + margins.bottom());
    setCursor(Qt::PointingHandCursor);
    setHeading(heading, hasHeading);
}

void CompassWidget::setHeading(double heading, bool hasHeading)
{
    // Without a usable heading the stored angle is 0, so the rose stands with "N" up and no NaN
    // reaches the transform.
    const bool usable = hasHeading && std::isfinite(heading);
    m_heading = usable ? heading : 0;
    m_hasHeading = usable;
    update();
}

QString CompassWidget::headingText() const
{
    return m_hasHeading ? CompassGeometry::rounded(m_heading) + QStringLiteral("°") : QStringLiteral("--");
}

QColor CompassWidget::arrowColor() const { return m_hasHeading ? material::red() : material::grey(); }

QRectF CompassWidget::innerRect() const
{
    return QRectF(contentsRect()).adjusted(innerMargin, innerMargin, -innerMargin, -innerMargin);
}

QTransform CompassWidget::roseTransform() const
{
    const QPointF centre = innerRect().center();
    QTransform transform;
    // QTransform applies the last call first: the rose's middle moves to the origin, turns there,
    // then moves to the card's centre. With a heading of 90 the "N" swings from the top to the
    // left, as it should for someone facing east.
    transform.translate(centre.x(), centre.y());
    transform.rotate(-m_heading);
    transform.translate(-roseSize / 2.0, -roseSize / 2.0);
    return transform;
}

void CompassWidget::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Combined with the painter's own transform instead of replacing it. The restore() below ends
    // the turn, so the arrow and the text stay upright.
    painter.setTransform(roseTransform(), true);
    CompassRosePainter::paint(painter, QSizeF(roseSize, roseSize));
    painter.restore();

    const QRectF inner = innerRect();
    QRectF arrow(0, 0, 28, 28);
    arrow.moveCenter(inner.center());
    IconSet::instance().paint(&painter, arrow, QStringLiteral("navigation"), arrowColor());

    const QFont font = boldFont(9);
    const QFontMetricsF metrics(font);
    const QString text = headingText();
    QRectF box(0, 0, metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    box.moveCenter(QPointF(inner.center().x(), inner.bottom() - box.height() / 2));
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter.fillPath(path, withOpacity(Qt::black, 0.7));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void CompassWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the card and released outside does not count as a tap. The base class
    // still handles the event after tapped(), so a directly connected slot must not delete the
    // card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    Card::mouseReleaseEvent(event);
}
