#pragma once

#include <QString>

#include <array>

// The six theme choices, in the order the theme dialog offers them; the position is the member's
// index. The stored form of a member (preference "theme_mode") is its name as written here.
enum class AppThemeMode {
    light,       // blue light theme
    dark,        // blue dark theme
    sarRed,      // red field theme (alert)
    sarGreen,    // green field theme (safe)
    sarNavyBlue, // navy-blue field theme (operations)
    system,      // blue dark or light, following the platform
};

inline constexpr std::array<AppThemeMode, 6> kAppThemeModes = {
    AppThemeMode::light,    AppThemeMode::dark,        AppThemeMode::sarRed,
    AppThemeMode::sarGreen, AppThemeMode::sarNavyBlue, AppThemeMode::system,
};

// "light", "dark", "sarRed", "sarGreen", "sarNavyBlue" or "system".
QString appThemeModeName(AppThemeMode mode);
