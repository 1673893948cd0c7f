#pragma once

#include "models/lat_lng.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The last decoded telemetry of a contact.
struct ContactTelemetry {
    std::optional<LatLng> gpsLocation;
    std::optional<double> batteryPercentage; // 0 to 100
    std::optional<double> batteryMilliVolts;
    std::optional<double> temperature; // °C
    QDateTime timestamp;               // when the payload was decoded here, not when the node measured
    std::optional<double> humidity;    // percent
    std::optional<double> pressure;    // hPa
    // Further decoded values by key: a JSON object of numbers and nested objects, kept in the
    // order the values were decoded so that it is stored unchanged.
    std::optional<nlohmann::ordered_json> extraSensorData;

    // Decoded less than 5 whole minutes ago.
    bool isRecent() const;

    // Diagnostic text form.
    QString toString() const;
};
