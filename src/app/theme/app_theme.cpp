/*
 * Builds the colour scheme and component styles for each theme mode and converts modes to and from
 * their names. The two blue themes fill their scheme from fixed tables, while the three field
 * themes set a few roles and let bw::completeScheme() work out the rest. getTheme() picks the
 * builder for a mode, and each finished theme stays in a function-local static from which callers
 * get copies.
 */
#include "theme/app_theme.h"

#include "scheme/scheme_fallbacks.h"

#include <array>

namespace {

// The schemes that bw::schemeFromSeed makes of the standard material blue (#2196F3), written out:
// solving their 36 tones took most of a millisecond of every start. A theme test compares them with
// what the generator makes.
using SchemeColors = std::array<QRgb, 37>;
// The position of a value decides its role: the order is that of `roles` in schemeOf(). The first
// entry is primary and the last surfaceTint, which here repeats it (0x36618E).
constexpr SchemeColors kBlueLight = {
    0x36618E, 0xFFFFFF, 0xD1E4FF, 0x001D36, 0x535F70, 0xFFFFFF, 0xD7E3F7, 0x101C2B, 0x6B5778,
    0xFFFFFF, 0xF2DAFF, 0x251431, 0xBA1A1A, 0xFFFFFF, 0xFFDAD6, 0x410002, 0xF8F9FF, 0x191C20,
    0xF8F9FF, 0x191C20, 0xDFE2EB, 0x43474E, 0xD8DAE0, 0xF8F9FF, 0xFFFFFF, 0xF2F3FA, 0xECEEF4,
    0xE6E8EE, 0xE1E2E8, 0x73777F, 0xC3C7CF, 0x000000, 0x000000, 0x2E3135, 0xEFF0F7, 0xA0CAFD,
    0x36618E
};
// Same order as the light table. The inversePrimary entry, second from the end, is the light
// table's primary, and the other way round.
constexpr SchemeColors kBlueDark = {
    0xA0CAFD, 0x003258, 0x194975, 0xD1E4FF, 0xBBC7DB, 0x253140, 0x3B4858, 0xD7E3F7, 0xD6BEE4,
    0x3B2948, 0x523F5F, 0xF2DAFF, 0xFFB4AB, 0x690004, 0x93000A, 0xFFDAD6, 0x101418, 0xE1E2E8,
    0x101418, 0xE1E2E8, 0x43474E, 0xC3C7CF, 0x101418, 0x36393E, 0x0B0E13, 0x191C20, 0x1D2024,
    0x272A2F, 0x32353A, 0x8D9199, 0x43474E, 0x000000, 0x000000, 0xE1E2E8, 0x2E3135, 0x36618E,
    0xA0CAFD
};

// Spreads a table over the named members of a scheme, one entry per role.
bw::ColorScheme schemeOf(const SchemeColors &c, bool dark)
{
    bw::ColorScheme s;
    s.dark = dark;
    // Pointers to the members of the local `s`, in table order. Moving a line here without moving
    // the values in both tables gives roles the wrong colours.
    QColor *const roles[] = {
        &s.primary, &s.onPrimary, &s.primaryContainer, &s.onPrimaryContainer,
        &s.secondary, &s.onSecondary, &s.secondaryContainer, &s.onSecondaryContainer,
        &s.tertiary, &s.onTertiary, &s.tertiaryContainer, &s.onTertiaryContainer,
        &s.error, &s.onError, &s.errorContainer, &s.onErrorContainer,
        &s.background, &s.onBackground, &s.surface, &s.onSurface, &s.surfaceVariant, &s.onSurfaceVariant,
        &s.surfaceDim, &s.surfaceBright, &s.surfaceContainerLowest, &s.surfaceContainerLow, &s.surfaceContainer,
        &s.surfaceContainerHigh, &s.surfaceContainerHighest,
        &s.outline, &s.outlineVariant, &s.shadow, &s.scrim, &s.inverseSurface, &s.onInverseSurface, &s.inversePrimary,
        &s.surfaceTint,
    };
    // Catches a role added or dropped on one side only; two swapped roles still compile.
    static_assert(std::size(roles) == std::tuple_size_v<SchemeColors>);
    // The table values have no alpha byte. QColor's QRgb constructor ignores alpha, so each colour
    // comes out opaque.
    for (std::size_t i = 0; i < c.size(); ++i)
        *roles[i] = QColor(c[i]);
    return s;
}

// The blue themes keep the component defaults of the generated scheme.
ThemeData blueTheme(bool dark)
{
    // In the dark theme, for example, the page and the app bar take surface 0x101418 and cards
    // take surfaceContainerLow 0x191C20, which sets them off without a border.
    const bw::ColorScheme s = schemeOf(dark ? kBlueDark : kBlueLight, dark);
    return ThemeData{
        .colorScheme = s,
        .pageBackground = s.surface,
        .appBar = {.background = s.surface, .foreground = s.onSurface, .elevation = 0, .centerTitle = true},
        .card = {.color = s.surfaceContainerLow, .elevation = 2, .radius = 12, .border = std::nullopt},
        .input = {.filled = true, .fill = s.surfaceContainerHighest, .radius = 12, .line = std::nullopt},
        .raisedButton = {.background = s.surfaceContainerLow, .foreground = s.primary},
    };
}

// The roles a field theme sets; the others are derived from them.
struct FieldColors {
    // Values are 0xRRGGBB. Roles that do not vary between field themes, such as the error colour
    // and the black text on accents, are set in fieldTheme().
    QRgb primary, primaryContainer, onPrimaryContainer;
    QRgb secondary, secondaryContainer, onSecondaryContainer;
    QRgb tertiary;
    QRgb surface, onSurface, surfaceContainerHighest, onSurfaceVariant;
};

// Turns the eleven colours of a field theme into a dark scheme and uses two of its roles, primary
// and surfaceContainerHighest, for the accents and panels of the components.
ThemeData fieldTheme(const FieldColors &c)
{
    bw::ColorScheme s;
    s.dark = true;
    s.primary = QColor(c.primary);
    s.onPrimary = QColor(Qt::black);
    s.primaryContainer = QColor(c.primaryContainer);
    s.onPrimaryContainer = QColor(c.onPrimaryContainer);
    s.secondary = QColor(c.secondary);
    s.onSecondary = QColor(Qt::black);
    s.secondaryContainer = QColor(c.secondaryContainer);
    s.onSecondaryContainer = QColor(c.onSecondaryContainer);
    s.tertiary = QColor(c.tertiary);
    s.onTertiary = QColor(Qt::black);
    s.error = QColor(0xCF, 0x66, 0x79);
    s.onError = QColor(Qt::black);
    s.surface = QColor(c.surface);
    s.onSurface = QColor(c.onSurface);
    s.surfaceContainerHighest = QColor(c.surfaceContainerHighest);
    s.onSurfaceVariant = QColor(c.onSurfaceVariant);
    // Outlines share the primary colour, matching the card borders and input lines below.
    s.outline = QColor(c.primary);
    s.background = QColor(0x12, 0x12, 0x12);
    s.onBackground = QColor(Qt::white);
    // Has to follow the assignments above, since it works from the scheme it is given. The
    // components below read the completed scheme, not `c`.
    s = bw::completeScheme(s);

    const QColor primary = s.primary;
    const QColor panel = s.surfaceContainerHighest;
    return ThemeData{
        .colorScheme = s,
        // The field themes paint pages in their tinted surface, not the neutral background.
        .pageBackground = s.surface,
        .appBar = {.background = panel, .foreground = s.onSurface, .elevation = 0, .centerTitle = true},
        .card = {.color = panel, .elevation = 2, .radius = 12, .border = primary, .borderWidth = 1},
        .input = {.filled = true, .fill = panel, .radius = 12, .line = primary, .lineWidth = 1},
        .raisedButton = {.background = primary, .foreground = QColor(Qt::black)},
    };
}

} // namespace

// These texts are also what themeFromString() compares with, so after a change here a name kept
// elsewhere in the old spelling would read as system.
QString appThemeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::sarRed:
        return QStringLiteral("sarRed");
    case AppThemeMode::sarGreen:
        return QStringLiteral("sarGreen");
    case AppThemeMode::sarNavyBlue:
        return QStringLiteral("sarNavyBlue");
    case AppThemeMode::system:
        break;
    }
    // Reached for system and for a value outside the enumerators, so the function returns a name
    // in every case.
    return QStringLiteral("system");
}

ThemeData AppTheme::getTheme(AppThemeMode mode, Brightness platformBrightness)
{
    switch (mode) {
    case AppThemeMode::light:
        return lightTheme();
    case AppThemeMode::dark:
        return darkTheme();
    case AppThemeMode::sarRed:
        return sarRedTheme();
    case AppThemeMode::sarGreen:
        return sarGreenTheme();
    case AppThemeMode::sarNavyBlue:
        return sarNavyBlueTheme();
    case AppThemeMode::system:
        break;
    }
    // The platform's brightness counts only here; an explicit mode has already returned its theme.
    return platformBrightness == Brightness::dark ? darkTheme() : lightTheme();
}

AppThemeMode AppTheme::themeFromString(const QString &text)
{
    // Compares the text with the name of each listed mode, so a mode missing from kAppThemeModes
    // could not be read back. The match is exact: "sarRed" is found, while "SarRed" or an empty
    // text falls through to system.
    for (AppThemeMode mode : kAppThemeModes) {
        if (appThemeModeName(mode) == text)
            return mode;
    }
    return AppThemeMode::system;
}

// The tonal algorithm costs milliseconds, and a start asks for a theme more than once: each
// theme is built once and every caller gets a copy of its own.
ThemeData AppTheme::lightTheme()
{
    // The initialiser runs on the first call only, and C++ makes other threads wait for it.
    // Callers may change their copy without affecting the stored theme.
    static const ThemeData theme = blueTheme(false);
    return theme;
}

ThemeData AppTheme::darkTheme()
{
    static const ThemeData theme = blueTheme(true);
    return theme;
}

ThemeData AppTheme::sarRedTheme()
{
    // Designated initialisers must keep the order in which FieldColors declares its members, or
    // the code does not compile. The same colour may serve several roles: 0xFFCDD2 is the text on
    // both containers and onSurfaceVariant.
    static const ThemeData theme = fieldTheme({.primary = 0xFF5252, .primaryContainer = 0x8B0000, .onPrimaryContainer = 0xFFCDD2,
                       .secondary = 0xFF8A80, .secondaryContainer = 0xB71C1C, .onSecondaryContainer = 0xFFCDD2,
                       .tertiary = 0xFF6E40,
                       .surface = 0x1A0000, .onSurface = 0xFFEBEE, .surfaceContainerHighest = 0x2D0000,
                       .onSurfaceVariant = 0xFFCDD2});
    return theme;
}

ThemeData AppTheme::sarGreenTheme()
{
    // The surface 0x001A12 is meant for pages and the slightly lighter 0x002D1F for the app bar,
    // cards and inputs, so panels stand out from the page.
    static const ThemeData theme = fieldTheme({.primary = 0x69F0AE, .primaryContainer = 0x00695C, .onPrimaryContainer = 0xB9F6CA,
                       .secondary = 0x64FFDA, .secondaryContainer = 0x004D40, .onSecondaryContainer = 0xB9F6CA,
                       .tertiary = 0x1DE9B6,
                       .surface = 0x001A12, .onSurface = 0xE8F5E9, .surfaceContainerHighest = 0x002D1F,
                       .onSurfaceVariant = 0xB9F6CA});
    return theme;
}

ThemeData AppTheme::sarNavyBlueTheme()
{
    // Like the other field themes this one is dark whatever the platform's brightness, because
    // fieldTheme() sets `dark` itself.
    static const ThemeData theme = fieldTheme({.primary = 0x5C9FFF, .primaryContainer = 0x003366, .onPrimaryContainer = 0xBBDEFF,
                       .secondary = 0x80B3FF, .secondaryContainer = 0x002244, .onSecondaryContainer = 0xBBDEFF,
                       .tertiary = 0x4DB8FF,
                       .surface = 0x00111C, .onSurface = 0xE3F2FD, .surfaceContainerHighest = 0x001A2D,
                       .onSurfaceVariant = 0xBBDEFF});
    return theme;
}
