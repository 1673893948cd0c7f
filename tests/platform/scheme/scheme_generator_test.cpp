/*
 * Checks the full colour schemes generated from a single seed colour, in light and dark. Tables
 * hold the expected tone of each role and the pairs of roles drawn on one another, and the
 * parameterized tests run them against several seeds. Every such test builds its scheme through
 * the fixture, then measures it with the Hct helpers for tone, hue, chroma and contrast. A last
 * test puts the light and dark schemes of one seed side by side. Adding a role means extending the
 * tables, because the loops see only what is listed there.
 */
#include "scheme/hct.h"
#include "scheme/scheme_generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using bw::ColorScheme;

enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

// One row of expectations for a role. The name labels failures, and the pointer to member picks
// the colour out of whichever scheme is being tested.
struct Role {
    const char *name;
    QColor ColorScheme::*field;
    Palette palette;
    // Tones are CIE lightness, from 0 for black to 100 for white.
    double lightTone, darkTone;
};

// The tone each role is meant to have in the light and the dark scheme.
const std::vector<Role> kRoles = {
    {"primary", &ColorScheme::primary, Palette::primary, 40, 80},
    {"onPrimary", &ColorScheme::onPrimary, Palette::primary, 100, 20},
    {"primaryContainer", &ColorScheme::primaryContainer, Palette::primary, 90, 30},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, Palette::primary, 10, 90},
    {"inversePrimary", &ColorScheme::inversePrimary, Palette::primary, 80, 40},
    {"secondary", &ColorScheme::secondary, Palette::secondary, 40, 80},
    {"onSecondary", &ColorScheme::onSecondary, Palette::secondary, 100, 20},
    {"secondaryContainer", &ColorScheme::secondaryContainer, Palette::secondary, 90, 30},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, Palette::secondary, 10, 90},
    {"tertiary", &ColorScheme::tertiary, Palette::tertiary, 40, 80},
    {"onTertiary", &ColorScheme::onTertiary, Palette::tertiary, 100, 20},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, Palette::tertiary, 90, 30},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, Palette::tertiary, 10, 90},
    {"error", &ColorScheme::error, Palette::error, 40, 80},
    {"onError", &ColorScheme::onError, Palette::error, 100, 20},
    {"errorContainer", &ColorScheme::errorContainer, Palette::error, 90, 30},
    {"onErrorContainer", &ColorScheme::onErrorContainer, Palette::error, 10, 90},
    {"background", &ColorScheme::background, Palette::neutral, 98, 6},
    {"onBackground", &ColorScheme::onBackground, Palette::neutral, 10, 90},
    {"surface", &ColorScheme::surface, Palette::neutral, 98, 6},
    {"onSurface", &ColorScheme::onSurface, Palette::neutral, 10, 90},
    {"surfaceDim", &ColorScheme::surfaceDim, Palette::neutral, 87, 6},
    {"surfaceBright", &ColorScheme::surfaceBright, Palette::neutral, 98, 24},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, Palette::neutral, 100, 4},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, Palette::neutral, 96, 10},
    {"surfaceContainer", &ColorScheme::surfaceContainer, Palette::neutral, 94, 12},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, Palette::neutral, 92, 17},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, Palette::neutral, 90, 22},
    {"inverseSurface", &ColorScheme::inverseSurface, Palette::neutral, 20, 90},
    {"onInverseSurface", &ColorScheme::onInverseSurface, Palette::neutral, 95, 20},
    {"surfaceVariant", &ColorScheme::surfaceVariant, Palette::neutralVariant, 90, 30},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, Palette::neutralVariant, 30, 80},
    {"outline", &ColorScheme::outline, Palette::neutralVariant, 50, 60},
    {"outlineVariant", &ColorScheme::outlineVariant, Palette::neutralVariant, 80, 30},
    {"shadow", &ColorScheme::shadow, Palette::neutral, 0, 0},
    {"scrim", &ColorScheme::scrim, Palette::neutral, 0, 0},
    {"surfaceTint", &ColorScheme::surfaceTint, Palette::primary, 40, 80},
};

// A role and the role drawn on it.
const std::vector<std::pair<QColor ColorScheme::*, QColor ColorScheme::*>> kOnPairs = {
    {&ColorScheme::primary, &ColorScheme::onPrimary},
    {&ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer},
    {&ColorScheme::secondary, &ColorScheme::onSecondary},
    {&ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer},
    {&ColorScheme::tertiary, &ColorScheme::onTertiary},
    {&ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer},
    {&ColorScheme::error, &ColorScheme::onError},
    {&ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
    {&ColorScheme::background, &ColorScheme::onBackground},
    {&ColorScheme::surface, &ColorScheme::onSurface},
    {&ColorScheme::surfaceVariant, &ColorScheme::onSurfaceVariant},
    {&ColorScheme::surfaceContainerLowest, &ColorScheme::onSurface},
    {&ColorScheme::surfaceContainerLow, &ColorScheme::onSurface},
    {&ColorScheme::surfaceContainer, &ColorScheme::onSurface},
    {&ColorScheme::surfaceContainerHigh, &ColorScheme::onSurface},
    {&ColorScheme::surfaceContainerHighest, &ColorScheme::onSurface},
    {&ColorScheme::surfaceContainerHighest, &ColorScheme::onSurfaceVariant},
    {&ColorScheme::inverseSurface, &ColorScheme::onInverseSurface},
};

// Each run carries one seed, as text, and one flag for dark.
class SchemeFromSeed : public ::testing::TestWithParam<std::tuple<const char *, bool>> {
protected:
    QColor seed() const { return QColor(QString::fromLatin1(std::get<0>(GetParam()))); }
    bool dark() const { return std::get<1>(GetParam()); }
    // Generates a new scheme on each call, so the tests keep the result in a local variable.
    ColorScheme scheme() const { return bw::schemeFromSeed(seed(), dark()); }
};

TEST_P(SchemeFromSeed, EveryRoleHasItsTone)
{
    const ColorScheme s = scheme();
    EXPECT_EQ(s.dark, dark());
    for (const Role &role : kRoles) {
        const QColor color = s.*role.field;
        // An invalid colour ends the test here, before its alpha and lightness are measured.
        ASSERT_TRUE(color.isValid()) << role.name;
        EXPECT_EQ(color.alpha(), 255) << role.name;
        // Rounding to 8-bit channels shifts the lightness a little, so a tone is met within 1. For
        // primary that means 39 to 41 in the light scheme and 79 to 81 in the dark one.
        EXPECT_NEAR(bw::lstarOf(color), dark() ? role.darkTone : role.lightTone, 1.0) << role.name;
    }
}

TEST_P(SchemeFromSeed, AccentRolesKeepTheirPaletteHue)
{
    const ColorScheme s = scheme();
    const double seedHue = bw::Hct::fromColor(seed()).hue();
    // Compares hues on the circle, since the expected value may pass 360: a seed hue of 320 gives
    // 380 for tertiary, which is the same angle as 20. The tolerance is wider for muted colours,
    // where rounding a channel by one unit turns the hue further.
    const auto expectHue = [](const QColor &color, double hue, double tolerance, const char *name) {
        EXPECT_LT(bw::hueDistance(bw::Hct::fromColor(color).hue(), hue), tolerance) << name;
    };
    expectHue(s.primary, seedHue, 2.0, "primary");
    expectHue(s.primaryContainer, seedHue, 3.0, "primaryContainer");
    expectHue(s.secondary, seedHue, 4.0, "secondary");
    expectHue(s.secondaryContainer, seedHue, 5.0, "secondaryContainer");
    expectHue(s.tertiary, seedHue + 60.0, 4.0, "tertiary");
    // Error colours do not follow the seed: their hue stays near 25 for each of the seeds.
    expectHue(s.error, 25.0, 4.0, "error");
    // Chroma sets the palettes apart: a vivid primary, a muted secondary, near-grey neutrals.
    EXPECT_NEAR(bw::Hct::fromColor(s.primary).chroma(), 36.0, 2.0);
    EXPECT_NEAR(bw::Hct::fromColor(s.secondary).chroma(), 16.0, 2.0);
    // Neutrals are held only to an upper limit on chroma. This close to grey, the hue says little
    // and is not checked.
    EXPECT_LT(bw::Hct::fromColor(s.surfaceContainerHighest).chroma(), 8.0);
    EXPECT_LT(bw::Hct::fromColor(s.outline).chroma(), 10.0);
}

TEST_P(SchemeFromSeed, TextOnEveryRoleIsReadable)
{
    const ColorScheme s = scheme();
    for (const auto &[back, front] : kOnPairs) {
        // The tones alone decide most of this. In the dark scheme onSurfaceVariant, tone 80, on
        // surfaceVariant, tone 30, has luminances of about 0.567 and 0.062. That gives 0.617 /
        // 0.112, roughly 5.5, the tightest pair in the table.
        const double ratio = bw::contrastRatio(s.*back, s.*front);
        EXPECT_GE(ratio, 4.5) << (s.*back).name().toStdString() << " / " << (s.*front).name().toStdString();
    }
}

// Four seeds times two flags make eight runs of each parameterized test.
INSTANTIATE_TEST_SUITE_P(Seeds, SchemeFromSeed,
                         ::testing::Combine(::testing::Values("#2196F3", "#4CAF50", "#FFC107", "#9C27B0"),
                                            ::testing::Bool()));

// Needs both schemes of one seed at once, which the fixture cannot offer because each of its runs
// has a single flag.
TEST(SchemeFromSeed, LightAndDarkMirrorEachOther)
{
    const QColor seed(0x21, 0x96, 0xF3);
    const ColorScheme light = bw::schemeFromSeed(seed, false);
    const ColorScheme dark = bw::schemeFromSeed(seed, true);
    EXPECT_GT(bw::lstarOf(light.surface), bw::lstarOf(light.onSurface));
    EXPECT_LT(bw::lstarOf(dark.surface), bw::lstarOf(dark.onSurface));
    EXPECT_LT(bw::lstarOf(light.primary), bw::lstarOf(dark.primary));
    // Exact equality is expected, not just a close match: both roles take the same tone from the
    // same palette, 40 in this line and 80 in the next.
    EXPECT_EQ(light.primary, dark.inversePrimary);
    EXPECT_EQ(dark.primary, light.inversePrimary);

    // Containers step away from the surface: darker in the light scheme, lighter in the dark one.
    const std::vector<QColor ColorScheme::*> steps = {
        &ColorScheme::surfaceContainerLowest, &ColorScheme::surfaceContainerLow, &ColorScheme::surfaceContainer,
        &ColorScheme::surfaceContainerHigh, &ColorScheme::surfaceContainerHighest};
    // Starts at 1 because each step is compared with the one before. By the table the light tones
    // fall through 100, 96, 94, 92, 90 and the dark ones rise through 4, 10, 12, 17, 22, so no two
    // neighbours may be equal.
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_LT(bw::lstarOf(light.*steps[i]), bw::lstarOf(light.*steps[i - 1])) << i;
        EXPECT_GT(bw::lstarOf(dark.*steps[i]), bw::lstarOf(dark.*steps[i - 1])) << i;
    }
}

} // namespace
