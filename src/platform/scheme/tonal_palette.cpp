/*
 * Turns a seed's hue into palettes of fixed chroma, each tone being solved through Hct::from when
 * asked for.
 */
#include "scheme/tonal_palette.h"

#include "scheme/hct.h"

#include <cmath>

namespace bw {

QColor TonalPalette::tone(double tone) const { return Hct::from(m_hue, m_chroma, tone).toColor(); }

TonalPalette errorPalette() { return TonalPalette(25.0, 84.0); }

TonalSpotPalettes TonalSpotPalettes::fromSeed(const QColor &seed)
{
    // The seed's own chroma and tone are dropped. The tertiary hue wraps round the circle: 330
    // becomes 30.
    const double hue = Hct::fromColor(seed).hue();
    return TonalSpotPalettes{
        .primary = TonalPalette(hue, 36.0),
        .secondary = TonalPalette(hue, 16.0),
        .tertiary = TonalPalette(std::fmod(hue + 60.0, 360.0), 24.0),
        .neutral = TonalPalette(hue, 6.0),
        .neutralVariant = TonalPalette(hue, 8.0),
        .error = errorPalette(),
    };
}

} // namespace bw
