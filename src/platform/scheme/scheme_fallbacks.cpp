/*
 * Fills the gaps of a partly specified colour scheme. completeScheme works through the roles in a
 * fixed order, and a derivation reads roles completed above it, so moving a line up can make it
 * read an invalid colour. Accents and containers are derived in HCT by changing the tone, while
 * most surface steps and the outlines are plain channel mixes.
 */
#include "scheme/scheme_fallbacks.h"

#include "scheme/hct.h"
#include "scheme/tonal_palette.h"

namespace bw {

namespace {

// The role's derivation runs only when the role is missing: most of them solve a colour model,
// and a field theme gives most roles itself.
template <class Derive>
void fill(QColor &role, Derive derive)
{
    if (!role.isValid())
        role = derive();
}

// The colour of a role's hue and chroma at another tone.
QColor atTone(const QColor &color, double tone)
{
    // The chroma read here may already have been reduced to fit sRGB, and a second call starts
    // from that lower value. The result is opaque.
    const Hct hct = Hct::fromColor(color);
    return Hct::from(hct.hue(), hct.chroma(), tone).toColor();
}

// Black or white, whichever reads better on the background.
QColor readableOn(const QColor &background)
{
    // Contrast is (Y + 5) / 5 with black and 105 / (Y + 5) with white. They are equal near Y 17.9,
    // at about 4.58, so the better one stays above 4.5. A tie goes to black.
    return contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
}

} // namespace

QColor mixColors(const QColor &a, const QColor &b, double amount)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    // Mixes the encoded sRGB values, not linear light: 0 to 255 at 0.25 gives 64. The amount must
    // lie between 0 and 1 to keep the channels in range.
    const auto channel = [amount](int from, int to) { return qRound(from + (to - from) * amount); };
    return QColor(channel(x.red(), y.red()), channel(x.green(), y.green()), channel(x.blue(), y.blue()));
}

ColorScheme completeScheme(ColorScheme s)
{
    const bool dark = s.dark;
    const double containerTone = dark ? 30 : 90;
    const double onContainerTone = dark ? 90 : 10;

    // Chroma 0 makes this a neutral grey. It comes first because the other accents fall back on
    // it.
    fill(s.primary, [&] { return Hct::from(0, 0, dark ? 80 : 40).toColor(); });
    fill(s.onPrimary, [&] { return readableOn(s.primary); });
    fill(s.primaryContainer, [&] { return atTone(s.primary, containerTone); });
    fill(s.onPrimaryContainer, [&] { return atTone(s.primaryContainer, onContainerTone); });
    fill(s.inversePrimary, [&] { return atTone(s.primary, dark ? 40 : 80); });
    fill(s.surfaceTint, [&] { return s.primary; });

    // The accents form a chain: secondary falls back on primary, and tertiary on secondary, so a
    // given secondary also colours a missing tertiary.
    fill(s.secondary, [&] { return s.primary; });
    fill(s.onSecondary, [&] { return readableOn(s.secondary); });
    fill(s.secondaryContainer, [&] { return atTone(s.secondary, containerTone); });
    fill(s.onSecondaryContainer, [&] { return atTone(s.secondaryContainer, onContainerTone); });

    fill(s.tertiary, [&] { return s.secondary; });
    fill(s.onTertiary, [&] { return readableOn(s.tertiary); });
    fill(s.tertiaryContainer, [&] { return atTone(s.tertiary, containerTone); });
    fill(s.onTertiaryContainer, [&] { return atTone(s.tertiaryContainer, onContainerTone); });

    fill(s.error, [&] { return errorPalette().tone(dark ? 80 : 40); });
    fill(s.onError, [&] { return readableOn(s.error); });
    fill(s.errorContainer, [&] { return atTone(s.error, containerTone); });
    fill(s.onErrorContainer, [&] { return atTone(s.errorContainer, onContainerTone); });

    // Surface and background stand in for each other. Surface looks for a given background first,
    // and background can then copy a surface that is valid by now. The two text roles below follow
    // the same pattern.
    fill(s.surface, [&] {
        return s.background.isValid() ? s.background : (dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
    });
    fill(s.background, [&] { return s.surface; });
    fill(s.onSurface, [&] { return s.onBackground.isValid() ? s.onBackground : readableOn(s.surface); });
    fill(s.onBackground, [&] { return s.onSurface; });

    // Containers step from the surface towards the highest one (lighter in the dark scheme).
    fill(s.surfaceContainerHighest, [&] { return atTone(s.surface, lstarOf(s.surface) + (dark ? 16 : -8)); });
    // The highest container has to exist before the steps below, which mix a quarter, half and
    // three quarters of the way to it. In a dark scheme a surface of 0x121212 has tone 5.5, so the
    // highest gets about 21.5.
    fill(s.surfaceContainerLowest, [&] { return dark ? mixColors(s.surface, Qt::black, 0.4) : QColor(Qt::white); });
    fill(s.surfaceContainerLow, [&] { return mixColors(s.surface, s.surfaceContainerHighest, 0.25); });
    fill(s.surfaceContainer, [&] { return mixColors(s.surface, s.surfaceContainerHighest, 0.5); });
    fill(s.surfaceContainerHigh, [&] { return mixColors(s.surface, s.surfaceContainerHighest, 0.75); });
    fill(s.surfaceDim, [&] { return dark ? s.surface : s.surfaceContainerHighest; });
    fill(s.surfaceBright, [&] { return dark ? mixColors(s.surfaceContainerHighest, s.onSurface, 0.08) : s.surface; });
    fill(s.surfaceVariant, [&] { return s.surfaceContainerHighest; });
    // Each of these three builds on the one before. When all are missing, the text colour's share
    // falls from 0.8 to 0.48 to 0.19, the rest being surface.
    fill(s.onSurfaceVariant, [&] { return mixColors(s.onSurface, s.surface, 0.2); });
    fill(s.outline, [&] { return mixColors(s.onSurfaceVariant, s.surface, 0.4); });
    fill(s.outlineVariant, [&] { return mixColors(s.outline, s.surface, 0.6); });

    fill(s.inverseSurface, [&] { return s.onSurface; });
    fill(s.onInverseSurface, [&] { return s.surface; });
    fill(s.shadow, [&] { return Qt::black; });
    fill(s.scrim, [&] { return Qt::black; });
    return s;
}

} // namespace bw
