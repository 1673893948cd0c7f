#include "screens/sar_template_management_screen.h"

#include "core/logging.h"
#include "l10n/app_localizations.h"
#include "services/sar_template_service.h"
#include "ui/app_bar.h"
#include "ui/list_tile.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/typography.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

QCoro::Task<> initializeTemplates()
{
    try {
        co_await SarTemplateService::instance().initialize();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [Templates] ") + bw::errorText(error));
    }
}

} // namespace

SarTemplateManagementScreen::SarTemplateManagementScreen(QWidget *parent) : ScopedPage(parent)
{
    if (parent)
        ensureBuilt();
}

void SarTemplateManagementScreen::buildPage()
{
    const AppLocalizations &l10n = localizations();
    Scaffold *scaffold = makeScaffold(l10n.sarTemplates());
    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);
    scaffold->setBody(makeScrollArea(body, scaffold, QStringLiteral("templateList")));

    SarTemplateService &service = SarTemplateService::instance();
    connect(&service, &bw::ChangeNotifier::changed, this, [this] { refresh(); });
    if (!service.isInitialized())
        initializeTemplates();
    refresh();
}

void SarTemplateManagementScreen::refresh()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppLocalizations &l10n = localizations();
    for (const SarTemplate &sarTemplate : SarTemplateService::instance().templates()) {
        auto *row = new ListTile(sarTemplate.getLocalizedName(&l10n), sarTemplate.description);
        auto *emoji = makeLabel(sarTemplate.emoji, TextStyle::headlineSmall, row);
        row->setLeadingWidget(emoji);
        row->setClickable(false);
        if (sarTemplate.hasValidColor())
            row->setTrailingIcon(QStringLiteral("circle"), sarTemplate.color());
        m_rows->addWidget(row);
    }
}
