#pragma once

#include "models/contact_telemetry.h"

#include <QByteArray>

// Decodes a Cayenne LPP telemetry payload. The published type codes and scalings, except the GPS
// record: 12 bytes of little-endian signed 32-bit latitude, longitude (millionths of a degree)
// and altitude (centimetres).
class CayenneLppParser {
public:
    CayenneLppParser() = delete;

    // Always a record, stamped with the decoding time. Decoding stops at an unknown type or a
    // record cut short; the values decoded before stay in the result.
    static ContactTelemetry parse(const QByteArray &bytes);
};
