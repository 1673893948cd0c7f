#pragma once

#include <QString>

// The five text forms in which a position is shown to the user: decimal degrees,
// degrees-minutes-seconds, degrees and decimal minutes, an approximate grid zone and the
// application's own grid code. Pure functions of (latitude, longitude) in degrees; the contact
// details and the location display share them. A non-finite coordinate gives the empty text
// (positions from the mesh are checked before they get here).
class CoordinateFormats {
public:
    // "46.056900, 14.505800": 6 decimals, minus signs kept.
    static QString decimalDegrees(double latitude, double longitude);
    // "46°3'24.84\"N, 14°30'20.88\"E".
    static QString convertToDMS(double latitude, double longitude);
    // "46° 3.4140'N, 14° 30.3480'E".
    static QString convertToDDM(double latitude, double longitude);
    // Only the grid zone designator, "33T (approximate)"; the special zones around Norway and
    // Svalbard are not applied.
    static QString convertToMGRS(double latitude, double longitude);
    // "QG4R84X9+F28CMV8Q": 8 pairs of latitude and longitude characters with a "+" after the
    // fourth pair. Not the published Open Location Code.
    static QString convertToPlusCode(double latitude, double longitude);

    // "N" for a latitude of 0 or more (negative zero too), else "S"; "E" / "W" for a longitude.
    static QChar hemisphereLetter(bool isLatitude, double value);

    // Degrees, minutes and seconds of a magnitude, rounded to hundredths of a second first and
    // then carried, so the seconds never read 60.00 and the minutes never 60.
    struct DmsParts {
        double degrees = 0; // whole degrees (kept as a double: unbounded input must not overflow)
        int minutes = 0;
        QString seconds;    // 2 decimals
    };
    static DmsParts dmsParts(double magnitude);
};
