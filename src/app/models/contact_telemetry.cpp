/*
 * Judges whether a contact's telemetry is still fresh by the age of its decode time, and renders
 * the main readings as one line of diagnostic text.
 */
#include "models/contact_telemetry.h"

#include "core/text_format.h"
#include "models/record_age.h"

namespace {

constexpr qint64 recentMinutes = 5;

QString numberOrNull(const std::optional<double> &value)
{
    return value ? bw::formatDouble(*value) : QStringLiteral("null");
}

} // namespace

bool ContactTelemetry::isRecent() const { return RecordAge::wholeMinutesSince(timestamp) < recentMinutes; }

QString ContactTelemetry::toString() const
{
    const QString gps = gpsLocation ? gpsLocation->toString() : QStringLiteral("null");
    // The units are appended whatever the value, so a missing battery reads "null%".
    return QStringLiteral("ContactTelemetry(gps: ") + gps + QStringLiteral(", battery: ") + numberOrNull(batteryPercentage)
        + QStringLiteral("%, temp: ") + numberOrNull(temperature) + QStringLiteral("°C, time: ")
        + timestamp.toLocalTime().toString(Qt::ISODateWithMs) + QLatin1Char(')');
}
