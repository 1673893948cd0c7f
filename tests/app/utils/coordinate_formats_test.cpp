/*
 * Compares the text of five coordinate conversions with exact strings, so a changed blank, digit
 * or degree sign fails. One table of positions runs through the conversions, and the smaller tests
 * after it take one edge each: rounding that carries, negative zero, latitudes outside the grid
 * bands, the two antimeridians and input that is not finite. The tests share nothing but the
 * constant table, so their order does not matter.
 */
#include "utils/coordinate_formats.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The texts are UTF-8 and go through QString::fromUtf8 before the comparison, since they hold
// degree signs. A null code leaves the plus code of that row unchecked.
struct Row {
    double latitude;
    double longitude;
    const char *dd;
    const char *dms;
    const char *ddm;
    const char *grid;
    const char *code;
};

// The expected zone numbers follow floor((longitude + 180) / 6) + 1: 14.5058 gives 33 and 180
// gives 61, so the eastern edge is not folded back to zone 1.
const Row kRows[] = {
    // The worked values.
    {46.0569, 14.5058, "46.056900, 14.505800", "46°3'24.84\"N, 14°30'20.88\"E", "46° 3.4140'N, 14° 30.3480'E",
     "33T (approximate)", "QG4R84X9+F28CMV8Q"},
    {-33.8688, 151.2093, "-33.868800, 151.209300", "33°52'7.68\"S, 151°12'33.48\"E", "33° 52.1280'S, 151° 12.5580'E",
     "56H (approximate)", "8W6CP2P6+C42M282M"},
    {0, 0, "0.000000, 0.000000", "0°0'0.00\"N, 0°0'0.00\"E", "0° 0.0000'N, 0° 0.0000'E", "31N (approximate)",
     "GG222222+22222222"},
    // Poles: the band index is bounded, and x = 0 and x = 1 give the same characters.
    {90, 180, "90.000000, 180.000000", "90°0'0.00\"N, 180°0'0.00\"E", "90° 0.0000'N, 180° 0.0000'E",
     "61X (approximate)", "22222222+22222222"},
    {-90, -180, "-90.000000, -180.000000", "90°0'0.00\"S, 180°0'0.00\"W", "90° 0.0000'S, 180° 0.0000'W",
     "1C (approximate)", "22222222+22222222"},
    // Western and southern hemispheres: letters instead of signs.
    {-12.5, -45.25, "-12.500000, -45.250000", "12°30'0.00\"S, 45°15'0.00\"W", "12° 30.0000'S, 45° 15.0000'W",
     "23L (approximate)", nullptr},
};

} // namespace

TEST(CoordinateFormats, WorkedValuesAndEdges)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(std::to_string(row.latitude) + ", " + std::to_string(row.longitude));
        EXPECT_EQ(CoordinateFormats::decimalDegrees(row.latitude, row.longitude), QString::fromUtf8(row.dd));
        EXPECT_EQ(CoordinateFormats::convertToDMS(row.latitude, row.longitude), QString::fromUtf8(row.dms));
        EXPECT_EQ(CoordinateFormats::convertToDDM(row.latitude, row.longitude), QString::fromUtf8(row.ddm));
        EXPECT_EQ(CoordinateFormats::convertToMGRS(row.latitude, row.longitude), QString::fromUtf8(row.grid));
        if (row.code) {
            EXPECT_EQ(CoordinateFormats::convertToPlusCode(row.latitude, row.longitude), QString::fromUtf8(row.code));
        }
    }
}

TEST(CoordinateFormats, RoundingCarriesIntoMinutesAndDegrees)
{
    // 46.05 is 2 minutes 59.9999... seconds before rounding.
    EXPECT_EQ(CoordinateFormats::convertToDMS(46.05, 14.5), QStringLiteral("46°3'0.00\"N, 14°30'0.00\"E"));
    // Just below a whole degree: the seconds carry into the minutes and the minutes into the degree.
    EXPECT_EQ(CoordinateFormats::convertToDMS(45.9999999, -0.9999999), QStringLiteral("46°0'0.00\"N, 1°0'0.00\"W"));
    // The minutes are 0.9999999 * 60 = 59.999994, which four decimals round to 60.0000, so the
    // carry has to come after the rounding.
    EXPECT_EQ(CoordinateFormats::convertToDDM(45.9999999, -0.9999999), QStringLiteral("46° 0.0000'N, 1° 0.0000'W"));
    EXPECT_EQ(CoordinateFormats::convertToDDM(46.05, 14.5), QStringLiteral("46° 3.0000'N, 14° 30.0000'E"));
}

TEST(CoordinateFormats, NegativeZeroCountsAsNorthAndEast)
{
    // -0.0 < 0 is false, so a plain comparison picks N and E; a test of the sign bit would pick S
    // and W.
    EXPECT_EQ(CoordinateFormats::convertToDMS(-0.0, -0.0), QStringLiteral("0°0'0.00\"N, 0°0'0.00\"E"));
    EXPECT_EQ(CoordinateFormats::convertToDDM(-0.0, -0.0), QStringLiteral("0° 0.0000'N, 0° 0.0000'E"));
}

TEST(CoordinateFormats, GridBandsAreBounded)
{
    // Bands are 8 degrees high from -80 up. (84 + 80) / 8 gives index 20, one past X at 19, and
    // -80.5 falls below C at 0, so both ends need the clamp.
    EXPECT_EQ(CoordinateFormats::convertToMGRS(84, 0), QStringLiteral("31X (approximate)"));
    EXPECT_EQ(CoordinateFormats::convertToMGRS(-80.5, 0), QStringLiteral("31C (approximate)"));
    // The zone is not bounded.
    EXPECT_EQ(CoordinateFormats::convertToMGRS(0, 200), QStringLiteral("64N (approximate)"));
}

TEST(CoordinateFormats, TheGridCodeIsTheSameAtBothAntimeridians)
{
    const QString east = CoordinateFormats::convertToPlusCode(46.0569, 180);
    const QString west = CoordinateFormats::convertToPlusCode(46.0569, -180);
    EXPECT_EQ(east, west);
    EXPECT_EQ(east.size(), 17);
    EXPECT_EQ(east.indexOf(QLatin1Char('+')), 8);
}

TEST(CoordinateFormats, NonFiniteInputGivesNoText)
{
    // One bad coordinate is enough to empty the whole text, even when the other is a valid 0.
    for (double bad : {double(NAN), double(INFINITY)}) {
        EXPECT_TRUE(CoordinateFormats::decimalDegrees(bad, 0).isEmpty());
        EXPECT_TRUE(CoordinateFormats::convertToDMS(0, bad).isEmpty());
        EXPECT_TRUE(CoordinateFormats::convertToDDM(bad, 0).isEmpty());
        EXPECT_TRUE(CoordinateFormats::convertToMGRS(0, bad).isEmpty());
        EXPECT_TRUE(CoordinateFormats::convertToPlusCode(bad, bad).isEmpty());
    }
}
