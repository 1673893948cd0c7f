#pragma once

#include "scheme/color_scheme.h"

namespace bw {

// A scheme with some roles given and the others left invalid (QColor()) gets every missing role
// derived from the given ones: containers and inverse colours from their accent's hue at the
// tones a generated scheme would use, surface containers stepped between the surface and the
// highest container, text ("on") roles that stay readable, outlines from the text colour. Roles
// already given are kept as they are.
ColorScheme completeScheme(ColorScheme scheme);

// a mixed with b: amount 0 gives a, 1 gives b (opaque result).
QColor mixColors(const QColor &a, const QColor &b, double amount);

} // namespace bw
