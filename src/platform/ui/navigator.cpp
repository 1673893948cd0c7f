/*
 * Keeps a stack of pages with the last one shown, and delivers a result when a page leaves.
 * m_pages holds the order and m_stack the widgets to display; push and discard change both, and
 * showTop then brings the last page forward and reports the change. The methods that take pages
 * off go through discard, which closes the page's overlays before it delivers the result. back()
 * turns to an open overlay first and to the page only when there is none.
 */
#include "ui/navigator.h"

#include "ui/overlay.h"
#include "ui/transient_bar.h"

#include <QKeyEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace bw::ui {

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bwNavigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("bwPageArea"));
    m_stack = new QStackedLayout(m_pageArea);
    m_stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pageArea);
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // Escape and Back reach here when no widget of the page took them.
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && event->modifiers() == Qt::NoModifier &&
        back()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Navigator::~Navigator()
{
    // Pages and overlays are children and go with the navigator; their result sinks deliver "no
    // result" as they are destroyed. The stack's own bookkeeping is gone by then.
    for (const auto &page : m_pages) {
        // A page destroyed later would otherwise run the handler from push, which uses m_pages and
        // showTop.
        if (page)
            disconnect(page, nullptr, this, nullptr);
    }
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search starts at the widget itself and stops at the nearest navigator, so with nested
    // navigators the inner one is found.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return navigator;
    }
    return nullptr;
}

QWidget *Navigator::pageOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() == m_pageArea) {
            // A page already discarded stays a child of the page area until it is deleted. The
            // check against m_pages keeps it from being taken for an open one.
            for (const auto &page : m_pages) {
                if (page == w)
                    return page;
            }
            return nullptr;
        }
    }
    return nullptr;
}

void Navigator::push(QWidget *page, ResultCallback onResult)
{
    if (!page || m_pages.contains(page))
        return;
    ResultSink::of(page)->addCallback(std::move(onResult));
    page->setParent(m_pageArea);
    m_pages.append(page);
    m_stack->addWidget(page);
    // The QPointer can already be null when destroyed() fires, so null entries are removed as well
    // as the matching address.
    connect(page, &QObject::destroyed, this, [this](QObject *gone) {
        // A page deleted behind the navigator's back leaves the stack like a popped one.
        m_pages.removeIf([gone](const QPointer<QWidget> &p) { return !p || p == gone; });
        showTop();
    });
    showTop();
}

QCoro::Task<QVariant> Navigator::pushAndWait(QWidget *page)
{
    bw::Completion<QVariant> done;
    push(page, done.resolver());
    co_return co_await done;
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    discard(m_pages.last(), result);
    showTop();
    return true;
}

bool Navigator::removePage(QWidget *page, const QVariant &result)
{
    const qsizetype index = m_pages.indexOf(page);
    // Index 0 is the root page and -1 a page that is not on the stack; neither is removed.
    if (index <= 0)
        return false;
    discard(page, result);
    showTop();
    return true;
}

bool Navigator::popPageOf(const QWidget *widgetInPage, const QVariant &result)
{
    Navigator *navigator = of(widgetInPage);
    if (!navigator)
        return false;
    return navigator->removePage(navigator->pageOf(widgetInPage), result);
}

void Navigator::replace(QWidget *page, ResultCallback onResult, const QVariant &resultForReplaced)
{
    if (!page)
        return;
    // No showTop in between, so currentPageChanged is not emitted for the page underneath.
    if (!m_pages.isEmpty())
        discard(m_pages.last(), resultForReplaced);
    push(page, std::move(onResult));
}

void Navigator::popUntilFirst()
{
    while (m_pages.size() > 1)
        discard(m_pages.last(), QVariant());
    showTop();
}

void Navigator::resetRoot(QWidget *root)
{
    for (QObject *child : children()) {
        if (auto *bar = qobject_cast<TransientBar *>(child))
            bar->dismiss();
    }
    // Top first, so that nothing below is revealed and given focus on the way.
    const QList<Overlay *> overlays = Overlay::openOn(this);
    for (auto it = overlays.crbegin(); it != overlays.crend(); ++it)
        (*it)->closeNow();
    while (!m_pages.isEmpty())
        discard(m_pages.last(), QVariant());
    push(root);
}

bool Navigator::back()
{
    if (Overlay *top = Overlay::topmost(this)) {
        // An overlay that may not be dismissed still uses up the request: the result is true, and
        // the page beneath it stays.
        if (top->isDismissible())
            top->closeWith();
        return true;
    }
    return pop();
}

int Navigator::depth() const { return static_cast<int>(m_pages.size()); }

QWidget *Navigator::currentPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last().data(); }

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> list;
    for (const auto &page : m_pages)
        list.append(page.data());
    return list;
}

void Navigator::discard(QWidget *page, const QVariant &result)
{
    // Taken off the list first, so code run by the result callback already sees the stack without
    // this page. A null page clears dead entries here, which lets the loops in popUntilFirst and
    // resetRoot move on.
    m_pages.removeAll(page);
    if (!page)
        return;
    // The deletion below would otherwise run the destroyed handler from push for a page already
    // dealt with.
    disconnect(page, &QObject::destroyed, this, nullptr);
    for (Overlay *overlay : Overlay::openOn(this)) {
        if (overlay->ownerPage() == page)
            overlay->closeNow();
    }
    ResultSink::of(page)->deliver(result);
    page->hide();
    m_stack->removeWidget(page);
    // Deferred, so a page can be popped from one of its own handlers, and the result callback
    // above still finds it alive.
    page->deleteLater();
}

void Navigator::showTop()
{
    QWidget *top = currentPage();
    if (top && m_stack->currentWidget() != top)
        m_stack->setCurrentWidget(top);
    // Compared with the page last reported: removing a covered page leaves the top as it was and
    // emits nothing, while an emptied stack reports null.
    if (top != m_shown) {
        m_shown = top;
        emit currentPageChanged(top);
    }
}

} // namespace bw::ui
