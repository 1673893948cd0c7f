#pragma once

#include "location/location_service.h"

#include <QVariant>

#include <optional>

// What the host's location component and the application's side of it say to each other.
namespace bw::location_channel {

inline const QString methods = QStringLiteral("brimwave/location");
// Position stream; listen arguments {distanceFilterMeters: int >= 0}. Each event is a position
// map; an error event carries the service's text and, when `last`, the stream has ended.
inline const QString positions = QStringLiteral("brimwave/location/positions");

inline const QString isLocationServiceEnabled = QStringLiteral("isLocationServiceEnabled");
inline const QString checkPermission = QStringLiteral("checkPermission");
inline const QString requestPermission = QStringLiteral("requestPermission");
// Arguments {timeLimitMs: int > 0}; answers a position map.
inline const QString getCurrentPosition = QStringLiteral("getCurrentPosition");
inline const QString openLocationSettings = QStringLiteral("openLocationSettings");
inline const QString openAppSettings = QStringLiteral("openAppSettings");

// Error code of a failed position request or stream; the message is the service's own text.
inline const QString locationError = QStringLiteral("locationError");

QVariantMap toVariant(const Position &position);
// Nothing when a field is missing, of the wrong kind, not finite or out of range.
std::optional<Position> positionFromVariant(const QVariant &value);

QString permissionName(LocationPermission permission);
std::optional<LocationPermission> permissionFromName(const QString &name);

} // namespace bw::location_channel
