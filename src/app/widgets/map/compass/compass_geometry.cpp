/*
 * Turns positions, headings and accuracies into the numbers, texts and styles that the compass
 * views show. Distance and bearing come from bw::geo, and the text functions format such values
 * for display. shownHeading() and headingAccuracyInfo() choose their source in the same order,
 * compass before fix, so the warning speaks of the heading on display. Non-finite values are
 * caught before a cast to int or a clamp, and nothing is kept between calls.
 */
#include "widgets/map/compass/compass_geometry.h"

#include "core/geo.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <cmath>

double CompassGeometry::calculateDistance(double lat1, double lon1, double lat2, double lon2)
{
    return bw::geo::haversineDistance({lat1, lon1}, {lat2, lon2});
}

double CompassGeometry::calculateBearing(double lat1, double lon1, double lat2, double lon2)
{
    return bw::geo::initialBearing({lat1, lon1}, {lat2, lon2});
}

QString CompassGeometry::rounded(double value)
{
    // Adding 0 turns a rounded -0 into 0.
    return bw::formatFixed(std::round(value) + 0.0, 0);
}

QString CompassGeometry::formatDistance(double metres)
{
    if (metres >= 1000)
        return bw::formatFixed(metres / 1000, 1) + QStringLiteral("km");
    return rounded(metres) + QLatin1Char('m');
}

QString CompassGeometry::compassDirection(double bearing)
{
    static const char *const names[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    if (!std::isfinite(bearing))
        return QStringLiteral("N");
    // Adding 22.5 centres each 45° sector on its name, and the modulo folds full turns: 350 gives
    // floor(372.5 / 45) = 8, then 0, which is N. A negative bearing leaves a negative remainder,
    // so -30 gives -1, then 7, which is NW.
    const double index = std::fmod(std::floor((bearing + 22.5) / 45), 8.0);
    return QLatin1String(names[int(index < 0 ? index + 8 : index)]);
}

QString CompassGeometry::formatRelativeBearing(const AppLocalizations &l10n, double bearing, double heading)
{
    double d = bearing - heading;
    if (!std::isfinite(d))
        return l10n.ahead();
    // fmod leaves d between -360 and 360, and the step below folds it to the shorter way round.
    // Bearing 10 with heading 350 gives -340, then 20, so the target is 20° to the right.
    d = std::fmod(d, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    // Rounding comes before the test against 10, so 9.4 reads as ahead while 9.6 becomes 10 and
    // names a side.
    const double n = std::round(std::fabs(d));
    if (n < 10)
        return l10n.ahead();
    return d > 0 ? l10n.degreesRight(int(n)) : l10n.degreesLeft(int(n));
}

SarTypeStyle CompassGeometry::sarTypeStyle(SarMarkerType type)
{
    switch (SarMarkerTypeMember(type)) {
    case SarMarkerType::foundPerson:
        return {QColor(0x4CAF50), QColor(0x1B5E20), QStringLiteral("location_history")};
    case SarMarkerType::fire:
        return {QColor(0xF44336), QColor(0xB71C1C), QStringLiteral("local_fire_department")};
    case SarMarkerType::stagingArea:
        return {QColor(0xFF9800), QColor(0xE65100), QStringLiteral("home_work")};
    case SarMarkerType::object:
        return {QColor(0x9C27B0), QColor(0x4A148C), QStringLiteral("inventory_2")};
    case SarMarkerType::unknown:
        break;
    }
    return {QColor(0x9E9E9E), QColor(0x212121), QStringLiteral("help_outline")};
}

std::optional<double> CompassGeometry::shownHeading(std::optional<double> compassHeading,
                                                    const std::optional<bw::Position> &fix)
{
    // Presence counts, not value: a compass heading of 0 is north and still wins.
    if (compassHeading)
        return compassHeading;
    if (fix && fix->heading >= 0)
        return fix->heading;
    return std::nullopt;
}

HeadingAccuracyInfo CompassGeometry::headingAccuracyInfo(std::optional<double> compassHeading,
                                                         std::optional<double> compassAccuracy,
                                                         const std::optional<bw::Position> &fix)
{
    using enum HeadingAccuracySeverity;
    const auto plusMinus = [](double accuracy) { return QStringLiteral("(±") + rounded(accuracy) + QStringLiteral("°)"); };
    if (compassHeading) {
        if (!compassAccuracy)
            return {QStringLiteral("Compass accuracy unknown"), low};
        const double accuracy = *compassAccuracy;
        // Both limits are exclusive: exactly 30 is still moderate, and exactly 15 gives no
        // message.
        if (accuracy > 30)
            return {QStringLiteral("Low compass accuracy ") + plusMinus(accuracy) + QStringLiteral(". Calibrate device."),
                    high};
        if (accuracy > 15)
            return {QStringLiteral("Moderate compass accuracy ") + plusMinus(accuracy), medium};
        return {std::nullopt, low};
    }
    if (fix && fix->heading >= 0) {
        const double accuracy = fix->headingAccuracy;
        // Written as a negation so that NaN also counts as unknown.
        if (!(accuracy > 0))
            return {QStringLiteral("Using GPS heading (accuracy unknown)"), low};
        if (accuracy > 30)
            return {QStringLiteral("Low GPS heading accuracy ") + plusMinus(accuracy) +
                        QStringLiteral(". Move faster or use compass."),
                    high};
        if (accuracy > 15)
            return {QStringLiteral("Moderate GPS heading accuracy ") + plusMinus(accuracy), medium};
        return {std::nullopt, low};
    }
    return {QStringLiteral("No heading available"), high};
}

double CompassGeometry::autoZoomScale(double metres)
{
    // NaN would pass through std::clamp unchanged, so it is caught here.
    if (!std::isfinite(metres))
        return maxScale;
    return std::clamp(metres / autoZoomMetres, minScale, maxScale);
}

double CompassGeometry::pinchScale(double current, double lastGestureScale, double gestureScale)
{
    // At zoom 2, a gesture going from 1.0 to 1.2 gives 2 * (0.2 * 0.5 + 1) = 2.2.
    const double next = current * ((gestureScale - lastGestureScale) * 0.5 + 1);
    if (!std::isfinite(next))
        return current;
    return std::clamp(next, minScale, maxScale);
}
