#pragma once

#include "models/lat_lng.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

// One advertised position of a contact with the time of its advert. Equal when latitude,
// longitude and time are all equal.
struct AdvertLocation {
    LatLng location;
    QDateTime timestamp;

    // Diagnostic text form.
    QString toString() const;

    friend bool operator==(const AdvertLocation &a, const AdvertLocation &b)
    {
        return a.location == b.location && a.timestamp == b.timestamp;
    }
    friend size_t qHash(const AdvertLocation &entry, size_t seed = 0)
    {
        return qHashMulti(seed, entry.location.latitude, entry.location.longitude, entry.timestamp.toMSecsSinceEpoch());
    }
};
