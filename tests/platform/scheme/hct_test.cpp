/*
 * Checks the conversion between sRGB colours and hue, chroma and tone, along with the lightness
 * and contrast helpers built around it. Colours go from QColor into Hct and back, and the result
 * is compared within tolerances that leave room for rounding to 8-bit channels. Requests that sRGB
 * cannot meet are covered as well: too much chroma is reduced, and a tone beyond the ends gives
 * black or white.
 */
#include "scheme/hct.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Hct, ToneIsCieLightness)
{
    EXPECT_NEAR(bw::lstarOf(Qt::black), 0.0, 1e-9);
    EXPECT_NEAR(bw::lstarOf(Qt::white), 100.0, 1e-6);
    // sRGB 119 is the grey half-way in lightness.
    EXPECT_NEAR(bw::Hct::fromColor(QColor(0x77, 0x77, 0x77)).tone(), 50.0, 0.1);
    // The two conversions have to undo each other. Tone 1 lies on the straight part of the CIE
    // curve, below 8, and the others on its cube-root part.
    for (double tone : {1.0, 18.0, 50.0, 73.5, 99.0})
        EXPECT_NEAR(bw::lstarFromY(bw::yFromLstar(tone)), tone, 1e-9);
}

TEST(Hct, ContrastRatioSpansOneToTwentyOne)
{
    // With luminance 1 for white and 0 for black the ratio is (1 + 0.05) / (0 + 0.05) = 21,
    // whichever colour comes first.
    EXPECT_NEAR(bw::contrastRatio(Qt::black, Qt::white), 21.0, 1e-6);
    EXPECT_NEAR(bw::contrastRatio(Qt::white, Qt::black), 21.0, 1e-6);
    EXPECT_NEAR(bw::contrastRatio(QColor(0x21, 0x96, 0xF3), QColor(0x21, 0x96, 0xF3)), 1.0, 1e-9);
}

TEST(Hct, GreysCarryAlmostNoChromaAndPrimariesKeepTheirHueFamilies)
{
    for (int level : {0x10, 0x40, 0x80, 0xC0, 0xFF})
        EXPECT_LT(bw::Hct::fromColor(QColor(level, level, level)).chroma(), 3.0) << level;

    struct Case {
        QColor color;
        double low, high;
    };
    const Case cases[] = {
        {QColor(255, 0, 0), 15, 40},    {QColor(255, 255, 0), 100, 120},
        {QColor(0, 255, 0), 130, 155},  {QColor(0, 0, 255), 270, 295},
    };
    for (const Case &c : cases) {
        const bw::Hct hct = bw::Hct::fromColor(c.color);
        EXPECT_GE(hct.hue(), c.low) << c.color.name().toStdString();
        EXPECT_LE(hct.hue(), c.high) << c.color.name().toStdString();
        EXPECT_GT(hct.chroma(), 50.0) << c.color.name().toStdString();
    }
}

TEST(Hct, EverySrgbColourSurvivesTheRoundTrip)
{
    // Steps of 51 give 0, 51, 102 and so on to 255: six levels per channel, 216 colours, with the
    // corners of the cube among them.
    for (int r = 0; r <= 255; r += 51) {
        for (int g = 0; g <= 255; g += 51) {
            for (int b = 0; b <= 255; b += 51) {
                const QColor color(r, g, b);
                const bw::Hct hct = bw::Hct::fromColor(color);
                const QColor back = bw::Hct::from(hct.hue(), hct.chroma(), hct.tone()).toColor();
                EXPECT_LE(std::abs(back.red() - r), 1) << color.name().toStdString();
                EXPECT_LE(std::abs(back.green() - g), 1) << color.name().toStdString();
                EXPECT_LE(std::abs(back.blue() - b), 1) << color.name().toStdString();
            }
        }
    }
}

// Asking for more chroma than sRGB holds keeps hue and tone and lands on the edge of the gamut.
TEST(Hct, UnreachableChromaIsCutToTheGamutEdge)
{
    for (double hue = 0; hue < 360; hue += 30) {
        for (double tone : {20.0, 50.0, 80.0}) {
            const bw::Hct hct = bw::Hct::from(hue, 200.0, tone);
            const QColor color = hct.toColor();
            const std::string where = std::to_string(hue) + "/" + std::to_string(tone);
            EXPECT_NEAR(hct.tone(), tone, 0.5) << where;
            EXPECT_LT(bw::hueDistance(hct.hue(), hue), 2.0) << where;
            EXPECT_LT(hct.chroma(), 200.0) << where;
            const int low = std::min({color.red(), color.green(), color.blue()});
            const int high = std::max({color.red(), color.green(), color.blue()});
            // On the edge of the gamut at least one channel is at its end, 0 or 255; one unit of
            // slack allows for rounding.
            EXPECT_TRUE(low <= 1 || high >= 254) << where << " " << color.name().toStdString();
        }
    }
}

TEST(Hct, ToneOutsideTheRangeGivesBlackOrWhite)
{
    EXPECT_EQ(bw::Hct::from(120, 40, 0).toColor(), QColor(Qt::black));
    EXPECT_EQ(bw::Hct::from(120, 40, -5).toColor(), QColor(Qt::black));
    EXPECT_EQ(bw::Hct::from(120, 40, 100).toColor(), QColor(Qt::white));
    EXPECT_EQ(bw::Hct::from(120, 40, 130).toColor(), QColor(Qt::white));
}

TEST(Hct, HueDistanceWrapsAround)
{
    // The shorter way round counts: 350 to 10 is 20 degrees through 0, not 340.
    EXPECT_DOUBLE_EQ(bw::hueDistance(350, 10), 20.0);
    EXPECT_DOUBLE_EQ(bw::hueDistance(10, 350), 20.0);
    EXPECT_DOUBLE_EQ(bw::hueDistance(0, 180), 180.0);
    EXPECT_DOUBLE_EQ(bw::hueDistance(-30, 330), 0.0);
}

} // namespace
