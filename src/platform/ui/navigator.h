#pragma once

#include "ui/completion.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedLayout;

namespace bw::ui {

// The page stack of a window. Pages are plain QWidgets; the top one is shown and the others wait
// below it. Sheets, dialogs and transient bars opened from inside the navigator are laid over it
// (see Overlay), and a shell reset takes all of them away with every page.
//
// Results: whoever pushes a page may take its result, through a callback or by co_await on
// pushAndWait(). The result arrives on the event loop after the page has left the stack; a page
// removed without a value, or destroyed in any other way, delivers "no result" (invalid QVariant),
// so awaiting code never hangs. A page that leaves the stack is hidden at once and deleted later
// (deleteLater), never while its own handler runs. Sheets and dialogs opened from a page close
// with no result when their page leaves the stack.
//
// Escape (and the Back key) that no widget took is the back action: it closes the topmost sheet
// or dialog when that one is dismissible (a non-dismissible one swallows it), otherwise it pops
// the top page.
//
// objectName "bwNavigator"; the page area is "bwPageArea".
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds `widget` (a page, something inside a page, sheet or dialog, or the
    // navigator itself); nullptr when there is none.
    static Navigator *of(const QWidget *widget);

    // The stack page that holds `widget`, or nullptr.
    QWidget *pageOf(const QWidget *widget) const;

    // Puts `page` on top (the navigator takes ownership). `onResult` receives what the page is
    // popped with.
    void push(QWidget *page, ResultCallback onResult = {});
    // The parent to build a page under: push then keeps it where it is. Any other parent is
    // replaced at the push, and under a style sheet a new parent re-polishes the whole page.
    QWidget *pageParent() const { return m_pageArea; }
    QCoro::Task<QVariant> pushAndWait(QWidget *page);

    // Removes the top page with `result`; false (and nothing happens) when only the root is left.
    bool pop(const QVariant &result = {});
    // Removes `page` wherever it stands in the stack (not the root page).
    bool removePage(QWidget *page, const QVariant &result = {});
    // Shorthand for pages: removes the page that holds `widgetInPage` from its navigator.
    static bool popPageOf(const QWidget *widgetInPage, const QVariant &result = {});

    // Puts `page` in place of the top page; the replaced page delivers `resultForReplaced`.
    void replace(QWidget *page, ResultCallback onResult = {}, const QVariant &resultForReplaced = {});
    // Removes every page above the root, each with no result.
    void popUntilFirst();
    // Used when the whole shell is rebuilt: every transient bar, dialog, sheet and page (the root
    // included) goes, each with no result, and `root` becomes the only page.
    void resetRoot(QWidget *root);

    // The back action (see above); true when it did something or was swallowed.
    bool back();

    bool canPop() const { return depth() > 1; }
    int depth() const;
    QWidget *currentPage() const;
    QList<QWidget *> pages() const;

signals:
    void currentPageChanged(QWidget *page);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void discard(QWidget *page, const QVariant &result);
    void showTop();

    QWidget *m_pageArea;
    QStackedLayout *m_stack;
    QList<QPointer<QWidget>> m_pages;
    QPointer<QWidget> m_shown;
};

} // namespace bw::ui
