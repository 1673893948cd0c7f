#pragma once

#include "theme/theme_data.h"

#include <QPalette>

// The palette of a theme. Widgets the style sheet does not cover (plain labels, item views,
// top-level windows) take their colours from it.
QPalette themePalette(const ThemeData &theme);
