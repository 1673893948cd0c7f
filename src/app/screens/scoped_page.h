#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppLocalizations;

namespace bw {
class DependencyScope;
}
namespace bw::ui {
class Scaffold;
}

// A full page that needs what lies above it in the window: the dependency scope of the root and
// the message catalogue in force. A page is often made before it is pushed, so it builds its
// content once it stands in the window's object tree: at construction when it is given a parent,
// otherwise when the navigator takes it.
class ScopedPage : public QWidget {
    Q_OBJECT
public:
    // Builds the content now if that has not happened yet (a page shown on its own).
    void ensureBuilt();
    bool isBuilt() const { return m_built; }

    // Whether the page is still on its navigator's stack (a page without a navigator counts as
    // shown while it exists). Every continuation after a wait asks this before touching the page.
    bool isShown() const;

protected:
    explicit ScopedPage(QWidget *parent);

    // Makes the content; runs once.
    virtual void buildPage() = 0;

    // The nearest dependency scope above the page; nullptr outside one.
    bw::DependencyScope *scope() const;
    // The catalogue of the nearest localization scope, English outside one.
    const AppLocalizations &localizations() const;
    // Runs `step` on a later turn of the event loop, if the page is still shown then.
    void whenShownLater(std::function<void()> step);
    // Fills the page with a scaffold under an app bar titled `title`.
    bw::ui::Scaffold *makeScaffold(const QString &title);

    bool event(QEvent *event) override;

private:
    bool m_built = false;
};

// A handle on a page that a coroutine keeps across its waits.
class PageGuard {
public:
    explicit PageGuard(ScopedPage *page) : m_page(page) {}
    // The page exists and is still on its stack.
    bool shown() const { return m_page && m_page->isShown(); }

private:
    QPointer<ScopedPage> m_page;
};
