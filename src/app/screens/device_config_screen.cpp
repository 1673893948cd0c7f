#include "screens/device_config_screen.h"

#include "l10n/localization_scope.h"
#include "widgets/placeholder_content.h"

DeviceConfigScreen::DeviceConfigScreen(QWidget *parent) : QWidget(parent)
{
    buildPlaceholderPage(this, QStringLiteral("settings"), LocalizationScope::catalogueOf(this).settings());
}
