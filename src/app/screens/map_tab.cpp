#include "screens/map_tab.h"

#include "l10n/localization_scope.h"
#include "widgets/placeholder_content.h"

#include <QVBoxLayout>

MapTab::MapTab(std::function<void(bool)> onFullscreenChanged, std::function<void()> onNavigateToMessages,
               QWidget *parent)
    : QWidget(parent), onFullscreenChanged(std::move(onFullscreenChanged)),
      onNavigateToMessages(std::move(onNavigateToMessages))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildPlaceholderContent(QStringLiteral("map"), LocalizationScope::catalogueOf(this).map(), this));
}
