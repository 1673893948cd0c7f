#include "screens/messages_tab.h"

#include "l10n/localization_scope.h"
#include "widgets/placeholder_content.h"

#include <QVBoxLayout>

MessagesTab::MessagesTab(std::function<void()> onNavigateToMap, QWidget *parent)
    : QWidget(parent), onNavigateToMap(std::move(onNavigateToMap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        buildPlaceholderContent(QStringLiteral("message"), LocalizationScope::catalogueOf(this).messages(), this));
}
