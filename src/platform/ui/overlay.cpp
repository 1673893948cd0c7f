/*
 * Covers a navigator or window with a modal layer that paints the scrim, holds focus and turns a
 * dismissal into one result. Closing has two stages: closeWith() marks the overlay as closing and
 * lets the subclass animate, closeNow() skips the animation, and both end in finish(), which hides
 * the widget, returns focus, delivers the result and schedules deletion. A subclass calls
 * present() once its panel is built, since the constructor neither lays out nor shows anything.
 */
#include "ui/overlay.h"

#include "ui/colors.h"
#include "ui/navigator.h"
#include "ui/painting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace bw::ui {

Overlay::Overlay(const QWidget *context, double scrimOpacity)
    : QWidget(hostFor(context)), m_scrimOpacity(scrimOpacity)
{
    m_host = parentWidget();
    if (auto *navigator = Navigator::of(context)) {
        QWidget *page = navigator->pageOf(context);
        // When no stack page holds the context, as when it is the navigator itself, the page on
        // show becomes the owner.
        m_ownerPage = page ? page : navigator->currentPage();
    }
    // Must be read before present() moves the focus; finish() gives it back.
    m_previousFocus = QApplication::focusWidget();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    followTheme(this);
    if (m_host)
        m_host->installEventFilter(this);
    // Focus that leaves the topmost overlay for the page below is brought back: the page is
    // blocked while the overlay is open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A closing overlay lets focus go, and of several stacked overlays only the topmost pulls
        // it back, so they don't fight over it. Focus moving to another window is left alone.
        if (!now || m_closing || !m_host || topmost(m_host) != this)
            return;
        if (m_host->isAncestorOf(now) && !isAncestorOf(now) && now != this)
            setFocus(Qt::OtherFocusReason);
    });
}

Overlay::~Overlay() = default;

QWidget *Overlay::hostFor(const QWidget *context)
{
    if (!context)
        return nullptr;
    if (auto *navigator = Navigator::of(context))
        return navigator;
    return context->window();
}

Overlay *Overlay::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<Overlay *>(const_cast<QWidget *>(w)))
            return overlay;
    }
    return nullptr;
}

QList<Overlay *> Overlay::openOn(const QWidget *host)
{
    QList<Overlay *> open;
    if (!host)
        return open;
    // children() keeps stacking order: raise() moves a child to the end.
    for (QObject *child : host->children()) {
        // Closing overlays are skipped, so the one beneath becomes topmost as soon as closeWith()
        // starts, before the animation ends.
        auto *overlay = qobject_cast<Overlay *>(child);
        if (overlay && !overlay->m_closing)
            open.append(overlay);
    }
    return open;
}

Overlay *Overlay::topmost(const QWidget *host)
{
    const QList<Overlay *> open = openOn(host);
    return open.isEmpty() ? nullptr : open.last();
}

void Overlay::closeWith(const QVariant &result)
{
    if (m_closing)
        return;
    m_closing = true;
    // Kept so that a closeNow() during the animation still finishes with this first result and
    // ignores its own argument.
    m_pendingResult = result;
    emit closing(result);
    // The animation may call back after the overlay is gone; the guarded pointer makes that call
    // do nothing.
    QPointer<Overlay> self(this);
    animateClose([self] {
        if (self)
            self->finish(self->m_pendingResult);
    });
}

void Overlay::closeNow(const QVariant &result)
{
    if (m_finished)
        return;
    if (!m_closing) {
        m_closing = true;
        m_pendingResult = result;
        emit closing(result);
    }
    finish(m_pendingResult);
}

void Overlay::finish(const QVariant &result)
{
    if (m_finished)
        return;
    m_finished = true;
    // Has to be read before hide(), which takes focus away from a hidden widget.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    ResultSink::of(this)->deliver(result);
    deleteLater();
}

void Overlay::onResult(ResultCallback callback) { ResultSink::of(this)->addCallback(std::move(callback)); }

QCoro::Task<QVariant> Overlay::result()
{
    bw::Completion<QVariant> done;
    // QCoro tasks start running when called, so the receiver is registered before result() returns
    // to its caller.
    onResult(done.resolver());
    co_return co_await done;
}

void Overlay::setScrimLevel(double level)
{
    m_scrimLevel = std::clamp(level, 0.0, 1.0);
    update();
}

void Overlay::present()
{
    if (m_host)
        setGeometry(m_host->rect());
    // Laid out before show(), so the panel first appears in its place.
    layoutPanel();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        setGeometry(m_host->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The two factors multiply: a scrim opacity of 0.4 at level 0.5 paints at 0.2.
    painter.fillRect(rect(), withOpacity(scheme().scrim, m_scrimOpacity * m_scrimLevel));
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    QWidget *p = panel();
    const bool onPanel = p && p->geometry().contains(event->position().toPoint());
    event->accept();
    if (!onPanel && m_dismissible && event->button() == Qt::LeftButton)
        closeWith();
}

void Overlay::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && event->modifiers() == Qt::NoModifier) {
        // Accepted before the dismissible check, so an overlay that can't be dismissed swallows
        // the key.
        event->accept();
        if (m_dismissible && topmost(m_host) == this)
            closeWith();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Overlay::closeEvent(QCloseEvent *event)
{
    // QWidget::close() on an overlay means "dismiss".
    event->ignore();
    closeWith();
}

} // namespace bw::ui
