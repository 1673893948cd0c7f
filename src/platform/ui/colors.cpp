/*
 * Supplies the colours that widgets paint with and adjusts colours until text in them is readable.
 * scheme() is the entry point: it returns the theme's scheme, or a built-in baseline when none is
 * set. The text helpers pass the scheme's surfaces to readableText(), which shifts only the tone
 * of a colour until its contrast suffices on all of them. Because the helpers read scheme() on
 * each call, a result kept by a caller does not follow a later theme change.
 */
#include "ui/colors.h"

#include "scheme/hct.h"
#include "scheme/scheme_fallbacks.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>

namespace bw::ui {

namespace {

// The hex values carry no alpha byte; QColor::fromRgb() ignores alpha and makes each colour
// opaque.
ColorScheme makeBaselineLight()
{
    ColorScheme s;
    s.dark = false;
    s.primary = QColor::fromRgb(0x6750A4);
    s.onPrimary = QColor::fromRgb(0xFFFFFF);
    s.primaryContainer = QColor::fromRgb(0xEADDFF);
    s.onPrimaryContainer = QColor::fromRgb(0x21005D);
    s.secondary = QColor::fromRgb(0x625B71);
    s.onSecondary = QColor::fromRgb(0xFFFFFF);
    s.secondaryContainer = QColor::fromRgb(0xE8DEF8);
    s.onSecondaryContainer = QColor::fromRgb(0x1D192B);
    s.tertiary = QColor::fromRgb(0x7D5260);
    s.onTertiary = QColor::fromRgb(0xFFFFFF);
    s.tertiaryContainer = QColor::fromRgb(0xFFD8E4);
    s.onTertiaryContainer = QColor::fromRgb(0x31111D);
    s.error = QColor::fromRgb(0xB3261E);
    s.onError = QColor::fromRgb(0xFFFFFF);
    s.errorContainer = QColor::fromRgb(0xF9DEDC);
    s.onErrorContainer = QColor::fromRgb(0x410E0B);
    s.background = QColor::fromRgb(0xFEF7FF);
    s.onBackground = QColor::fromRgb(0x1D1B20);
    s.surface = QColor::fromRgb(0xFEF7FF);
    s.onSurface = QColor::fromRgb(0x1D1B20);
    s.surfaceVariant = QColor::fromRgb(0xE7E0EC);
    s.onSurfaceVariant = QColor::fromRgb(0x49454F);
    s.surfaceDim = QColor::fromRgb(0xDED8E1);
    s.surfaceBright = QColor::fromRgb(0xFEF7FF);
    s.surfaceContainerLowest = QColor::fromRgb(0xFFFFFF);
    s.surfaceContainerLow = QColor::fromRgb(0xF7F2FA);
    s.surfaceContainer = QColor::fromRgb(0xF3EDF7);
    s.surfaceContainerHigh = QColor::fromRgb(0xECE6F0);
    s.surfaceContainerHighest = QColor::fromRgb(0xE6E0E9);
    s.outline = QColor::fromRgb(0x79747E);
    s.outlineVariant = QColor::fromRgb(0xCAC4D0);
    s.shadow = QColor::fromRgb(0x000000);
    s.scrim = QColor::fromRgb(0x000000);
    s.inverseSurface = QColor::fromRgb(0x322F35);
    s.onInverseSurface = QColor::fromRgb(0xF5EFF7);
    s.inversePrimary = QColor::fromRgb(0xD0BCFF);
    // Copied from primary, so it has to come after that assignment.
    s.surfaceTint = s.primary;
    return s;
}

ColorScheme makeBaselineDark()
{
    ColorScheme s;
    s.dark = true;
    s.primary = QColor::fromRgb(0xD0BCFF);
    s.onPrimary = QColor::fromRgb(0x381E72);
    s.primaryContainer = QColor::fromRgb(0x4F378B);
    s.onPrimaryContainer = QColor::fromRgb(0xEADDFF);
    s.secondary = QColor::fromRgb(0xCCC2DC);
    s.onSecondary = QColor::fromRgb(0x332D41);
    s.secondaryContainer = QColor::fromRgb(0x4A4458);
    s.onSecondaryContainer = QColor::fromRgb(0xE8DEF8);
    s.tertiary = QColor::fromRgb(0xEFB8C8);
    s.onTertiary = QColor::fromRgb(0x492532);
    s.tertiaryContainer = QColor::fromRgb(0x633B48);
    s.onTertiaryContainer = QColor::fromRgb(0xFFD8E4);
    s.error = QColor::fromRgb(0xF2B8B5);
    s.onError = QColor::fromRgb(0x601410);
    s.errorContainer = QColor::fromRgb(0x8C1D18);
    s.onErrorContainer = QColor::fromRgb(0xF9DEDC);
    s.background = QColor::fromRgb(0x141218);
    s.onBackground = QColor::fromRgb(0xE6E0E9);
    s.surface = QColor::fromRgb(0x141218);
    s.onSurface = QColor::fromRgb(0xE6E0E9);
    s.surfaceVariant = QColor::fromRgb(0x49454F);
    s.onSurfaceVariant = QColor::fromRgb(0xCAC4D0);
    s.surfaceDim = QColor::fromRgb(0x141218);
    s.surfaceBright = QColor::fromRgb(0x3B383E);
    s.surfaceContainerLowest = QColor::fromRgb(0x0F0D13);
    s.surfaceContainerLow = QColor::fromRgb(0x1D1B20);
    s.surfaceContainer = QColor::fromRgb(0x211F26);
    s.surfaceContainerHigh = QColor::fromRgb(0x2B2930);
    s.surfaceContainerHighest = QColor::fromRgb(0x36343B);
    s.outline = QColor::fromRgb(0x938F99);
    s.outlineVariant = QColor::fromRgb(0x49454F);
    s.shadow = QColor::fromRgb(0x000000);
    s.scrim = QColor::fromRgb(0x000000);
    s.inverseSurface = QColor::fromRgb(0xE6E0E9);
    s.onInverseSurface = QColor::fromRgb(0x322F35);
    s.inversePrimary = QColor::fromRgb(0x6750A4);
    s.surfaceTint = s.primary;
    return s;
}

using Swatch = std::array<QRgb, 10>;

// Maps 50 to entry 0 and 100 to 900 to entries 1 to 9, so 400 reads entry 4. A shade not in the
// palette, such as 450, falls back to entry 5, the 500 shade.
QColor shadeOf(const Swatch &swatch, int shade)
{
    int index = 5;
    if (shade == 50)
        index = 0;
    else if (shade >= 100 && shade <= 900 && shade % 100 == 0)
        index = shade / 100;
    return QColor(swatch[static_cast<std::size_t>(index)]);
}

// Entries run from shade 50 to shade 900, light to dark; shadeOf() relies on this order.
constexpr Swatch kRed{0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C};
constexpr Swatch kGreen{0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20};
constexpr Swatch kOrange{0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100};
constexpr Swatch kBlue{0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1};
constexpr Swatch kGrey{0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121};

} // namespace

// Both schemes are built on the first call and live until the program ends, so the returned
// reference stays valid.
const ColorScheme &baselineScheme(bool dark)
{
    static const ColorScheme light = makeBaselineLight();
    static const ColorScheme darkScheme = makeBaselineDark();
    return dark ? darkScheme : light;
}

const ColorScheme &scheme()
{
    const ColorScheme &set = ThemeState::instance().scheme();
    // A valid primary is the sign that a scheme has been set; a default-constructed QColor is
    // invalid.
    if (set.primary.isValid())
        return set;
    // Without a theme the window colour decides: a lightness below 128, the lower half of 0 to
    // 255, selects the dark baseline.
    return baselineScheme(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
}

namespace material {
QColor red(int shade) { return shadeOf(kRed, shade); }
QColor green(int shade) { return shadeOf(kGreen, shade); }
QColor orange(int shade) { return shadeOf(kOrange, shade); }
QColor blue(int shade) { return shadeOf(kBlue, shade); }
QColor grey(int shade) { return shadeOf(kGrey, shade); }
} // namespace material

// Replaces the alpha instead of scaling it: a half-transparent colour given 0.12 ends up at 0.12,
// not 0.06. Opacities outside 0..1 are clamped.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Returns the colour unchanged when it already reaches the minimum contrast on every background,
// or when there are none. Otherwise it walks the tone in one direction, keeping the requested hue
// and chroma, and stops at the first shade that passes.
QColor readableText(const QColor &color, std::initializer_list<QColor> backgrounds, double minimum)
{
    const auto worst = [&backgrounds](const QColor &text) {
        // 21 is the highest ratio in the WCAG contrast formula, black against white, so any real
        // background can only lower it.
        double least = 21;
        for (const QColor &background : backgrounds)
            least = std::min(least, contrastRatio(text, background));
        return least;
    };
    if (backgrounds.size() == 0 || worst(color) >= minimum)
        return color;
    // Darker text on light backgrounds, lighter on dark ones; tone steps of one L* unit find the
    // nearest readable shade.
    double lightest = 0;
    for (const QColor &background : backgrounds)
        lightest = std::max(lightest, lstarOf(background));
    // One direction serves all backgrounds, and the lightest of them chooses it: with L* values of
    // 30 and 90 the text is darkened.
    const bool darken = lightest >= 50;
    const Hct hct = Hct::fromColor(color);
    QColor best = color;
    // The first pass retries the starting tone. If no tone passes before the range ends, the last
    // one tried is returned, near black or near white, even though it misses the minimum.
    for (double tone = hct.tone(); tone >= 0 && tone <= 100; tone += darken ? -1 : 1) {
        best = Hct::from(hct.hue(), hct.chroma(), tone).toColor();
        if (worst(best) >= minimum)
            break;
    }
    // The shade was rebuilt from hue, chroma and tone alone, so the caller's alpha has to be put
    // back.
    best.setAlpha(color.alpha());
    return best;
}

QColor greyText() { return material::grey(scheme().dark ? 400 : 700); }

// Tests against six surface levels at once, so the result does not depend on which of them the
// text lands on.
QColor readableOnSurfaces(const QColor &color)
{
    const ColorScheme &s = scheme();
    return readableText(color, {s.surface, s.surfaceContainerLowest, s.surfaceContainerLow, s.surfaceContainer,
                                s.surfaceContainerHigh, s.surfaceContainerHighest});
}

// For text on a wash of its own colour. The backgrounds are mixed from the colour as passed in, so
// the tint should be drawn with that colour and not with the adjusted result.
QColor readableOnTint(const QColor &color, double opacity)
{
    const ColorScheme &s = scheme();
    const auto tint = [&color, opacity](const QColor &surface) { return mixColors(surface, color, opacity); };
    // A little over the minimum: the drawn tint rounds to whole channel values.
    return readableText(color,
                        {tint(s.surface), tint(s.surfaceContainerLowest), tint(s.surfaceContainerLow),
                         tint(s.surfaceContainer), tint(s.surfaceContainerHigh), tint(s.surfaceContainerHighest)},
                        kMinTextContrast + 0.1);
}

// Picks whichever of black and white contrasts more with the fill; a tie goes to white.
QColor textOn(const QColor &fill)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return contrastRatio(white, fill) >= contrastRatio(black, fill) ? white : black;
}

QColor errorText() { return readableOnSurfaces(scheme().error); }

} // namespace bw::ui
