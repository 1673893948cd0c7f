#pragma once

#include "utils/parse_result.h"

#include <QString>

#include <optional>

// The outcome of a check of user input; the error text is fixed English in every language.
struct ValidationResult {
    bool isValid = false;
    std::optional<QString> errorMessage; // none when valid

    static ValidationResult valid() { return {.isValid = true}; }
    static ValidationResult invalid(QString message) { return {.isValid = false, .errorMessage = std::move(message)}; }

    // "Valid" or "Invalid: " + the error text.
    QString toString() const;
};

// The four edges of a map region as typed; a field that does not read as a number is none.
struct RegionBounds {
    std::optional<double> north;
    std::optional<double> south;
    std::optional<double> east;
    std::optional<double> west;
};

// Checks what the user types before it is used: marker notes, positions, map regions, the radio
// frequency and the transmit power. Stateless; nothing throws. Ranges include both ends, and a
// value that is not finite is outside every range. Parsers trim the text first and accept only
// plain decimal numbers ("nan", "inf", hex and trailing text are format errors).
class ValidationService {
public:
    static constexpr int defaultMaxTxPower = 22;
    static constexpr int minTxPower = -9;
    static constexpr qsizetype maxNameLength = 100;

    static ValidationService &instance();

    // Not blank, and at most 100 UTF-16 code units counted before trimming.
    ValidationResult validateName(const QString &name) const;
    ValidationResult validateCoordinates(double latitude, double longitude) const;
    // All four given, each in range (north, south, east, west), north above south, east above west.
    ValidationResult validateBounds(const RegionBounds &bounds) const;

    ParseResult<double> parseLatitude(const QString &text) const;
    ParseResult<double> parseLongitude(const QString &text) const;
    ParseResult<double> parseFrequency(const QString &text) const; // MHz
    // A whole number of dBm from -9 to `maxPower` (22 when none).
    ParseResult<int> parseTxPower(const QString &text, std::optional<int> maxPower = std::nullopt) const;
    ValidationResult validateTxPower(int power, std::optional<int> maxPower = std::nullopt) const;

private:
    ValidationService() = default;
};
