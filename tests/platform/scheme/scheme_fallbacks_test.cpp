/*
 * Checks how a colour scheme with only a few roles set is completed into a full one, and how two
 * colours are blended. A partial scheme, once light and once dark, goes through completeScheme,
 * and the result is tested for valid colours, untouched inputs and readable text. The lightness
 * and contrast helpers do the measuring, so no exact value is fixed for most derived roles.
 */
#include "scheme/hct.h"
#include "scheme/scheme_fallbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bw::ColorScheme;

// Pointers to members let one loop visit the roles of any scheme. A role left out of this list is
// not checked for validity, and a failure prints its index here.
const std::vector<QColor ColorScheme::*> kAllRoles = {
    &ColorScheme::primary, &ColorScheme::onPrimary, &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer,
    &ColorScheme::secondary, &ColorScheme::onSecondary, &ColorScheme::secondaryContainer,
    &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary, &ColorScheme::onTertiary,
    &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer, &ColorScheme::error, &ColorScheme::onError,
    &ColorScheme::errorContainer, &ColorScheme::onErrorContainer, &ColorScheme::background, &ColorScheme::onBackground,
    &ColorScheme::surface, &ColorScheme::onSurface, &ColorScheme::surfaceVariant, &ColorScheme::onSurfaceVariant,
    &ColorScheme::surfaceDim, &ColorScheme::surfaceBright, &ColorScheme::surfaceContainerLowest,
    &ColorScheme::surfaceContainerLow, &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh,
    &ColorScheme::surfaceContainerHighest, &ColorScheme::outline, &ColorScheme::outlineVariant, &ColorScheme::shadow,
    &ColorScheme::scrim, &ColorScheme::inverseSurface, &ColorScheme::onInverseSurface, &ColorScheme::inversePrimary,
    &ColorScheme::surfaceTint,
};

TEST(CompleteScheme, FillsEveryMissingRoleAndKeepsTheGivenOnes)
{
    for (bool dark : {false, true}) {
        ColorScheme partial;
        partial.dark = dark;
        partial.primary = dark ? QColor(0x69, 0xF0, 0xAE) : QColor(0x00, 0x69, 0x5C);
        partial.surface = dark ? QColor(0x00, 0x1A, 0x12) : QColor(0xF4, 0xFB, 0xF8);
        const ColorScheme s = bw::completeScheme(partial);
        SCOPED_TRACE(dark ? "dark" : "light");
        for (size_t i = 0; i < kAllRoles.size(); ++i)
            EXPECT_TRUE((s.*kAllRoles[i]).isValid()) << i;
        EXPECT_EQ(s.primary, partial.primary);
        EXPECT_EQ(s.surface, partial.surface);
        // The background is not given, so it has to take over the given surface exactly.
        EXPECT_EQ(s.background, partial.surface);
        const std::vector<std::pair<QColor ColorScheme::*, QColor ColorScheme::*>> pairs = {
            {&ColorScheme::primary, &ColorScheme::onPrimary},
            {&ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer},
            {&ColorScheme::error, &ColorScheme::onError},
            {&ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
            {&ColorScheme::surface, &ColorScheme::onSurface},
            {&ColorScheme::surfaceContainerHighest, &ColorScheme::onSurface},
            {&ColorScheme::inverseSurface, &ColorScheme::onInverseSurface},
        };
        // 4.5 is the WCAG minimum for normal text. onSurface is measured on the highest container
        // too, since text colours chosen for the surface are also drawn there.
        for (const auto &[back, front] : pairs)
            EXPECT_GE(bw::contrastRatio(s.*back, s.*front), 4.5)
                << (s.*back).name().toStdString() << " / " << (s.*front).name().toStdString();
        // The highest container lies away from the surface on the side of the text.
        if (dark)
            EXPECT_GT(bw::lstarOf(s.surfaceContainerHighest), bw::lstarOf(s.surface));
        else
            EXPECT_LT(bw::lstarOf(s.surfaceContainerHighest), bw::lstarOf(s.surface));
    }
}

TEST(CompleteScheme, MixColorsGoesFromOneColourToTheOther)
{
    EXPECT_EQ(bw::mixColors(Qt::black, Qt::white, 0.0), QColor(Qt::black));
    EXPECT_EQ(bw::mixColors(Qt::black, Qt::white, 1.0), QColor(Qt::white));
    // Each channel is blended on its own, directly on the sRGB numbers: 0 and 100 give 50, 100 and
    // 200 give 150, 200 and 0 give 100. Blending in linear light would give other values.
    EXPECT_EQ(bw::mixColors(QColor(0, 100, 200), QColor(100, 200, 0), 0.5), QColor(50, 150, 100));
}

} // namespace
