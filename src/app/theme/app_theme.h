#pragma once

#include "theme/app_theme_mode.h"
#include "theme/theme_data.h"

// The five themes and the choice of one for a theme mode. Holds static operations only.
class AppTheme {
public:
    AppTheme() = delete;

    // The theme for a choice: system follows the platform brightness between the blue themes; the
    // field themes ignore it.
    static ThemeData getTheme(AppThemeMode mode, Brightness platformBrightness);

    // The member whose name equals the text exactly (case and blanks count); otherwise system.
    static AppThemeMode themeFromString(const QString &text);

    static ThemeData lightTheme();
    static ThemeData darkTheme();
    static ThemeData sarRedTheme();
    static ThemeData sarGreenTheme();
    static ThemeData sarNavyBlueTheme();
};
