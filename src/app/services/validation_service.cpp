/*
 * Turns typed text into checked numbers and reports the first rule that a value breaks. The
 * decimal parsers share parseNumberIn(), while the transmit power is parsed as a whole number and
 * then handed to validateTxPower(). Failures come back as results with a message, and the order of
 * the checks decides which message the user sees.
 */
#include "services/validation_service.h"

#include "core/text_format.h"

#include <algorithm>
#include <limits>

namespace {

// Shared by the parsers, validateCoordinates() and validateBounds(), which puts the name of the
// edge in front.
const QString latitudeRange = QStringLiteral("Latitude must be between -90.0 and +90.0");
const QString longitudeRange = QStringLiteral("Longitude must be between -180.0 and +180.0");
const QString invalidNumber = QStringLiteral("Invalid number format");

// Written so that NaN, which compares false with everything, is outside.
bool within(double value, double low, double high) { return value >= low && value <= high; }
bool isLatitude(double value) { return within(value, -90, 90); }
bool isLongitude(double value) { return within(value, -180, 180); }

// Checks in the order empty, format, range, each with its own text. For the frequency, blanks give
// requiredText, "abc" gives invalidNumber and "1020.5" gives rangeText.
ParseResult<double> parseNumberIn(const QString &text, const QString &requiredText, double low, double high,
                                  const QString &rangeText)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ParseResult<double>::failure(requiredText);
    const auto number = bw::parseDouble(trimmed);
    if (!number)
        return ParseResult<double>::failure(invalidNumber);
    if (!within(*number, low, high))
        return ParseResult<double>::failure(rangeText);
    return ParseResult<double>::success(*number);
}

} // namespace

QString ValidationResult::toString() const
{
    return isValid ? QStringLiteral("Valid") : QStringLiteral("Invalid: ") + errorMessage.value_or(QString());
}

ValidationService &ValidationService::instance()
{
    // Built on the first call; C++ guarantees that this happens once even when threads race for
    // it.
    static ValidationService service;
    return service;
}

ValidationResult ValidationService::validateName(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return ValidationResult::invalid(QStringLiteral("Name cannot be empty"));
    // Trimming serves only the blank test above. 98 letters followed by three spaces make 101
    // units and are refused.
    if (name.size() > maxNameLength)
        return ValidationResult::invalid(QStringLiteral("Name must not exceed 100 characters"));
    return ValidationResult::valid();
}

ValidationResult ValidationService::validateCoordinates(double latitude, double longitude) const
{
    // When both values are out of range, only the latitude is reported.
    if (!isLatitude(latitude))
        return ValidationResult::invalid(latitudeRange);
    if (!isLongitude(longitude))
        return ValidationResult::invalid(longitudeRange);
    return ValidationResult::valid();
}

ValidationResult ValidationService::validateBounds(const RegionBounds &bounds) const
{
    // Has to come first, because the optionals are dereferenced right after it.
    if (!bounds.north || !bounds.south || !bounds.east || !bounds.west)
        return ValidationResult::invalid(QStringLiteral("All coordinates are required (North, South, East, West)"));
    const double north = *bounds.north;
    const double south = *bounds.south;
    const double east = *bounds.east;
    const double west = *bounds.west;
    if (!isLatitude(north))
        return ValidationResult::invalid(QStringLiteral("North: ") + latitudeRange);
    if (!isLatitude(south))
        return ValidationResult::invalid(QStringLiteral("South: ") + latitudeRange);
    if (!isLongitude(east))
        return ValidationResult::invalid(QStringLiteral("East: ") + longitudeRange);
    if (!isLongitude(west))
        return ValidationResult::invalid(QStringLiteral("West: ") + longitudeRange);
    // The range checks above have already refused NaN, so these comparisons have a clear answer.
    // Equal edges fail too, since the region would have no height.
    if (north <= south)
        return ValidationResult::invalid(QStringLiteral("North must be greater than South"));
    // A region across the 180° meridian is refused: west 170 and east -170 give -170 <= 170.
    if (east <= west)
        return ValidationResult::invalid(QStringLiteral("East must be greater than West"));
    return ValidationResult::valid();
}

ParseResult<double> ValidationService::parseLatitude(const QString &text) const
{
    return parseNumberIn(text, QStringLiteral("Latitude is required"), -90, 90, latitudeRange);
}

ParseResult<double> ValidationService::parseLongitude(const QString &text) const
{
    return parseNumberIn(text, QStringLiteral("Longitude is required"), -180, 180, longitudeRange);
}

ParseResult<double> ValidationService::parseFrequency(const QString &text) const
{
    return parseNumberIn(text, QStringLiteral("Frequency is required"), 137.0, 1020.0,
                         QStringLiteral("Frequency must be between 137.0 and 1020.0 MHz"));
}

ParseResult<int> ValidationService::parseTxPower(const QString &text, std::optional<int> maxPower) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ParseResult<int>::failure(QStringLiteral("TX power is required"));
    const auto number = bw::parseInt(trimmed);
    if (!number)
        return ParseResult<int>::failure(invalidNumber);
    // A number beyond int is beyond every limit as well; clamping keeps its verdict.
    const int power = static_cast<int>(
        std::clamp<qint64>(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Without the clamp, 4294967318 (2^32 + 22) would wrap to 22 in the cast and pass; clamped to
    // 2147483647 it exceeds any lower limit.
    const ValidationResult check = validateTxPower(power, maxPower);
    // The message can be dereferenced because validateTxPower() fails only through invalid(),
    // which sets it.
    if (!check.isValid)
        return ParseResult<int>::failure(*check.errorMessage);
    return ParseResult<int>::success(power);
}

ValidationResult ValidationService::validateTxPower(int power, std::optional<int> maxPower) const
{
    // A given maxPower replaces the default instead of being capped by it: with 30, a power of 25
    // passes, while without a limit it fails against 22.
    const int maximum = maxPower.value_or(defaultMaxTxPower);
    if (power < minTxPower)
        return ValidationResult::invalid(QStringLiteral("TX power must be at least -9 dBm"));
    if (power > maximum)
        return ValidationResult::invalid(QStringLiteral("TX power must not exceed ") + QString::number(maximum)
                                         + QStringLiteral(" dBm"));
    return ValidationResult::valid();
}
