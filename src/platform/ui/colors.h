#pragma once

#include "scheme/color_scheme.h"

#include <QColor>

#include <initializer_list>

namespace bw::ui {

// The colour scheme the kit paints with: the one the application put into bw::ThemeState, or,
// until it has set one, the Material 3 baseline scheme in the light or dark form that matches the
// application palette. Custom-painted kit widgets read it at every paint and repaint on
// ThemeState::changed().
const ColorScheme &scheme();

// The Material 3 baseline scheme (the fallback above).
const ColorScheme &baselineScheme(bool dark);

// Shades of the Material Design 2014 swatches (50, 100, ..., 900), the fixed signal colours the
// pages use beside the theme (red for errors and destructive actions, green for success, orange
// for warnings, blue for information, grey for faint text). An unknown shade gives shade 500.
namespace material {
QColor red(int shade = 500);
QColor green(int shade = 500);
QColor orange(int shade = 500);
QColor blue(int shade = 500);
QColor grey(int shade = 500);
} // namespace material

// `color` with its alpha set to `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);

// The least contrast of text with its background that the pages allow (WCAG AA, normal text).
inline constexpr double kMinTextContrast = 4.5;

// `color` made readable as text on every one of `backgrounds`: its hue and chroma are kept and its
// tone moves away from the backgrounds just as far as the contrast needs (unchanged when it is
// readable already). For text in a signal colour (green, orange, red) whose shade is free.
QColor readableText(const QColor &color, std::initializer_list<QColor> backgrounds,
                    double minimum = kMinTextContrast);

// `color` made readable as text on the scheme's surface and every one of its containers (the page,
// cards, sheets, menus and dialogs): for a signal colour (green, orange, red) in a label that may
// stand on any of them.
QColor readableOnSurfaces(const QColor &color);

// `color` made readable as text on a box filled with `color` at `opacity` over any of the scheme's
// surfaces (the tinted notice and error boxes, the outlined pills).
QColor readableOnTint(const QColor &color, double opacity);

// Black or white, whichever reads better on `fill`: the text on a badge of a fixed colour.
QColor textOn(const QColor &fill);

// The grey of secondary text on the scheme's surfaces and containers: shade 700 on light
// schemes, 400 on dark ones (the 600 of the swatch is under 4.5:1 on both).
QColor greyText();

// The error colour of the scheme as text beside inputs: on the page, cards and dialogs of every
// theme (a field theme's fixed error role is under 4.5:1 on its green panel).
QColor errorText();

} // namespace bw::ui
