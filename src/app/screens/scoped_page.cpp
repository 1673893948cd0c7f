#include "screens/scoped_page.h"

#include "core/scope_lookup.h"
#include "screens/page_localizations.h"
#include "ui/navigator.h"

#include <QEvent>

ScopedPage::ScopedPage(QWidget *parent) : QWidget(parent) {}

void ScopedPage::ensureBuilt()
{
    if (m_built)
        return;
    m_built = true;
    buildPage();
}

bool ScopedPage::isShown() const
{
    const bw::ui::Navigator *navigator = bw::ui::Navigator::of(this);
    return !navigator || navigator->pageOf(this) == this;
}

bw::DependencyScope *ScopedPage::scope() const { return bw::findScope(this); }

const AppLocalizations &ScopedPage::localizations() const { return pageLocalizations(this); }

bool ScopedPage::event(QEvent *event)
{
    // The navigator parents a pushed page before it shows it.
    if (!m_built && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && parentWidget())
        ensureBuilt();
    return QWidget::event(event);
}
