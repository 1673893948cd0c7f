#pragma once

#include "theme/theme_data.h"

#include <QString>

// Style sheets cannot draw check marks, switch knobs or arrows, so a theme's indicators are small
// images drawn in its colours. They live in a folder of their own per set of colours, at 1x and
// 2x ("name@2x.png") for high-density screens.
enum class StyleImage {
    checkOff,
    checkOn,
    checkMixed,
    checkOffDisabled,
    checkOnDisabled,
    radioOff,
    radioOn,
    radioOffDisabled,
    radioOnDisabled,
    switchOff,
    switchOn,
    switchOffDisabled,
    switchOnDisabled,
    arrowDown,
    arrowUp,
    arrowDownDisabled,
    arrowUpDisabled,
};

// The file of an image in a folder ("check_on.png").
QString styleImagePath(const QString &folder, StyleImage image);

// The version of the drawing below: raise it whenever an image is drawn differently, so that
// caches of older starts are not taken for the new images.
inline constexpr int kStyleImageDrawingVersion = 1;

// The name of the folder for this theme's images: the same colours (and drawing version) give the
// same name.
QString styleImageFolderName(const ThemeData &theme);

// Draws every image of the theme into the folder (created when missing). False when a file
// cannot be written; the style sheet then shows the toolkit's bare indicator frames.
bool writeStyleImages(const ThemeData &theme, const QString &folder);

// The folder below `cacheRoot` holding the theme's images, written there on first use and found
// again by later starts without drawing anything. Its name is styleImageFolderName, so changed
// colours or a new drawing version get a folder of their own. Empty when the images cannot be
// written there.
QString cachedStyleImageFolder(const ThemeData &theme, const QString &cacheRoot);
