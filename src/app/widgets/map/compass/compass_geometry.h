#pragma once

#include "location/location_service.h"
#include "models/lat_lng.h"
#include "models/sar_marker.h"

#include <QColor>
#include <QString>

#include <optional>

class AppLocalizations;

enum class HeadingAccuracySeverity { low, medium, high };

// How far the shown heading can be trusted: a message for the user (none when it is good) and
// how loudly to show it.
struct HeadingAccuracyInfo {
    std::optional<QString> message;
    HeadingAccuracySeverity severity = HeadingAccuracySeverity::low;
};

// The colour, the dark edge of the large compass and the icon of a SAR marker type.
struct SarTypeStyle {
    QColor color;
    QColor edgeColor;
    QString icon;
};

// The rules the compass views share: distance and bearing from the own position to a target,
// their texts, the heading shown and how far it is trusted, and the zoom rules. Pure functions,
// without state and without failure; no widget needed.
class CompassGeometry {
public:
    static constexpr double minScale = 0.25;
    static constexpr double maxScale = 4.0;
    // The target distance that auto zoom shows at scale 1.
    static constexpr double autoZoomMetres = 700.0;

    // Metres, haversine on the 6 371 000 m sphere; antipodal points give half its circumference.
    static double calculateDistance(double lat1, double lon1, double lat2, double lon2);
    // Initial bearing from the first point to the second, degrees in [0, 360).
    static double calculateBearing(double lat1, double lon1, double lat2, double lon2);
    static double calculateDistance(const LatLng &from, const LatLng &to)
    {
        return calculateDistance(from.latitude, from.longitude, to.latitude, to.longitude);
    }
    static double calculateBearing(const LatLng &from, const LatLng &to)
    {
        return calculateBearing(from.latitude, from.longitude, to.latitude, to.longitude);
    }

    // "1.2km" from 1000 m up, else whole metres "350m".
    static QString formatDistance(double metres);
    // One of "N", "NE", "E", "SE", "S", "SW", "W", "NW".
    static QString compassDirection(double bearing);
    // A number rounded to the nearest whole one, halves away from zero, never "-0".
    static QString rounded(double value);
    // "ahead" within 10°, else "20° right" / "20° left" of the heading.
    static QString formatRelativeBearing(const AppLocalizations &l10n, double bearing, double heading);

    static SarTypeStyle sarTypeStyle(SarMarkerType type);

    // The compass heading when there is one, else the fix's own heading when it has one (0 or more).
    static std::optional<double> shownHeading(std::optional<double> compassHeading,
                                              const std::optional<bw::Position> &fix);
    static HeadingAccuracyInfo headingAccuracyInfo(std::optional<double> compassHeading,
                                                   std::optional<double> compassAccuracy,
                                                   const std::optional<bw::Position> &fix);

    // The compass zoom that fits a target at `metres`: 700 m gives 1, within [0.25, 4].
    static double autoZoomScale(double metres);
    // One pinch update: the zoom follows half the gesture's change since the last update.
    static double pinchScale(double current, double lastGestureScale, double gestureScale);

    static bool isUsable(const LatLng &position)
    {
        return std::isfinite(position.latitude) && std::isfinite(position.longitude);
    }
};
