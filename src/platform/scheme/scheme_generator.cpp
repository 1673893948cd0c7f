/*
 * Builds a scheme by looking up fixed tones in the palettes derived from the seed. The seed
 * affects only the palettes, and the dark flag only which number of each pair is used.
 */
#include "scheme/scheme_generator.h"

#include "scheme/tonal_palette.h"

namespace bw {

ColorScheme schemeFromSeed(const QColor &seed, bool dark)
{
    const TonalSpotPalettes p = TonalSpotPalettes::fromSeed(seed);
    // Tone of a role: the first number in the light scheme, the second in the dark one.
    const auto t = [dark](const TonalPalette &palette, double light, double darkTone) {
        // Each call runs the HCT solve for that tone, so a scheme costs dozens of them.
        return palette.tone(dark ? darkTone : light);
    };
    ColorScheme s;
    s.dark = dark;
    s.primary = t(p.primary, 40, 80);
    // Tones 40 and 100 have luminances of 11.3 and 100, a contrast of 105 / 16.3, or about 6.5.
    // Moving either tone changes that margin.
    s.onPrimary = t(p.primary, 100, 20);
    s.primaryContainer = t(p.primary, 90, 30);
    s.onPrimaryContainer = t(p.primary, 10, 90);
    s.inversePrimary = t(p.primary, 80, 40);
    s.surfaceTint = s.primary;

    s.secondary = t(p.secondary, 40, 80);
    s.onSecondary = t(p.secondary, 100, 20);
    s.secondaryContainer = t(p.secondary, 90, 30);
    s.onSecondaryContainer = t(p.secondary, 10, 90);

    s.tertiary = t(p.tertiary, 40, 80);
    s.onTertiary = t(p.tertiary, 100, 20);
    s.tertiaryContainer = t(p.tertiary, 90, 30);
    s.onTertiaryContainer = t(p.tertiary, 10, 90);

    s.error = t(p.error, 40, 80);
    s.onError = t(p.error, 100, 20);
    s.errorContainer = t(p.error, 90, 30);
    s.onErrorContainer = t(p.error, 10, 90);

    s.background = t(p.neutral, 98, 6);
    s.onBackground = t(p.neutral, 10, 90);
    s.surface = t(p.neutral, 98, 6);
    s.onSurface = t(p.neutral, 10, 90);
    s.surfaceDim = t(p.neutral, 87, 6);
    s.surfaceBright = t(p.neutral, 98, 24);
    // From low to highest the containers move away from the surface tone, darker in light and
    // lighter in dark. The lowest goes the other way.
    s.surfaceContainerLowest = t(p.neutral, 100, 4);
    s.surfaceContainerLow = t(p.neutral, 96, 10);
    s.surfaceContainer = t(p.neutral, 94, 12);
    s.surfaceContainerHigh = t(p.neutral, 92, 17);
    s.surfaceContainerHighest = t(p.neutral, 90, 22);
    s.inverseSurface = t(p.neutral, 20, 90);
    s.onInverseSurface = t(p.neutral, 95, 20);

    s.surfaceVariant = t(p.neutralVariant, 90, 30);
    s.onSurfaceVariant = t(p.neutralVariant, 30, 80);
    s.outline = t(p.neutralVariant, 50, 60);
    s.outlineVariant = t(p.neutralVariant, 80, 30);

    // Tone 0 is black whatever the palette's hue and chroma.
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    return s;
}

} // namespace bw
