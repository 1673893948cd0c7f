/*
 * Pins the pure calculations behind the compass: distance and bearing on a sphere, their texts,
 * the choice of a heading and its accuracy warning, the zoom rules and the marker colours. The
 * tests call static functions with plain values, so they need no window and share no state. Most
 * run a table of cases chosen on both sides of a threshold, and stream the input so that a failure
 * names its row.
 */
#include "widgets/map/compass/compass_geometry.h"

#include "l10n/localization_scope.h"
#include "support/compass_samples.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

using bw::test::compass::fix;
using bw::test::compass::origin;

TEST(CompassGeometry, DistanceTexts)
{
    // The unit is chosen before rounding: 999.5 is still below 1000, so it stays in metres and
    // reads "1000m", while 1000 itself reads "1.0km".
    const std::pair<double, const char *> cases[] = {
        {999.4, "999m"}, {999.5, "1000m"}, {1000, "1.0km"}, {1234.5, "1.2km"}, {349.6, "350m"}, {0, "0m"}, {0.4, "0m"},
    };
    for (const auto &[metres, text] : cases)
        EXPECT_EQ(CompassGeometry::formatDistance(metres), QString::fromUtf8(text)) << metres;
}

TEST(CompassGeometry, BearingAndDistance)
{
    EXPECT_NEAR(CompassGeometry::calculateBearing(0, 0, 0, 1), 90.0, 1e-9) << "due east on the equator";
    EXPECT_EQ(CompassGeometry::calculateBearing(46, 14, 47, 14), 0.0) << "due north is 0, never 360";
    EXPECT_EQ(CompassGeometry::calculateDistance(46.0569, 14.5058, 46.0569, 14.5058), 0.0);
    // One degree of a great circle on a sphere of radius 6,371,000 m: pi * 6371000 / 180 =
    // 111194.93 m.
    EXPECT_NEAR(CompassGeometry::calculateDistance(0, 0, 1, 0), 111'194.93, 0.01);
    // These two points are exactly opposite each other, so the distance is half the circumference.
    // In a haversine, rounding can push the term under the root past its limit here and give NaN,
    // which would fail the check below.
    const double antipodal = CompassGeometry::calculateDistance(-88.2, -179.4, 88.2, 0.6);
    EXPECT_NEAR(antipodal, M_PI * 6'371'000, 1e-3);
    // A tiny negative angle plus 360 can round to exactly 360.0, so the upper bound is strict. The
    // first pair is antipodal, where the direction hangs on rounding noise; the second points due
    // south over a minute distance.
    for (double bearing : {CompassGeometry::calculateBearing(10, 10, -10, -170), CompassGeometry::calculateBearing(0, 0, -1e-9, 0)}) {
        EXPECT_GE(bearing, 0.0);
        EXPECT_LT(bearing, 360.0);
    }
}

TEST(CompassGeometry, CompassDirections)
{
    // Eight sectors of 45° are centred on their directions, and the lower edge belongs to the
    // sector it opens: 22.5 is already NE, and 337.5 wraps round to N.
    const std::pair<double, const char *> cases[] = {
        {0, "N"},      {22.4, "N"},  {22.5, "NE"}, {67.4, "NE"}, {67.5, "E"},   {135, "SE"},
        {180, "S"},    {225, "SW"},  {270, "W"},   {315, "NW"},  {337.4, "NW"}, {337.5, "N"},
        {359.9, "N"},
    };
    for (const auto &[bearing, name] : cases)
        EXPECT_EQ(CompassGeometry::compassDirection(bearing), QString::fromUtf8(name)) << bearing;
}

TEST(CompassGeometry, RelativeBearings)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueFor(QStringLiteral("en"));
    struct Case {
        double bearing, heading;
        const char *text;
    };
    // The difference is brought into the half circle either side: 10 - 350 = -340 becomes 20 to
    // the right, and 200 - 10 = 190 becomes 170 to the left. Exactly opposite keeps the sign of
    // the plain difference, hence both 180° texts. "ahead" ends where the rounded figure reaches
    // 10, so 9.4 is ahead and 9.5 is "10° left".
    const Case cases[] = {
        {10, 350, "20° right"}, {350, 10, "20° left"}, {9.4, 0, "ahead"},  {0, 9.5, "10° left"},
        {180, 0, "180° right"}, {0, 180, "180° left"}, {90, 90, "ahead"},  {0, 359.6, "ahead"},
        {0, 10, "10° left"},    {10, 0, "10° right"},  {200, 10, "170° left"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompassGeometry::formatRelativeBearing(l10n, c.bearing, c.heading), QString::fromUtf8(c.text))
            << c.bearing << " from " << c.heading;
}

TEST(CompassGeometry, HeadingAccuracyInfo)
{
    using enum HeadingAccuracySeverity;
    struct Case {
        std::optional<double> heading;
        std::optional<double> accuracy;
        std::optional<bw::Position> fix;
        // No value means that no warning is due, which is not the same as an empty text.
        std::optional<QString> message;
        HeadingAccuracySeverity severity;
    };
    // The arguments after the place are altitude, position accuracy, heading and heading accuracy.
    const auto gps = [](double heading, double accuracy) { return fix(origin, 0, 5, heading, accuracy); };
    // Both limits belong to the milder side: 30 is still moderate and 15 gives no message. For a
    // fix, a heading accuracy of 0 counts as unknown and a negative heading as none, whereas
    // heading 0 is a real one, due north.
    const Case cases[] = {
        {10, std::nullopt, std::nullopt, QStringLiteral("Compass accuracy unknown"), low},
        {10, 30.1, std::nullopt, QStringLiteral("Low compass accuracy (±30°). Calibrate device."), high},
        {10, 30, std::nullopt, QStringLiteral("Moderate compass accuracy (±30°)"), medium},
        {10, 22.5, std::nullopt, QStringLiteral("Moderate compass accuracy (±23°)"), medium},
        {10, 15, std::nullopt, std::nullopt, low},
        // A compass heading wins over the fix's.
        {10, 5, gps(200, 50), std::nullopt, low},
        {std::nullopt, std::nullopt, gps(0, 0), QStringLiteral("Using GPS heading (accuracy unknown)"), low},
        {std::nullopt, std::nullopt, gps(90, 45), QStringLiteral("Low GPS heading accuracy (±45°). Move faster or use compass."), high},
        {std::nullopt, std::nullopt, gps(90, 30), QStringLiteral("Moderate GPS heading accuracy (±30°)"), medium},
        {std::nullopt, std::nullopt, gps(90, 15), std::nullopt, low},
        {std::nullopt, std::nullopt, gps(-1, 10), QStringLiteral("No heading available"), high},
        {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("No heading available"), high},
    };
    for (const Case &c : cases) {
        const HeadingAccuracyInfo info = CompassGeometry::headingAccuracyInfo(c.heading, c.accuracy, c.fix);
        EXPECT_EQ(info.message, c.message) << c.message.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(info.severity, c.severity) << c.message.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(CompassGeometry, ShownHeadingPrefersTheCompass)
{
    EXPECT_EQ(CompassGeometry::shownHeading(47, fix(origin, 0, 5, 120)), 47.0);
    // Zero is due north and must not be taken for an absent heading; only the negative value on
    // the next line is.
    EXPECT_EQ(CompassGeometry::shownHeading(std::nullopt, fix(origin, 0, 5, 0)), 0.0);
    EXPECT_EQ(CompassGeometry::shownHeading(std::nullopt, fix(origin, 0, 5, -1)), std::nullopt);
    EXPECT_EQ(CompassGeometry::shownHeading(std::nullopt, std::nullopt), std::nullopt);
}

TEST(CompassGeometry, ZoomRules)
{
    // The scale is metres / 700, held between 0.25 and 4: 350 / 700 = 0.5, 10 m stops at 0.25 and
    // 9000 m at 4.
    const std::pair<double, double> autoZoom[] = {{700, 1}, {1400, 2}, {350, 0.5}, {175, 0.25}, {10, 0.25}, {2800, 4}, {9000, 4}};
    for (const auto &[metres, scale] : autoZoom)
        EXPECT_DOUBLE_EQ(CompassGeometry::autoZoomScale(metres), scale) << metres;

    // A pinch from 1 with gesture scales 1.2 and then 1.4.
    double scale = CompassGeometry::pinchScale(1.0, 1.0, 1.2);
    // Half of the change in gesture scale is applied as a factor: 1 * (1 + (1.2 - 1.0) / 2) = 1.1,
    // then 1.1 * (1 + (1.4 - 1.2) / 2) = 1.21.
    EXPECT_DOUBLE_EQ(scale, 1.1);
    scale = CompassGeometry::pinchScale(scale, 1.2, 1.4);
    EXPECT_DOUBLE_EQ(scale, 1.21);
    // Unclamped these would be 3.9 * 2 = 7.8 and 0.3 * 0.55 = 0.165.
    EXPECT_EQ(CompassGeometry::pinchScale(3.9, 1.0, 3.0), 4.0);
    EXPECT_EQ(CompassGeometry::pinchScale(0.3, 1.0, 0.1), 0.25);
}

TEST(CompassGeometry, SarTypeStyles)
{
    struct Case {
        SarMarkerType type;
        QRgb color, edge;
        const char *icon;
    };
    const Case cases[] = {
        {SarMarkerType::foundPerson, 0x4CAF50, 0x1B5E20, "location_history"},
        {SarMarkerType::fire, 0xF44336, 0xB71C1C, "local_fire_department"},
        {SarMarkerType::stagingArea, 0xFF9800, 0xE65100, "home_work"},
        {SarMarkerType::object, 0x9C27B0, 0x4A148C, "inventory_2"},
        {SarMarkerType::unknown, 0x9E9E9E, 0x212121, "help_outline"},
    };
    for (const Case &c : cases) {
        const SarTypeStyle style = CompassGeometry::sarTypeStyle(c.type);
        // QColor::rgb() carries the alpha in its top byte, which the table leaves out, so it is
        // masked off.
        EXPECT_EQ(style.color.rgb() & 0xFFFFFF, c.color) << c.icon;
        EXPECT_EQ(style.edgeColor.rgb() & 0xFFFFFF, c.edge) << c.icon;
        EXPECT_EQ(style.icon, QLatin1String(c.icon));
    }
}

TEST(CompassGeometry, RoundedNumbersGoHalfAwayFromZeroWithoutMinusZero)
{
    EXPECT_EQ(CompassGeometry::rounded(359.6), QStringLiteral("360"));
    EXPECT_EQ(CompassGeometry::rounded(0.4), QStringLiteral("0"));
    EXPECT_EQ(CompassGeometry::rounded(2.5), QStringLiteral("3"));
    EXPECT_EQ(CompassGeometry::rounded(-2.5), QStringLiteral("-3"));
    // Rounding -0.4 gives a negative zero, which would print as "-0" if its sign were kept.
    EXPECT_EQ(CompassGeometry::rounded(-0.4), QStringLiteral("0"));
}
