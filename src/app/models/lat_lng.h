#pragma once

#include "core/text_format.h"

#include <QString>

#include <cmath>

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
