/*
 * Turns a latitude and longitude into display text by plain arithmetic, with no state kept between
 * calls. The five conversions return empty text for NaN or infinity before any rounding, integer
 * cast or table lookup. The minute-based forms work on the magnitude and show the sign as a
 * hemisphere letter, while the grid forms shift the position by 180 and by 80 or 90 degrees first.
 */
#include "utils/coordinate_formats.h"

#include "core/text_format.h"

#include <algorithm>
#include <cmath>

namespace {

// Twenty characters, one for each base-20 digit that convertToPlusCode produces.
constexpr char16_t kPlusCodeAlphabet[] = u"23456789CFGHJMPQRVWX";
constexpr char16_t kBandLetters[] = u"CDEFGHJKLMNPQRSTUVWX";

bool finite(double latitude, double longitude) { return std::isfinite(latitude) && std::isfinite(longitude); }

QString wholeNumber(double value) { return bw::formatFixed(value, 0); }

// The non-negative remainder of a division, in double arithmetic.
double positiveMod(double value, double divisor)
{
    // fmod keeps the dividend's sign: -3 against 20 gives -3, which is lifted to 17.
    const double r = std::fmod(value, divisor);
    return r < 0 ? r + divisor : r;
}

QString dmsPart(bool isLatitude, double value)
{
    const CoordinateFormats::DmsParts parts = CoordinateFormats::dmsParts(std::fabs(value));
    return wholeNumber(parts.degrees) + QStringLiteral("°") + QString::number(parts.minutes) + QLatin1Char('\'') +
           parts.seconds + QLatin1Char('"') + CoordinateFormats::hemisphereLetter(isLatitude, value);
}

QString ddmPart(bool isLatitude, double value)
{
    const double magnitude = std::fabs(value);
    double degrees = std::floor(magnitude);
    QString minutes = bw::formatFixed((magnitude - degrees) * 60, 4);
    // Rounding happens in the formatting, so the carry is tested on the text: 45.9999999 formats
    // as 60.0000 minutes and becomes 46° 0.0000'.
    if (minutes == QLatin1String("60.0000")) {
        degrees += 1;
        minutes = QStringLiteral("0.0000");
    }
    return wholeNumber(degrees) + QStringLiteral("° ") + minutes + QLatin1Char('\'') +
           CoordinateFormats::hemisphereLetter(isLatitude, value);
}

} // namespace

QChar CoordinateFormats::hemisphereLetter(bool isLatitude, double value)
{
    if (isLatitude)
        return value >= 0 ? QLatin1Char('N') : QLatin1Char('S');
    return value >= 0 ? QLatin1Char('E') : QLatin1Char('W');
}

CoordinateFormats::DmsParts CoordinateFormats::dmsParts(double magnitude)
{
    // Expects a non-negative value; dmsPart passes the absolute value.
    DmsParts parts;
    parts.degrees = std::floor(magnitude);
    const double minutesTotal = (magnitude - parts.degrees) * 60;
    parts.minutes = int(std::floor(minutesTotal));
    parts.seconds = bw::formatFixed((minutesTotal - parts.minutes) * 60, 2);
    // For 14.9999999 the minutes are 59 and the seconds format as 60.00. They turn into 0.00 and
    // minute 60, which the next step carries to 15 degrees, so the seconds must be handled first.
    if (parts.seconds == QLatin1String("60.00")) {
        parts.seconds = QStringLiteral("0.00");
        parts.minutes += 1;
    }
    if (parts.minutes >= 60) {
        parts.minutes -= 60;
        parts.degrees += 1;
    }
    return parts;
}

QString CoordinateFormats::decimalDegrees(double latitude, double longitude)
{
    if (!finite(latitude, longitude))
        return {};
    return bw::formatFixed(latitude, 6) + QStringLiteral(", ") + bw::formatFixed(longitude, 6);
}

QString CoordinateFormats::convertToDMS(double latitude, double longitude)
{
    if (!finite(latitude, longitude))
        return {};
    return dmsPart(true, latitude) + QStringLiteral(", ") + dmsPart(false, longitude);
}

QString CoordinateFormats::convertToDDM(double latitude, double longitude)
{
    if (!finite(latitude, longitude))
        return {};
    return ddmPart(true, latitude) + QStringLiteral(", ") + ddmPart(false, longitude);
}

QString CoordinateFormats::convertToMGRS(double latitude, double longitude)
{
    if (!finite(latitude, longitude))
        return {};
    // Zones are 6 degrees wide and counted from 1 at longitude -180: 14.5058 gives floor(32.4) + 1
    // = 33.
    const double zone = std::floor((longitude + 180) / 6) + 1;
    // Bands are 8 degrees high from latitude -80, so 46.0569 gives index 15, the letter T. The
    // clamp keeps the index inside the 20 letters: latitude 84 computes 20 and takes 19, X.
    const double band = std::clamp(std::floor((latitude + 80) / 8), 0.0, 19.0);
    return wholeNumber(zone) + QChar(kBandLetters[int(band)]) + QStringLiteral(" (approximate)");
}

QString CoordinateFormats::convertToPlusCode(double latitude, double longitude)
{
    if (!finite(latitude, longitude))
        return {};
    double x = (longitude + 180) / 360;
    double y = (latitude + 90) / 180;
    QString code;
    code.reserve(17);
    // Each round takes the next base-20 digit of both fractions and carries the remainder on.
    // Latitude 46.0569 starts as y = 0.75587, so y * 20 = 15.117 gives digit 15, Q, and 0.117 goes
    // into the next round.
    for (int k = 0; k < 8; ++k) {
        if (k == 4)
            code += QLatin1Char('+');
        const double a = std::floor(y * 20);
        const double b = std::floor(x * 20);
        // The wrap keeps the index within the table when a coordinate is at or beyond its limit:
        // at latitude 90 the digit 20 becomes 0.
        code += QChar(kPlusCodeAlphabet[int(positiveMod(a, 20))]);
        code += QChar(kPlusCodeAlphabet[int(positiveMod(b, 20))]);
        y = positiveMod(y * 20, 1.0);
        x = positiveMod(x * 20, 1.0);
    }
    return code;
}
