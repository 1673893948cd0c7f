#pragma once

#include "models/lat_lng.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// One recorded own position.
struct TrailPoint {
    LatLng position;
    QDateTime timestamp; // when the point was added
    double accuracy = 0; // metres, as the location service gives it
    double speed = 0;    // metres per second, as the location service gives it

    friend bool operator==(const TrailPoint &, const TrailPoint &) = default;
};

// The track of the user's own positions, kept in memory only. Unlike the other records its point
// list grows in place while the trail is recorded.
struct LocationTrail {
    QString id;                       // epoch milliseconds at the start, decimal
    QList<TrailPoint> points;         // oldest first
    QDateTime startTime;
    std::optional<QDateTime> endTime; // empty while active
    bool isActive = true;

    QList<LatLng> latLngPoints() const;
    // Zero without points; else from the start to the end, or to now while there is no end.
    std::chrono::milliseconds duration() const;
    // Metres: the sum of the geodesic (Vincenty, WGS-84) legs between consecutive points, each leg
    // rounded to whole metres. A leg without a finite length counts 0.
    double totalDistance() const;

    friend bool operator==(const LocationTrail &, const LocationTrail &) = default;
};
