/*
 * Formats an advert on one line, with six decimals per coordinate and the time converted to local
 * time.
 */
#include "models/advert_location.h"

#include "core/text_format.h"

QString AdvertLocation::toString() const
{
    return QStringLiteral("AdvertLocation(lat: ") + bw::formatFixed(location.latitude, 6) + QStringLiteral(", lon: ")
        + bw::formatFixed(location.longitude, 6) + QStringLiteral(", time: ")
        + timestamp.toLocalTime().toString(Qt::ISODateWithMs) + QLatin1Char(')');
}
