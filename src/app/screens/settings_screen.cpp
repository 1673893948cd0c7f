#include "screens/settings_screen.h"

#include "l10n/localization_scope.h"
#include "widgets/placeholder_content.h"

SettingsScreen::SettingsScreen(std::function<void(AppThemeMode)> onThemeChanged,
                               std::function<void(std::optional<AppLocale>)> onLocaleChanged, AppThemeMode currentTheme,
                               std::optional<AppLocale> currentLocale, QWidget *parent)
    : QWidget(parent), onThemeChanged(std::move(onThemeChanged)), onLocaleChanged(std::move(onLocaleChanged)),
      currentTheme(currentTheme), currentLocale(std::move(currentLocale))
{
    buildPlaceholderPage(this, QStringLiteral("settings"), LocalizationScope::catalogueOf(this).settings());
}
