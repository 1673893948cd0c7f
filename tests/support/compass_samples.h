#pragma once

// Targets and fixes around one own position, for the compass views' tests and page renderings.
// Header only: it needs the application's records, which the support library does not link.

#include "core/clock.h"
#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_marker.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <numbers>

namespace bw::test::compass {

inline const LatLng origin{46.0569, 14.5058};

// The point `metres` from `from` along the initial bearing `bearing` on the 6 371 000 m sphere.
inline LatLng offset(const LatLng &from, double bearing, double metres)
{
    const double rad = std::numbers::pi / 180.0;
    const double delta = metres / 6'371'000.0;
    const double theta = bearing * rad;
    const double phi1 = from.latitude * rad;
    const double lambda1 = from.longitude * rad;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    return {phi2 / rad, lambda2 / rad};
}

inline bw::Position fix(const LatLng &at, double altitude = 0, double accuracy = 5, double heading = -1,
                        double headingAccuracy = 0)
{
    bw::Position position;
    position.latitude = at.latitude;
    position.longitude = at.longitude;
    position.altitude = altitude;
    position.accuracy = accuracy;
    position.heading = heading;
    position.headingAccuracy = headingAccuracy;
    position.timestamp = bw::Clock::instance().now();
    return position;
}

// A contact advertised at `at` (no position when absent), its key filled with `keyByte`.
inline Contact contact(const QString &name, ContactType type, std::optional<LatLng> at, char keyByte)
{
    Contact c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.advName = name;
    c.lastAdvert = bw::Clock::instance().now().toSecsSinceEpoch();
    if (at) {
        c.advLat = int(std::lround(at->latitude * 1e6));
        c.advLon = int(std::lround(at->longitude * 1e6));
    }
    return c;
}

inline SarMarker marker(const QString &id, SarMarkerType type, const LatLng &at, const QString &notes = {},
                        qint64 secondsAgo = 300)
{
    SarMarker m;
    m.id = id;
    m.type = type;
    m.location = at;
    m.timestamp = bw::Clock::instance().now().addSecs(-secondsAgo);
    if (!notes.isEmpty())
        m.notes = notes;
    m.customEmoji = type.emoji();
    return m;
}

} // namespace bw::test::compass
