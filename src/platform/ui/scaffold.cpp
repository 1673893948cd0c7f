/*
 * Lays out a page as a column of app bar, body and bottom bar, with a floating button placed by
 * hand over it. The three column parts go through replace(), which rebuilds the column, while the
 * button stays outside the layout. Its position is therefore recomputed whenever a part is
 * replaced, the scaffold is shown or resized, or the bottom bar changes.
 */
#include "ui/scaffold.h"

#include "ui/colors.h"
#include "ui/transient_bar.h"

#include <QEvent>
#include <QVBoxLayout>

namespace bw::ui {

namespace {
constexpr int kFabMargin = 16;
} // namespace

Scaffold::Scaffold(QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("bwScaffold"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void Scaffold::replace(QPointer<QWidget> &slot, QWidget *widget)
{
    // Setting the same widget again must stop here, or the code below would delete the part being
    // set.
    if (slot == widget)
        return;
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (slot) {
        slot->removeEventFilter(this);
        box->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
    }
    // Assigned through the reference before the rebuild, so the loops below already see the new
    // part in its member.
    slot = widget;
    // The column always reads app bar, body, bottom bar.
    for (QWidget *part : {m_appBar.data(), m_body.data(), m_bottomBar.data()}) {
        // A box layout appends at the end, so the parts are taken out and added again in order.
        // Only the body gets stretch and takes the spare height.
        if (part)
            box->removeWidget(part);
    }
    for (QWidget *part : {m_appBar.data(), m_body.data(), m_bottomBar.data()}) {
        if (part)
            box->addWidget(part, part == m_body ? 1 : 0);
    }
    if (widget) {
        widget->installEventFilter(this);
        widget->show();
    }
    placeFloatingActionButton();
}

void Scaffold::setAppBar(QWidget *appBar) { replace(m_appBar, appBar); }
void Scaffold::setBody(QWidget *body) { replace(m_body, body); }
void Scaffold::setBottomBar(QWidget *bottomBar) { replace(m_bottomBar, bottomBar); }

void Scaffold::setFloatingActionButton(QWidget *button)
{
    if (m_fab == button)
        return;
    if (m_fab) {
        m_fab->hide();
        m_fab->deleteLater();
    }
    m_fab = button;
    if (button) {
        button->setParent(this);
        button->show();
        button->raise();
    }
    placeFloatingActionButton();
}

void Scaffold::placeFloatingActionButton()
{
    if (!m_fab)
        return;
    const QSize size = m_fab->sizeHint();
    int bottom = height();
    // A bottom bar that isn't visible yet is ignored; showEvent() places the button again.
    if (m_bottomBar && m_bottomBar->isVisible())
        bottom = m_bottomBar->geometry().top();
    if (TransientBar *bar = TransientBar::current(this); bar && bar->isVisible() && isVisible()) {
        // Goes through global coordinates, so the bar need not be a child of the scaffold. With
        // the bottom bar's top at 520, a transient bar's top at 470 and a button 56 high, the
        // button's top is 470 - 16 - 56 = 398.
        const int barTop = mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))).y();
        if (barTop < bottom)
            bottom = barTop;
    }
    m_fab->setGeometry(width() - kFabMargin - size.width(), bottom - kFabMargin - size.height(), size.width(),
                       size.height());
    m_fab->raise();
}

void Scaffold::showEvent(QShowEvent *event)
{
    Surface::showEvent(event);
    placeFloatingActionButton();
}

void Scaffold::resizeEvent(QResizeEvent *event)
{
    Surface::resizeEvent(event);
    placeFloatingActionButton();
}

bool Scaffold::eventFilter(QObject *watched, QEvent *event)
{
    // Only the bottom bar's changes matter here, and the event still goes on to its receiver.
    if (watched == m_bottomBar && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                   event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeFloatingActionButton();
    return Surface::eventFilter(watched, event);
}


} // namespace bw::ui
