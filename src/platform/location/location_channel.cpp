/*
 * Translates positions and permissions to and from the plain values that cross the location
 * channel. Outgoing positions have their non-finite numbers replaced, so the map holds ordinary
 * numbers. Incoming maps are checked by kind and range: coordinates and timestamp are required,
 * while the other fields fall back to defaults. Permissions use one name table for both
 * directions, which keeps the two sides in step.
 */
#include "location/location_channel.h"

#include "engine/channel_arguments.h"

#include <QDateTime>

#include <cmath>

namespace bw::location_channel {

namespace {

// Gives nothing for a missing key, a value of another type, NaN or infinity. The text "12" is
// refused too, although QVariant could convert it.
std::optional<double> finiteNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    const auto type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Float)
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QVariantMap toVariant(const Position &position)
{
    auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
    // Heading falls back to -1 instead of 0, because 0 degrees is a real heading, due north.
    return {
        {QStringLiteral("latitude"), finite(position.latitude)},
        {QStringLiteral("longitude"), finite(position.longitude)},
        {QStringLiteral("timestamp"), position.timestamp.isValid() ? position.timestamp.toMSecsSinceEpoch() : qint64(0)},
        {QStringLiteral("altitude"), finite(position.altitude)},
        {QStringLiteral("accuracy"), finite(position.accuracy)},
        {QStringLiteral("heading"), std::isfinite(position.heading) ? position.heading : -1.0},
        {QStringLiteral("headingAccuracy"), finite(position.headingAccuracy)},
        {QStringLiteral("speed"), finite(position.speed)},
        {QStringLiteral("speedAccuracy"), finite(position.speedAccuracy)},
        {QStringLiteral("isMocked"), position.isMocked},
    };
}

std::optional<Position> positionFromVariant(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto latitude = finiteNumber(map, QStringLiteral("latitude"));
    const auto longitude = finiteNumber(map, QStringLiteral("longitude"));
    // The limits themselves are allowed: latitude 90 passes and 90.5 is refused.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    const QVariant timestamp = map.value(QStringLiteral("timestamp"));
    // Only whole milliseconds are taken; a timestamp sent as a double makes the whole position
    // unreadable.
    if (timestamp.typeId() != QMetaType::LongLong && timestamp.typeId() != QMetaType::Int)
        return std::nullopt;
    Position position;
    position.latitude = *latitude;
    position.longitude = *longitude;
    // Local time changes only how the moment is shown, not the moment itself.
    position.timestamp = QDateTime::fromMSecsSinceEpoch(timestamp.toLongLong()).toLocalTime();
    // From here on a missing or unusable field does not reject the position; it takes the same
    // default as in a new Position.
    position.altitude = finiteNumber(map, QStringLiteral("altitude")).value_or(0);
    position.accuracy = finiteNumber(map, QStringLiteral("accuracy")).value_or(0);
    position.heading = finiteNumber(map, QStringLiteral("heading")).value_or(-1);
    position.headingAccuracy = finiteNumber(map, QStringLiteral("headingAccuracy")).value_or(0);
    position.speed = finiteNumber(map, QStringLiteral("speed")).value_or(0);
    position.speedAccuracy = finiteNumber(map, QStringLiteral("speedAccuracy")).value_or(0);
    position.isMocked = map.value(QStringLiteral("isMocked")).toBool();
    return position;
}

namespace {
// The first entry is what an unknown value is called.
constexpr engine::NamedValue<LocationPermission> permissionNames[] = {
    {LocationPermission::unableToDetermine, "unableToDetermine"},
    {LocationPermission::denied, "denied"},
    {LocationPermission::deniedForever, "deniedForever"},
    {LocationPermission::whileInUse, "whileInUse"},
    {LocationPermission::always, "always"},
};
} // namespace

QString permissionName(LocationPermission permission) { return engine::nameOf(permissionNames, permission); }

std::optional<LocationPermission> permissionFromName(const QString &name)
{
    return engine::valueNamed(permissionNames, name);
}

} // namespace bw::location_channel
