/*
 * Checks the rules for user input: names, coordinates, region bounds, frequency and transmit
 * power. Each test is mostly a table of inputs with the expected value or message, run through one
 * shared service, and two helpers compare the result so that success and error cannot both be set.
 * The rows sit on and just beyond the limits, and where an input breaks two rules they fix which
 * message wins. Text goes through parsing first and the range check after, so malformed numbers
 * and numbers out of range get different messages.
 */
#include "services/validation_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The reference is const, so these tests can call const methods alone and no test can change the
// service for the next.
const ValidationService &service() { return ValidationService::instance(); }

// The range texts stand alone for single coordinates and follow a side name such as "North: " for
// region bounds, so both uses must change together.
const QString latitudeRange = QStringLiteral("Latitude must be between -90.0 and +90.0");
const QString longitudeRange = QStringLiteral("Longitude must be between -180.0 and +180.0");
const QString badNumber = QStringLiteral("Invalid number format");
// Comparisons with NaN are false, so a check written as "below -90 or above 90" would let it pass.
// The rows with this value require that it is refused.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A missing error means a valid result. Flag and message are compared separately, so a result that
// is invalid without a message, or valid with one, fails. The last argument names the table row in
// the output.
void expectResult(const ValidationResult &result, const std::optional<QString> &error, const char *what)
{
    EXPECT_EQ(result.isValid, !error) << what;
    EXPECT_EQ(result.errorMessage, error) << what;
}

// Value and error are both compared, so a result that carries an error and still a value fails. T
// is deduced from the value too, so callers pass a typed optional and not a bare std::nullopt.
template <typename T>
void expectParsed(const ParseResult<T> &result, const std::optional<T> &value, const std::optional<QString> &error,
                  const QString &input)
{
    EXPECT_EQ(result.value, value) << input.toStdString();
    EXPECT_EQ(result.error, error) << input.toStdString();
}

} // namespace

TEST(ValidationService, Name)
{
    // The limit of 100 is inclusive and counts UTF-16 units: 49 letters and 26 emoji make 49 + 52
    // = 101 and are refused, while 50 emoji make exactly 100. Blank text counts as empty although
    // its length is not zero, and a null string is treated alike.
    const struct {
        QString name;
        std::optional<QString> error;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("Name cannot be empty")},
        {QString(), QStringLiteral("Name cannot be empty")},
        {QString(100, QLatin1Char('a')), std::nullopt},
        {QString(101, QLatin1Char('a')), QStringLiteral("Name must not exceed 100 characters")},
        // The length is taken before trimming.
        {QLatin1Char(' ') + QString(99, QLatin1Char('a')) + QLatin1Char(' '), QStringLiteral("Name must not exceed 100 characters")},
        // An emoji outside the basic plane counts twice.
        {QString(49, QLatin1Char('a')) + QStringLiteral("🔥").repeated(26),
         QStringLiteral("Name must not exceed 100 characters")},
        {QStringLiteral("🔥").repeated(50), std::nullopt},
    };
    // The temporary std::string behind c_str() lives until the end of the full expression, so the
    // pointer is valid during the call.
    for (const auto &c : cases)
        expectResult(service().validateName(c.name), c.error, c.name.toStdString().c_str());
}

TEST(ValidationService, Coordinates)
{
    // Both ends of each range are allowed. In the row with 90.000001 and 200 both values are
    // wrong, and the latitude message is the one expected.
    const struct {
        double latitude;
        double longitude;
        std::optional<QString> error;
    } cases[] = {
        {90, 180, std::nullopt},
        {-90, -180, std::nullopt},
        {90.000001, 200, latitudeRange}, // the latitude is checked first
        {-90.5, 0, latitudeRange},
        {0, 180.000001, longitudeRange},
        {notANumber, 0, latitudeRange},
        {0, notANumber, longitudeRange},
        {inf, 0, latitudeRange},
        {0, -inf, longitudeRange},
    };
    for (const auto &c : cases) {
        // std::to_string prints six decimals, just enough to keep 90.000001 apart from 90 in the
        // output.
        const std::string what = std::to_string(c.latitude) + "," + std::to_string(c.longitude);
        expectResult(service().validateCoordinates(c.latitude, c.longitude), c.error, what.c_str());
    }
}

TEST(ValidationService, Bounds)
{
    // The bounds are listed as north, south, east, west. A missing side is reported before ranges
    // are looked at: the row without west has north at 95 and still gets the "required" message.
    // Of several sides out of range the first in that order is named. Equal sides are refused, and
    // so is a box over the 180th meridian, since -179 is not greater than 179.
    const struct {
        const char *what;
        RegionBounds bounds;
        std::optional<QString> error;
    } cases[] = {
        {"region", {46.1, 46.0, 14.6, 14.4}, std::nullopt},
        {"north equals south", {46.0, 46.0, 14.6, 14.4}, QStringLiteral("North must be greater than South")},
        {"east equals west", {46.1, 46.0, 14.4, 14.4}, QStringLiteral("East must be greater than West")},
        {"across the 180th meridian", {46.1, 46.0, -179.0, 179.0}, QStringLiteral("East must be greater than West")},
        {"west missing", {95, 46.0, 14.6, std::nullopt}, QStringLiteral("All coordinates are required (North, South, East, West)")},
        {"north and east out of range", {95, 46.0, 200, 14.4}, QStringLiteral("North: ") + latitudeRange},
        {"south out of range", {46.1, -91, 200, 14.4}, QStringLiteral("South: ") + latitudeRange},
        {"east out of range", {46.1, 46.0, 200, 14.4}, QStringLiteral("East: ") + longitudeRange},
        {"west out of range", {46.1, 46.0, 14.6, -181}, QStringLiteral("West: ") + longitudeRange},
        {"north not a number", {notANumber, 46.0, 14.6, 14.4}, QStringLiteral("North: ") + latitudeRange},
        {"west infinite", {46.1, 46.0, 14.6, -inf}, QStringLiteral("West: ") + longitudeRange},
    };
    for (const auto &c : cases)
        expectResult(service().validateBounds(c.bounds), c.error, c.what);
}

TEST(ValidationService, ParseCoordinatesAndFrequency)
{
    using Parse = ParseResult<double> (ValidationService::*)(const QString &) const;
    // Text is trimmed, and an exponent is accepted: 4.6e1 is 46. A decimal comma, a hexadecimal
    // form, a trailing letter and the words for NaN and infinity are format errors. So is 1e999,
    // which is too large for a double, although it is written as a number; it does not get the
    // range message. The frequency limits 137 and 1020 are themselves allowed.
    const struct {
        Parse parse;
        QString text;
        std::optional<double> value;
        std::optional<QString> error;
    } cases[] = {
        {&ValidationService::parseLatitude, QString(), std::nullopt, QStringLiteral("Latitude is required")},
        {&ValidationService::parseLatitude, QStringLiteral("  "), std::nullopt, QStringLiteral("Latitude is required")},
        {&ValidationService::parseLatitude, QStringLiteral(" 46.0569 "), 46.0569, std::nullopt},
        {&ValidationService::parseLatitude, QStringLiteral("-90"), -90.0, std::nullopt},
        {&ValidationService::parseLatitude, QStringLiteral("4.6e1"), 46.0, std::nullopt},
        {&ValidationService::parseLatitude, QStringLiteral("90.5"), std::nullopt, latitudeRange},
        {&ValidationService::parseLatitude, QStringLiteral("46,05"), std::nullopt, badNumber},
        {&ValidationService::parseLatitude, QStringLiteral("nan"), std::nullopt, badNumber},
        {&ValidationService::parseLatitude, QStringLiteral("NaN"), std::nullopt, badNumber},
        {&ValidationService::parseLatitude, QStringLiteral("-Infinity"), std::nullopt, badNumber},
        {&ValidationService::parseLatitude, QStringLiteral("0x1p4"), std::nullopt, badNumber},
        {&ValidationService::parseLatitude, QStringLiteral("46.0N"), std::nullopt, badNumber},
        {&ValidationService::parseLongitude, QString(), std::nullopt, QStringLiteral("Longitude is required")},
        {&ValidationService::parseLongitude, QStringLiteral("-180"), -180.0, std::nullopt},
        {&ValidationService::parseLongitude, QStringLiteral("180.1"), std::nullopt, longitudeRange},
        {&ValidationService::parseLongitude, QStringLiteral("1e999"), std::nullopt, badNumber},
        {&ValidationService::parseFrequency, QStringLiteral(" 869.618 "), 869.618, std::nullopt},
        {&ValidationService::parseFrequency, QStringLiteral("137"), 137.0, std::nullopt},
        {&ValidationService::parseFrequency, QStringLiteral("1020"), 1020.0, std::nullopt},
        {&ValidationService::parseFrequency, QStringLiteral("136.999"), std::nullopt, QStringLiteral("Frequency must be between 137.0 and 1020.0 MHz")},
        {&ValidationService::parseFrequency, QStringLiteral("abc"), std::nullopt, badNumber},
        {&ValidationService::parseFrequency, QStringLiteral("inf"), std::nullopt, badNumber},
        {&ValidationService::parseFrequency, QString(), std::nullopt, QStringLiteral("Frequency is required")},
    };
    // The parentheses around the member access are needed, because a call binds tighter than .*
    // does.
    for (const auto &c : cases)
        expectParsed((service().*c.parse)(c.text), c.value, c.error, c.text);
}

TEST(ValidationService, TxPower)
{
    // Without a given maximum the limit is 22. The two long numbers guard against cutting to 32
    // bits: 4294967318 is 2^32 + 22 and would turn into a valid 22, and -4294967296 would turn
    // into 0. With a maximum of -12, the value -10 breaks both limits, and the minimum is the one
    // reported.
    const struct {
        QString text;
        std::optional<int> maxPower;
        std::optional<int> value;
        std::optional<QString> error;
    } cases[] = {
        {QStringLiteral("22"), std::nullopt, 22, std::nullopt},
        {QStringLiteral(" -9 "), std::nullopt, -9, std::nullopt},
        {QStringLiteral("23"), std::nullopt, std::nullopt, QStringLiteral("TX power must not exceed 22 dBm")},
        {QStringLiteral("30"), 30, 30, std::nullopt},
        {QStringLiteral("31"), 30, std::nullopt, QStringLiteral("TX power must not exceed 30 dBm")},
        {QStringLiteral("-10"), std::nullopt, std::nullopt, QStringLiteral("TX power must be at least -9 dBm")},
        {QStringLiteral("-10"), -12, std::nullopt, QStringLiteral("TX power must be at least -9 dBm")},
        {QStringLiteral("20.5"), std::nullopt, std::nullopt, badNumber},
        {QStringLiteral("0x10"), std::nullopt, std::nullopt, badNumber},
        {QStringLiteral("4294967318"), std::nullopt, std::nullopt, QStringLiteral("TX power must not exceed 22 dBm")},
        {QStringLiteral("-4294967296"), std::nullopt, std::nullopt, QStringLiteral("TX power must be at least -9 dBm")},
        {QString(), std::nullopt, std::nullopt, QStringLiteral("TX power is required")},
    };
    for (const auto &c : cases)
        expectParsed(service().parseTxPower(c.text, c.maxPower), c.value, c.error, c.text);
    // The validator can also be called with a number directly; 22 is the highest value accepted
    // when no maximum is passed.
    expectResult(service().validateTxPower(22), std::nullopt, "22 dBm");
}

TEST(ValidationService, TextForms)
{
    EXPECT_EQ(ValidationResult::valid().toString(), QStringLiteral("Valid"));
    EXPECT_EQ(service().validateName(QString()).toString(), QStringLiteral("Invalid: Name cannot be empty"));
    // A whole number keeps one decimal in the text form, where Qt's default formatting would give
    // "869".
    EXPECT_EQ(service().parseFrequency(QStringLiteral("869.0")).toString(), QStringLiteral("Success: 869.0"));
    EXPECT_EQ(service().parseTxPower(QStringLiteral("x")).toString(), QStringLiteral("Error: Invalid number format"));
}
