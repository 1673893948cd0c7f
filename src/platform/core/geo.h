#pragma once

#include "core/text_format.h"

#include <QString>

#include <cmath>
#include <optional>

namespace bw {

// A position in degrees (WGS-84).
struct LatLng {
    double latitude = 0;
    double longitude = 0;

    // Diagnostic text form: "LatLng(latitude:46.0569, longitude:14.5058)".
    QString toString() const
    {
        return QStringLiteral("LatLng(latitude:") + bw::formatDouble(latitude) + QStringLiteral(", longitude:")
            + bw::formatDouble(longitude) + QLatin1Char(')');
    }

    friend bool operator==(const LatLng &, const LatLng &) = default;
};

// A latitude/longitude box; south-west and north-east corners.
struct LatLngBounds {
    LatLng southWest;
    LatLng northEast;

    double south() const { return southWest.latitude; }
    double west() const { return southWest.longitude; }
    double north() const { return northEast.latitude; }
    double east() const { return northEast.longitude; }
    LatLng center() const
    {
        return {(southWest.latitude + northEast.latitude) / 2, (southWest.longitude + northEast.longitude) / 2};
    }
    bool contains(const LatLng &p) const
    {
        return p.latitude >= south() && p.latitude <= north() && p.longitude >= west() && p.longitude <= east();
    }

    friend bool operator==(const LatLngBounds &, const LatLngBounds &) = default;
};

namespace geo {


inline constexpr double earthRadiusMeters = 6'371'000.0;

// Great-circle distance on a sphere of radius 6 371 000 m, in metres.
double haversineDistance(const LatLng &a, const LatLng &b);

// Geodesic distance on the WGS-84 ellipsoid by Vincenty's inverse formula, in metres. Coincident
// points give 0; nullopt when the iteration does not converge in 200 rounds (nearly antipodal
// points) or the input is not finite.
std::optional<double> vincentyDistance(const LatLng &a, const LatLng &b);

// Initial bearing from a to b in degrees, 0 to 360, clockwise from north.
double initialBearing(const LatLng &a, const LatLng &b);

} // namespace geo

} // namespace bw
