/*
 * Checks the app's themes: how a stored name becomes a mode, how a mode and the platform's
 * brightness select a theme, and which colours each theme holds. The two blue themes are compared
 * with schemes generated from one seed colour, while the three field themes are compared with
 * fixed values in a shared table. The later tests measure contrast between text and background
 * colours, and so keep holding when a colour is changed to another readable one. Widgets are not
 * created; the checks work on theme data and colour functions.
 */
#include "theme/app_theme.h"

#include "scheme/hct.h"
#include "scheme/scheme_generator.h"
#include "ui/colors.h"
#include "ui/transient_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using bw::ColorScheme;

TEST(AppTheme, ThemeFromStringMatchesNamesExactly)
{
    // The match is exact: other capitals, a space at either end, a number or a qualified name all
    // fall back to system. "2" does so although sarRed has the value 2, so a stored index is not
    // understood.
    const std::vector<std::pair<QString, AppThemeMode>> cases = {
        {"light", AppThemeMode::light},
        {"dark", AppThemeMode::dark},
        {"sarRed", AppThemeMode::sarRed},
        {"sarGreen", AppThemeMode::sarGreen},
        {"sarNavyBlue", AppThemeMode::sarNavyBlue},
        {"system", AppThemeMode::system},
        {"SarGreen", AppThemeMode::system},
        {"sargreen", AppThemeMode::system},
        {" sarGreen", AppThemeMode::system},
        {"sarGreen ", AppThemeMode::system},
        {"", AppThemeMode::system},
        {"2", AppThemeMode::system},
        {"AppThemeMode.sarGreen", AppThemeMode::system},
    };
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(AppTheme::themeFromString(text), mode) << text.toStdString();
}

TEST(AppTheme, ModesKeepTheirOrderAndStoredNames)
{
    const QStringList names = {"light", "dark", "sarRed", "sarGreen", "sarNavyBlue", "system"};
    // Asserted before the loop, because the list of names is indexed in step with the modes and
    // has six entries.
    ASSERT_EQ(kAppThemeModes.size(), 6u);
    for (size_t i = 0; i < kAppThemeModes.size(); ++i) {
        // Each mode's number equals its place in the array. A mode inserted in the middle would
        // shift the later ones and fail here.
        EXPECT_EQ(static_cast<size_t>(kAppThemeModes[i]), i);
        EXPECT_EQ(appThemeModeName(kAppThemeModes[i]), names[static_cast<int>(i)]);
    }
}

TEST(AppTheme, GetThemePicksTheThemeOfTheMode)
{
    using Builder = std::function<ThemeData()>;
    // Holds the builder and not a finished theme, so the expected theme is made at the moment of
    // comparison.
    struct Case {
        AppThemeMode mode;
        Brightness platform;
        Builder expected;
    };
    // The platform's brightness matters for system alone. The rows for light and dark use the
    // opposite platform to show that a fixed choice wins, and sarRed is tried on both.
    const std::vector<Case> cases = {
        {AppThemeMode::system, Brightness::dark, AppTheme::darkTheme},
        {AppThemeMode::system, Brightness::light, AppTheme::lightTheme},
        {AppThemeMode::light, Brightness::dark, AppTheme::lightTheme},
        {AppThemeMode::dark, Brightness::light, AppTheme::darkTheme},
        {AppThemeMode::sarRed, Brightness::light, AppTheme::sarRedTheme},
        {AppThemeMode::sarRed, Brightness::dark, AppTheme::sarRedTheme},
        {AppThemeMode::sarGreen, Brightness::light, AppTheme::sarGreenTheme},
        {AppThemeMode::sarNavyBlue, Brightness::light, AppTheme::sarNavyBlueTheme},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(AppTheme::getTheme(c.mode, c.platform) == c.expected())
            << appThemeModeName(c.mode).toStdString() << " " << static_cast<int>(c.platform);
    }
    // Shows that == can tell themes apart. If it were true for any two themes, the table above
    // would pass without proving anything.
    EXPECT_FALSE(AppTheme::lightTheme() == AppTheme::darkTheme());
    EXPECT_FALSE(AppTheme::sarRedTheme() == AppTheme::sarGreenTheme());
}

TEST(AppTheme, BlueThemesAreTheSeedsSchemesUnchanged)
{
    // Both blue themes grow from this one colour; the second argument of schemeFromSeed picks the
    // dark variant.
    const QColor seed(0x21, 0x96, 0xF3);
    const ThemeData light = AppTheme::lightTheme();
    const ThemeData dark = AppTheme::darkTheme();
    EXPECT_TRUE(light.colorScheme == bw::schemeFromSeed(seed, false));
    EXPECT_TRUE(dark.colorScheme == bw::schemeFromSeed(seed, true));
    EXPECT_EQ(light.brightness(), Brightness::light);
    EXPECT_EQ(dark.brightness(), Brightness::dark);
    for (const ThemeData &theme : {light, dark}) {
        EXPECT_EQ(theme.pageBackground, theme.colorScheme.surface);
        EXPECT_EQ(theme.appBar.background, theme.colorScheme.surface);
        EXPECT_EQ(theme.appBar.elevation, 0);
        EXPECT_TRUE(theme.appBar.centerTitle);
        EXPECT_EQ(theme.card.elevation, 2);
        // These themes set no line colour of their own for inputs, so inputLine() falls back to
        // the scheme's outline.
        EXPECT_EQ(theme.inputLine(), theme.colorScheme.outline);
    }
}

// One row of expected colours for a field theme. The values are written without an alpha byte,
// which is fine because QColor built from a QRgb ignores alpha and is opaque.
struct FieldCase {
    const char *name;
    std::function<ThemeData()> build;
    QRgb primary, surface, panel, text;
};

// The rows store functions, so the themes are built inside the tests and not while globals are
// being initialised.
const std::vector<FieldCase> kFieldThemes = {
    {"sarRed", AppTheme::sarRedTheme, 0xFF5252, 0x1A0000, 0x2D0000, 0xFFEBEE},
    {"sarGreen", AppTheme::sarGreenTheme, 0x69F0AE, 0x001A12, 0x002D1F, 0xE8F5E9},
    {"sarNavyBlue", AppTheme::sarNavyBlueTheme, 0x5C9FFF, 0x00111C, 0x001A2D, 0xE3F2FD},
};

TEST(AppTheme, FieldThemesPaintPagesInTheirSurfaceNotTheBackground)
{
    for (const FieldCase &c : kFieldThemes) {
        const ThemeData theme = c.build();
        // Refers into theme, which therefore has to stay a named local for the whole loop body.
        const ColorScheme &s = theme.colorScheme;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(s.dark);
        // The background is the same dark grey in the three themes, while the surface differs from
        // theme to theme. Pages must take the surface, so both are checked.
        EXPECT_EQ(s.background, QColor(0x12, 0x12, 0x12));
        EXPECT_EQ(s.onBackground, QColor(Qt::white));
        EXPECT_EQ(s.surface, QColor(c.surface));
        EXPECT_EQ(theme.pageBackground, s.surface);
        EXPECT_EQ(s.primary, QColor(c.primary));
        EXPECT_EQ(s.outline, s.primary);
        EXPECT_EQ(s.onPrimary, QColor(Qt::black));
        EXPECT_EQ(s.error, QColor(0xCF, 0x66, 0x79));
        // One panel colour serves the highest container, the app bar, cards and input fields; a
        // new panel colour has to reach these four places.
        EXPECT_EQ(s.surfaceContainerHighest, QColor(c.panel));
        EXPECT_EQ(theme.appBar.background, QColor(c.panel));
        EXPECT_EQ(theme.appBar.foreground, QColor(c.text));
        EXPECT_EQ(theme.card.color, QColor(c.panel));
        EXPECT_EQ(theme.input.fill, QColor(c.panel));
        EXPECT_EQ(theme.raisedButton.background, QColor(c.primary));
        EXPECT_EQ(theme.raisedButton.foreground, QColor(Qt::black));
    }
}

TEST(AppTheme, CornersAreTwelveEverywhereAndOnlyFieldThemesDrawAPrimaryLine)
{
    for (const ThemeData &theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        EXPECT_EQ(theme.card.radius, 12);
        EXPECT_EQ(theme.input.radius, 12);
        EXPECT_FALSE(theme.card.border.has_value());
        EXPECT_FALSE(theme.input.line.has_value());
        // The fallback line must not happen to equal primary, or the blue themes would look as if
        // they drew the field themes' line.
        EXPECT_NE(theme.inputLine(), theme.colorScheme.primary);
    }
    for (const FieldCase &c : kFieldThemes) {
        const ThemeData theme = c.build();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(theme.card.radius, 12);
        EXPECT_EQ(theme.input.radius, 12);
        // Asserted before the optional is read on the next line; reading an empty one is
        // undefined.
        ASSERT_TRUE(theme.card.border.has_value());
        EXPECT_EQ(*theme.card.border, QColor(c.primary));
        EXPECT_EQ(theme.card.borderWidth, 1);
        ASSERT_TRUE(theme.input.line.has_value());
        EXPECT_EQ(*theme.input.line, QColor(c.primary));
        EXPECT_EQ(theme.input.lineWidth, 1);
    }
}

// The roles a field theme leaves unset are filled so that text on them stays readable.
TEST(AppTheme, UnsetFieldRolesGetReadableFallbacks)
{
    // Pointers to members, background first and text second, so the same list can be applied to
    // each theme's scheme with .* below. onSurface appears several times because it is the text
    // colour on four container levels.
    const std::vector<std::pair<QColor ColorScheme::*, QColor ColorScheme::*>> pairs = {
        {&ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer},
        {&ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
        {&ColorScheme::surfaceContainerLowest, &ColorScheme::onSurface},
        {&ColorScheme::surfaceContainerLow, &ColorScheme::onSurface},
        {&ColorScheme::surfaceContainer, &ColorScheme::onSurface},
        {&ColorScheme::surfaceContainerHigh, &ColorScheme::onSurface},
        {&ColorScheme::surfaceVariant, &ColorScheme::onSurfaceVariant},
        {&ColorScheme::inverseSurface, &ColorScheme::onInverseSurface},
    };
    for (const FieldCase &c : kFieldThemes) {
        const ColorScheme s = c.build().colorScheme;
        SCOPED_TRACE(c.name);
        for (const auto &[back, front] : pairs) {
            // An invalid QColor has the channels of black, so a role left unset could still yield
            // a plausible contrast. Validity is therefore checked first.
            ASSERT_TRUE((s.*back).isValid());
            ASSERT_TRUE((s.*front).isValid());
            // 4.5 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(bw::contrastRatio(s.*back, s.*front), 4.5)
                << (s.*back).name().toStdString() << " / " << (s.*front).name().toStdString();
        }
        // Surface containers climb from the surface to the panel.
        EXPECT_LT(bw::lstarOf(s.surfaceContainerLowest), bw::lstarOf(s.surface) + 0.01);
        // Neighbouring levels may be equally light but never get darker, so checking each step
        // covers the whole climb. The lowest container is held to the surface from the other side,
        // with 0.01 of slack for rounding.
        EXPECT_LE(bw::lstarOf(s.surface), bw::lstarOf(s.surfaceContainerLow));
        EXPECT_LE(bw::lstarOf(s.surfaceContainerLow), bw::lstarOf(s.surfaceContainer));
        EXPECT_LE(bw::lstarOf(s.surfaceContainer), bw::lstarOf(s.surfaceContainerHigh));
        EXPECT_LE(bw::lstarOf(s.surfaceContainerHigh), bw::lstarOf(s.surfaceContainerHighest));
        // The container may differ from tertiary in tone, but its hue has to stay within ten
        // degrees, so that it still reads as the same colour.
        EXPECT_LT(bw::hueDistance(bw::Hct::fromColor(s.tertiaryContainer).hue(), bw::Hct::fromColor(s.tertiary).hue()), 10.0);
    }
}

} // namespace

namespace {

// Every text colour on every background that the style sheet and the kit pair, in all five themes:
// at least 4.5:1. The field themes' given roles are the Part's; what the pairs add (containers,
// fallbacks, greys, the raised button, bar colours) is ours and must keep the contrast.
TEST(AppTheme, TextStaysReadableOnItsBackgroundInEveryTheme)
{
    struct Theme {
        const char *name;
        ThemeData data;
    };
    const Theme themes[] = {{"light", AppTheme::lightTheme()},   {"dark", AppTheme::darkTheme()},
                            {"sarRed", AppTheme::sarRedTheme()}, {"sarGreen", AppTheme::sarGreenTheme()},
                            {"sarNavyBlue", AppTheme::sarNavyBlueTheme()}};
    for (const Theme &theme : themes) {
        SCOPED_TRACE(theme.name);
        const ThemeData &t = theme.data;
        const ColorScheme &s = t.colorScheme;
        // errorText() and greyText() take no scheme as argument, so the shared state has to hold
        // this theme before they are called. Moved below them, they would be measured with the
        // previous theme's scheme.
        bw::ThemeState::instance().setScheme(s);
        // Each of the six backgrounds is combined with each of the five text colours below, 30
        // combinations per theme, since a page, card or dialog can carry any of these texts.
        const std::pair<const char *, QColor> backgrounds[] = {
            {"page", t.pageBackground},       {"card", t.card.color},          {"dialog", s.surfaceContainerHigh},
            {"menu", s.surfaceContainer},     {"sheet", s.surfaceContainerLow}, {"input", t.input.fill},
        };
        const std::pair<const char *, QColor> texts[] = {
            {"onSurface", s.onSurface}, {"onSurfaceVariant", s.onSurfaceVariant}, {"primary", s.primary},
            {"error text", bw::ui::errorText()}, {"grey text", bw::ui::greyText()},
        };
        for (const auto &[backName, back] : backgrounds) {
            for (const auto &[textName, text] : texts)
                EXPECT_GE(bw::contrastRatio(text, back), 4.5) << textName << " on " << backName;
        }
        // Text first, background second. These are checked as fixed pairs and not crossed, because
        // a colour such as onPrimary is meant to be read on primary and may well be unreadable on
        // a page.
        const std::tuple<const char *, QColor, QColor> pairs[] = {
            {"filled button", s.onPrimary, s.primary},
            {"raised button", t.raisedButton.foreground, t.raisedButton.background},
            {"selected tab or chip", s.onSecondaryContainer, s.secondaryContainer},
            {"primary container", s.onPrimaryContainer, s.primaryContainer},
            {"neutral bar", s.onInverseSurface, s.inverseSurface},
            {"neutral bar action", s.inversePrimary, s.inverseSurface},
            {"app bar", t.appBar.foreground, t.appBar.background},
            {"navigation bar", s.onSurfaceVariant, s.surfaceContainer},
        };
        for (const auto &[name, text, back] : pairs)
            EXPECT_GE(bw::contrastRatio(text, back), 4.5) << name;
    }
    // The bar colours are asked for by kind alone, outside the loop over the themes. The kind is
    // printed as a number to identify the failing one.
    for (bw::ui::BarKind kind : {bw::ui::BarKind::error, bw::ui::BarKind::success, bw::ui::BarKind::warning,
                                 bw::ui::BarKind::info}) {
        EXPECT_GE(bw::contrastRatio(bw::ui::TransientBar::textColor(kind), bw::ui::TransientBar::backgroundColor(kind)), 4.5)
            << int(kind);
    }
}

} // namespace
