/*
 * Shows one named icon as a fixed-size widget: the setters store name, colour or size and ask for
 * a repaint, and paintEvent settles the colour and leaves the drawing to the shared IconSet.
 */
#include "ui/icon_view.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"

#include <QPainter>

namespace bw::ui {

IconView::IconView(const QString &name, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color)
{
    setObjectName(QStringLiteral("bwIcon"));
    setProperty("bwIconName", name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath, so an icon inside a button-like row does not
    // swallow the row's tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this);
}

void IconView::setIconName(const QString &name)
{
    m_name = name;
    setProperty("bwIconName", name);
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconView::setIconSize(int size)
{
    m_size = std::max(1, size);
    // sizeHint() returns the new size, and a parent layout asks for it again only after this call.
    updateGeometry();
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = m_color.isValid() ? m_color : scheme().onSurfaceVariant;
    if (!isEnabled())
        color = withOpacity(color, color.alphaF() * 0.38);
    IconSet::instance().paint(&painter, QRectF(rect()), m_name, color);
}

} // namespace bw::ui
