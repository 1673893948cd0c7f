/*
 * Turns stored JSON into Qt values under strict type checks, and Qt values back into JSON.
 * parseArray and asObject check the outer shape, then fields are fetched by key: the require
 * functions throw ReadError for an absent key, while the optional ones give back an empty value,
 * or false for a boolean. Both families rest on find, which treats a null like an absent key, and
 * they share the same converters, so a present value of the wrong type is an error in either
 * family. The OrNull writers produce the nulls that find later reads as absent.
 */
#include "utils/stored_json.h"

#include "core/text_format.h"

#include <cmath>
#include <limits>

namespace stored_json {

namespace {

// The range of times the records accept: ±100 000 000 days around the epoch, far beyond any radio
// or clock time and well inside what QDateTime represents.
constexpr qint64 maxEpochMs = 8'640'000'000'000'000;

// Never returns, which is why the callers can go on after a failed check without an else branch.
// The key is put in quotes before the problem, as in "time" is missing.
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw ReadError(std::string("\"") + key + "\" " + problem);
}

// The reference points into `object` and is valid only as long as that object lives unchanged. A
// key holding null is reported as missing too.
const Json &require(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        fail(key, "is missing");
    return *value;
}

QString stringValue(const Json &value, const char *key)
{
    if (!value.is_string())
        fail(key, "is not a string");
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QByteArray base64Value(const Json &value, const char *key)
{
    const auto bytes = bw::fromBase64(stringValue(value, key));
    if (!bytes)
        fail(key, "is not base64");
    return *bytes;
}

// Goes through int64Value first, so that a number too large for int is refused rather than cut:
// 2147483648 fits in 64 bits but fails here.
int intValue(const Json &value, const char *key)
{
    const qint64 number = int64Value(value, key);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(number);
}

} // namespace

// Malformed text raises the JSON library's own parse exception, not the ReadError used for valid
// JSON of another shape. A caller that wants to survive both has to catch both.
Json parseArray(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!parsed.is_array())
        throw ReadError("the stored value is not a JSON array");
    return parsed;
}

const Json &asObject(const Json &element)
{
    if (!element.is_object())
        throw ReadError("the stored element is not a JSON object");
    return element;
}

// Returns a pointer into `object`, not a copy; null stands for an absent key and for a stored null
// alike.
const Json *find(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

qint64 int64Value(const Json &value, const char *key)
{
    // The library keeps non-negative integers as unsigned, so they need their own upper check:
    // 9223372036854775808 is one above the qint64 maximum and would turn negative in the cast.
    // Negative numbers take the signed path below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, "is out of range");
        return static_cast<qint64>(number);
    }
    if (!value.is_number_integer())
        fail(key, "is not an integer");
    return value.get<qint64>();
}

// An integer is refused: 5.0 in the text is read, a plain 5 is not. The library writes a double
// with its decimal point, so values made by floatOrNull pass.
double floatValue(const Json &value, const char *key)
{
    if (!value.is_number_float())
        fail(key, "is not a floating-point number");
    return value.get<double>();
}

// The check comes before the conversion, and both limits are themselves accepted.
QDateTime timeValue(qint64 epochMs, const char *key)
{
    if (epochMs < -maxEpochMs || epochMs > maxEpochMs)
        fail(key, "is outside the range of times");
    return QDateTime::fromMSecsSinceEpoch(epochMs);
}

QString requireString(const Json &object, const char *key) { return stringValue(require(object, key), key); }
qint64 requireInt64(const Json &object, const char *key) { return int64Value(require(object, key), key); }
int requireInt(const Json &object, const char *key) { return intValue(require(object, key), key); }
double requireFloat(const Json &object, const char *key) { return floatValue(require(object, key), key); }
QByteArray requireBase64(const Json &object, const char *key) { return base64Value(require(object, key), key); }
QDateTime requireTime(const Json &object, const char *key) { return timeValue(requireInt64(object, key), key); }

namespace {

// The value read by `read` when the key holds one, else nothing.
template <typename Read>
auto optionalValue(const Json &object, const char *key, Read read) -> std::optional<decltype(read(object, key))>
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    return read(*value, key);
}

} // namespace

std::optional<QString> optionalString(const Json &object, const char *key)
{
    return optionalValue(object, key, stringValue);
}
std::optional<int> optionalInt(const Json &object, const char *key) { return optionalValue(object, key, intValue); }
std::optional<qint64> optionalInt64(const Json &object, const char *key)
{
    return optionalValue(object, key, int64Value);
}
std::optional<double> optionalFloat(const Json &object, const char *key)
{
    return optionalValue(object, key, floatValue);
}

const Json *optionalObject(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (value && !value->is_object())
        fail(key, "is not an object");
    return value;
}

// An absent or null key reads as false, so the caller cannot tell it from a stored false.
bool optionalBool(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        fail(key, "is not a boolean");
    return value->get<bool>();
}

// Absent and null give an empty array, which is how base64OrNull stores an empty one.
QByteArray optionalBase64(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    return value ? base64Value(*value, key) : QByteArray();
}

std::optional<QDateTime> optionalTime(const Json &object, const char *key)
{
    const auto epochMs = optionalInt64(object, key);
    if (!epochMs)
        return std::nullopt;
    return timeValue(*epochMs, key);
}

// JSON has no way to write infinity or NaN, so those are stored as null and read back as no value.
Json floatOrNull(const std::optional<double> &value)
{
    if (!value || !std::isfinite(*value))
        return nullptr;
    return *value;
}

// Only a missing text becomes null; a present but empty one is kept as a string.
Json stringOrNull(const std::optional<QString> &text) { return text ? Json(utf8(*text)) : Json(nullptr); }

Json base64(const QByteArray &bytes) { return utf8(bw::toBase64(bytes)); }

Json base64OrNull(const QByteArray &bytes) { return bytes.isEmpty() ? Json(nullptr) : base64(bytes); }

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

} // namespace stored_json
