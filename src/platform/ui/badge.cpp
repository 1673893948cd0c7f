/*
 * Draws the count badge, both for the Badge widget and for code that paints one with its own
 * painter. badgeText() decides what appears, and an empty text means nothing is drawn. The box is
 * measured with the same font that draws the text, so the two have to change together.
 */
#include "ui/badge.h"

#include "ui/colors.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace bw::ui {

namespace {

constexpr qreal kHeight = 16;

QFont badgeFont()
{
    QFont f = textFont(TextStyle::labelSmall);
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    return f;
}

// The width is the text plus 8, but at least the height: a digit 6 wide gives a 16 by 16 circle, a
// text 20 wide a 28 by 16 pill.
QSizeF badgeSize(const QString &text)
{
    const qreal textWidth = QFontMetricsF(badgeFont()).horizontalAdvance(text);
    return {std::max(kHeight, textWidth + 8), kHeight};
}

} // namespace

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

void paintBadge(QPainter &painter, const QPointF &anchor, int count)
{
    const QString text = badgeText(count);
    if (text.isEmpty())
        return;
    const QSizeF size = badgeSize(text);
    const QRectF box(anchor.x() - size.width() / 2, anchor.y() - size.height() / 2, size.width(), size.height());
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material::red());
    painter.drawRoundedRect(box, kHeight / 2, kHeight / 2);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

Badge::Badge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bwBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("bwCount", 0);
    hide();
}

void Badge::setCount(int count)
{
    m_count = std::max(0, count);
    setProperty("bwCount", m_count);
    setVisible(m_count > 0);
    updateGeometry();
    // updateGeometry() only informs a layout; the direct resize serves a badge placed by hand.
    resize(sizeHint());
    update();
}

QSize Badge::sizeHint() const { return badgeSize(badgeText(std::max(1, m_count))).toSize(); }

void Badge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBadge(painter, QRectF(rect()).center(), m_count);
}

} // namespace bw::ui
