#pragma once

#include "theme/theme_data.h"

class QWidget;

// How long the switch from one theme to the next fades.
inline constexpr int kThemeAnimationMs = 200;

// Makes the theme the running application's: the Fusion style (the one that follows a palette
// everywhere), the theme's palette, its style sheet with indicator images drawn for it, a 14-px
// application font and bw::ThemeState, whose changed() tells custom-painted widgets to repaint.
// When a shown window is given, its old look is laid over it and faded out over
// kThemeAnimationMs, so the switch is a cross-fade rather than a flash.
void applyTheme(const ThemeData &theme, QWidget *fadeWindow = nullptr);
