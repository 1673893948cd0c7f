/*
 * Ties a page's one-time building and its later callbacks to its place in the window's object
 * tree. The event override watches for a parent and calls ensureBuilt, which runs the subclass's
 * buildPage once. Lookups of the scope, the catalogue and the navigator start from the page
 * itself, so their results depend on that parent.
 */
#include "screens/scoped_page.h"

#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/scaffold.h"

#include <QEvent>
#include <QVBoxLayout>

ScopedPage::ScopedPage(QWidget *parent) : QWidget(parent) {}

void ScopedPage::ensureBuilt()
{
    if (m_built)
        return;
    // Set before buildPage, so that a parent or polish event arriving during the build cannot
    // start a second one.
    m_built = true;
    buildPage();
}

bool ScopedPage::isShown() const
{
    const bw::ui::Navigator *navigator = bw::ui::Navigator::of(this);
    return !navigator || navigator->pageOf(this) == this;
}

bw::DependencyScope *ScopedPage::scope() const { return bw::findScope(this); }

const AppLocalizations &ScopedPage::localizations() const { return LocalizationScope::catalogueOf(this); }

void ScopedPage::whenShownLater(std::function<void()> step)
{
    QPointer<ScopedPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, step = std::move(step)] {
            if (self && self->isShown())
                step();
        },
        Qt::QueuedConnection);
}

bw::ui::Scaffold *ScopedPage::makeScaffold(const QString &title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new bw::ui::Scaffold(this);
    layout->addWidget(scaffold);
    scaffold->setAppBar(new bw::ui::AppBar(title));
    return scaffold;
}

bool ScopedPage::event(QEvent *event)
{
    // The navigator parents a pushed page before it shows it.
    if (!m_built && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && parentWidget())
        ensureBuilt();
    return QWidget::event(event);
}
