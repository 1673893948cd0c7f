/*
 * Paints and drives a row of tabs that are plain list entries, not child widgets. tabRect() turns
 * an index into a cell, and painting and hit testing both use it, so what is drawn is what reacts.
 * Selection by mouse, keyboard or code goes through setCurrentIndex(), which updates the property,
 * the linked stack and the signal together. The current index is -1 until the first tab is added.
 */
#include "ui/bottom_nav_bar.h"

#include "ui/badge.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

namespace bw::ui {

namespace {
constexpr int kHeight = 80;
constexpr int kIconSize = 24;
constexpr int kIconTop = 16;
} // namespace

BottomNavBar::BottomNavBar(QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("bwBottomNavBar"));
    setProperty("navigationBar", true);
    setFill([] { return scheme().surfaceContainer; });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("bwCurrentIndex", -1);
}

int BottomNavBar::addTab(const QString &iconName, const QString &label)
{
    m_tabs.append(Tab{iconName, label, 0});
    // The first tab selects itself, which emits currentChanged(0) for anyone already connected;
    // later tabs leave the selection alone.
    if (m_current < 0)
        setCurrentIndex(0);
    update();
    return count() - 1;
}

void BottomNavBar::setTabLabel(int index, const QString &label)
{
    if (index < 0 || index >= count())
        return;
    m_tabs[index].label = label;
    update();
}

QString BottomNavBar::tabLabel(int index) const
{
    return index >= 0 && index < count() ? m_tabs[index].label : QString();
}

void BottomNavBar::setBadgeCount(int index, int count)
{
    // The parameter hides the method of the same name, hence this->.
    if (index < 0 || index >= this->count())
        return;
    m_tabs[index].badge = std::max(0, count);
    update();
}

int BottomNavBar::badgeCount(int index) const { return index >= 0 && index < count() ? m_tabs[index].badge : 0; }

void BottomNavBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    setProperty("bwCurrentIndex", index);
    // A stack with fewer pages than there are tabs stays on its page while the bar moves on. The
    // stack is switched before the signal, so handlers already find the new page current.
    if (m_stack && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    update();
    emit currentChanged(index);
}

void BottomNavBar::linkTo(QStackedWidget *stack)
{
    // The link runs one way: the stack takes over the bar's index here and at later changes, but a
    // page switched on the stack directly does not reach the bar.
    m_stack = stack;
    if (stack && m_current >= 0 && m_current < stack->count())
        stack->setCurrentIndex(m_current);
}

QRect BottomNavBar::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Multiplying before dividing spreads the rounding, so that neighbouring cells share an edge.
    // Width 100 with three tabs gives edges 0, 33, 66 and 100: no gap, and the last cell takes the
    // spare pixel.
    const int left = width() * index / count();
    const int right = width() * (index + 1) / count();
    return {left, 0, right - left, height()};
}

QSize BottomNavBar::sizeHint() const { return {std::max(1, count()) * 96, kHeight}; }

int BottomNavBar::tabAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(pos))
            return i;
    }
    return -1;
}

void BottomNavBar::mousePressEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    event->accept();
    // For a tab not yet selected, currentChanged comes before tabPressed, so a tabPressed handler
    // that needs to know whether the tab was already current has to remember the earlier index.
    if (index != m_current)
        setCurrentIndex(index);
    emit tabPressed(index);
}

void BottomNavBar::keyPressEvent(QKeyEvent *event)
{
    // The arrows stop at the ends instead of wrapping; there the key goes on to the base class.
    // Keyboard selection does not emit tabPressed.
    if (event->key() == Qt::Key_Left && m_current > 0)
        setCurrentIndex(m_current - 1);
    else if (event->key() == Qt::Key_Right && m_current + 1 < count())
        setCurrentIndex(m_current + 1);
    else
        Surface::keyPressEvent(event);
}

void BottomNavBar::paintEvent(QPaintEvent *event)
{
    Surface::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    // The three one-pixel lines fade downwards with opacities 0.06, 0.04 and 0.02.
    if (!styledBySheet(this)) {
        // A faint shadow along the top edge.
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRect(0, i, width(), 1), withOpacity(s.shadow, 0.06 - i * 0.02));
    }
    const QFont labelFont = textFont(TextStyle::labelMedium);
    for (int i = 0; i < count(); ++i) {
        const QRect cell = tabRect(i);
        const bool selected = i == m_current;
        // center() names a whole pixel, and the added 0.5 moves to its middle. The pill spans y 12
        // to 44 and the icon 16 to 40, so both are centred on 28; a change to one needs the same
        // shift in the other.
        const QRectF pill(cell.center().x() - 32 + 0.5, kIconTop - 4, 64, 32);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.secondaryContainer);
            painter.drawRoundedRect(pill, 16, 16);
        }
        const QRectF iconRect(cell.center().x() - kIconSize / 2.0 + 0.5, kIconTop, kIconSize, kIconSize);
        IconSet::instance().paint(&painter, iconRect, m_tabs[i].iconName,
                                  selected ? s.onSecondaryContainer : s.onSurfaceVariant);
        paintBadge(painter, iconRect.topRight() + QPointF(2, 2), m_tabs[i].badge);
        // Each tab starts from a fresh copy, so bold does not carry over to the next one. Eliding
        // below measures with this same font, as bold text can need more width.
        QFont f = labelFont;
        if (selected)
            f.setWeight(QFont::Bold);
        painter.setFont(f);
        painter.setPen(selected ? s.onSurface : s.onSurfaceVariant);
        const QRect labelRect(cell.left() + 4, kIconTop + kIconSize + 8, cell.width() - 8, 20);
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(f).elidedText(m_tabs[i].label, Qt::ElideRight, labelRect.width()));
    }
}

} // namespace bw::ui
