#include "scheme/scheme_fallbacks.h"

#include "scheme/hct.h"
#include "scheme/tonal_palette.h"

namespace bw {

namespace {

void fill(QColor &role, const QColor &value)
{
    if (!role.isValid())
        role = value;
}

// The colour of a role's hue and chroma at another tone.
QColor atTone(const QColor &color, double tone)
{
    const Hct hct = Hct::fromColor(color);
    return Hct::from(hct.hue(), hct.chroma(), tone).toColor();
}

// Black or white, whichever reads better on the background.
QColor readableOn(const QColor &background)
{
    return contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
}

} // namespace

QColor mixColors(const QColor &a, const QColor &b, double amount)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    const auto channel = [amount](int from, int to) { return qRound(from + (to - from) * amount); };
    return QColor(channel(x.red(), y.red()), channel(x.green(), y.green()), channel(x.blue(), y.blue()));
}

ColorScheme completeScheme(ColorScheme s)
{
    const bool dark = s.dark;
    const double containerTone = dark ? 30 : 90;
    const double onContainerTone = dark ? 90 : 10;

    fill(s.primary, Hct::from(0, 0, dark ? 80 : 40).toColor());
    fill(s.onPrimary, readableOn(s.primary));
    fill(s.primaryContainer, atTone(s.primary, containerTone));
    fill(s.onPrimaryContainer, atTone(s.primaryContainer, onContainerTone));
    fill(s.inversePrimary, atTone(s.primary, dark ? 40 : 80));
    fill(s.surfaceTint, s.primary);

    fill(s.secondary, s.primary);
    fill(s.onSecondary, readableOn(s.secondary));
    fill(s.secondaryContainer, atTone(s.secondary, containerTone));
    fill(s.onSecondaryContainer, atTone(s.secondaryContainer, onContainerTone));

    fill(s.tertiary, s.secondary);
    fill(s.onTertiary, readableOn(s.tertiary));
    fill(s.tertiaryContainer, atTone(s.tertiary, containerTone));
    fill(s.onTertiaryContainer, atTone(s.tertiaryContainer, onContainerTone));

    fill(s.error, errorPalette().tone(dark ? 80 : 40));
    fill(s.onError, readableOn(s.error));
    fill(s.errorContainer, atTone(s.error, containerTone));
    fill(s.onErrorContainer, atTone(s.errorContainer, onContainerTone));

    fill(s.surface, s.background.isValid() ? s.background : (dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white)));
    fill(s.background, s.surface);
    fill(s.onSurface, s.onBackground.isValid() ? s.onBackground : readableOn(s.surface));
    fill(s.onBackground, s.onSurface);

    // Containers step from the surface towards the highest one (lighter in the dark scheme).
    fill(s.surfaceContainerHighest, atTone(s.surface, lstarOf(s.surface) + (dark ? 16 : -8)));
    fill(s.surfaceContainerLowest, dark ? mixColors(s.surface, Qt::black, 0.4) : QColor(Qt::white));
    fill(s.surfaceContainerLow, mixColors(s.surface, s.surfaceContainerHighest, 0.25));
    fill(s.surfaceContainer, mixColors(s.surface, s.surfaceContainerHighest, 0.5));
    fill(s.surfaceContainerHigh, mixColors(s.surface, s.surfaceContainerHighest, 0.75));
    fill(s.surfaceDim, dark ? s.surface : s.surfaceContainerHighest);
    fill(s.surfaceBright, dark ? mixColors(s.surfaceContainerHighest, s.onSurface, 0.08) : s.surface);
    fill(s.surfaceVariant, s.surfaceContainerHighest);
    fill(s.onSurfaceVariant, mixColors(s.onSurface, s.surface, 0.2));
    fill(s.outline, mixColors(s.onSurfaceVariant, s.surface, 0.4));
    fill(s.outlineVariant, mixColors(s.outline, s.surface, 0.6));

    fill(s.inverseSurface, s.onSurface);
    fill(s.onInverseSurface, s.surface);
    fill(s.shadow, Qt::black);
    fill(s.scrim, Qt::black);
    return s;
}

} // namespace bw
