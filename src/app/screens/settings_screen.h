#pragma once

#include "models/app_locale.h"
#include "theme/app_theme_mode.h"

#include <QWidget>

#include <functional>
#include <optional>

// The settings page, pushed as a full page by the home screen's menu. A theme or language choice
// calls the root's handler, which rebuilds the whole shell (this page included) on a later turn.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(std::function<void(AppThemeMode)> onThemeChanged,
                   std::function<void(std::optional<AppLocale>)> onLocaleChanged, AppThemeMode currentTheme,
                   std::optional<AppLocale> currentLocale, QWidget *parent = nullptr);

    const std::function<void(AppThemeMode)> onThemeChanged;
    const std::function<void(std::optional<AppLocale>)> onLocaleChanged;
    const AppThemeMode currentTheme;
    const std::optional<AppLocale> currentLocale;
};
