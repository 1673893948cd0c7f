/*
 * Builds the window that pages are drawn in, puts the host's own fake in place of the process-wide
 * location service, and on destruction ends the pages, then the scope they read from, before
 * restoring the previous service.
 */
#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"

#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "ui/motion.h"
#include "ui/navigator.h"

#include <QVBoxLayout>

NavigatorHost::NavigatorHost(const QString &languageCode, QSize size)
    : m_previousLocation(&bw::LocationService::instance())
{
    bw::ui::setAnimationsEnabled(false);
    bw::LocationService::setInstance(&location);
    resize(size);
    bw::attachScope(this, &scope);
    LocalizationScope::attach(this, &LocalizationScope::catalogueFor(languageCode));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new bw::ui::Navigator(this);
    layout->addWidget(navigator);
    root = new QWidget;
    navigator->push(root);
}

NavigatorHost::~NavigatorHost()
{
    teardown();
    bw::LocationService::setInstance(m_previousLocation);
}

void NavigatorHost::teardown()
{
    delete navigator;
    // Deleting null does nothing, so the base destructor can call teardown() again after a
    // subclass has.
    navigator = nullptr;
    root = nullptr;
    scope.clear();
}

#endif
