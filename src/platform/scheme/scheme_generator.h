#pragma once

#include "scheme/color_scheme.h"

#include <QColor>

namespace bw {

// The Material Design 3 "tonal spot" colour scheme of a seed colour: every role is one tone of one
// of the seed's tonal palettes, light and dark schemes using mirrored tones. Each role and its
// "on" role lie far enough apart in tone to pass a 4.5:1 contrast ratio.
ColorScheme schemeFromSeed(const QColor &seed, bool dark);

} // namespace bw
