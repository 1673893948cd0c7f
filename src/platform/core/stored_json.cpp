/*
 * Converts between stored JSON text and C++ values, in both directions. For reading, parseArray
 * builds the tree, a RecordReader looks up the keys of one element, and the value helpers check
 * type and range; a failed check throws a ReadError that names the key. For writing, TextWriter
 * appends directly to a string owned by the caller. Its only state besides that string is the
 * comma flag, so the calls themselves must come in valid JSON order: nothing checks the nesting.
 */
#include "core/stored_json.h"
#include "core/json_depth.h"
#include "core/logging.h"

#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace bw::stored_json {

namespace {

// The range of times the records accept: ±100 000 000 days around the epoch, far beyond any radio
// or clock time and well inside what QDateTime represents.
constexpr qint64 maxEpochMs = 8'640'000'000'000'000;

// Does not return, so code after a failed check can rely on the check having passed.
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw ReadError(std::string("\"") + key + "\" " + problem);
}

QString stringValue(const Json &value, const char *key)
{
    if (!value.is_string())
        fail(key, "is not a string");
    const std::string &text = value.get_ref<const std::string &>();
    // Passing the size keeps a NUL character inside the text from cutting it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray base64Value(const Json &value, const char *key)
{
    const auto bytes = bw::fromBase64(stringValue(value, key));
    if (!bytes)
        fail(key, "is not base64");
    return *bytes;
}

int intValue(const Json &value, const char *key)
{
    // The range is checked on the 64-bit number, before narrowing: 2147483648 gets through
    // int64Value but is refused here instead of wrapping to a negative int.
    const qint64 number = int64Value(value, key);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(number);
}

QDateTime timeValue(const Json &value, const char *key)
{
    const qint64 epochMs = int64Value(value, key);
    if (epochMs < -maxEpochMs || epochMs > maxEpochMs)
        fail(key, "is outside the range of times");
    // UTC: a local time would cost a time-zone lookup per record, and display converts anyway.
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC);
}

// Runs in RecordReader's initialiser list, so the member reference is never bound to something
// that is not an object. The result points into the element and is no copy.
const Json::object_t &fieldsOf(const Json &element)
{
    if (!element.is_object())
        throw ReadError("the stored element is not a JSON object");
    return element.get_ref<const Json::object_t &>();
}

} // namespace

Json parseArray(const std::string &text)
{
    // Copies and writes of a value recurse: a list nested past what our records use is unreadable.
    if (jsonDeeperThan(text))
        throw ReadError("the stored value is nested deeper than " + std::to_string(maxStoredJsonDepth) + " levels");
    // Malformed text leaves here as nlohmann's own exception, which a handler for ReadError alone
    // does not catch.
    Json parsed = Json::parse(text);
    if (!parsed.is_array())
        throw ReadError("the stored value is not a JSON array");
    return parsed;
}

qint64 int64Value(const Json &value, const char *key)
{
    // nlohmann parses 5 as unsigned and -5 as signed, so this branch takes the ordinary
    // non-negative numbers. Without the limit, a value above 9223372036854775807 would turn
    // negative in the cast.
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

// Refusing integers matches floatOrNull, which writes 46 as 46.0, so a value written there passes
// here.
double floatValue(const Json &value, const char *key)
{
    if (!value.is_number_float())
        fail(key, "is not a floating-point number");
    return value.get<double>();
}

// The reader keeps only a reference to the element's fields: the element must outlive the reader
// and stay unchanged while it is in use.
RecordReader::RecordReader(const Json &element) : m_fields(fieldsOf(element)) {}

// With stored keys a, b, c: asking for a hits place 0 and moves m_next to 1; asking for c then
// misses at place 1, searches from the start, finds place 2 and sets m_next to 3. Order therefore
// affects speed, not the result.
const Json *RecordReader::find(const char *key)
{
    // ordered_json keeps an object as a vector of key and value pairs in insertion order, which is
    // what makes access by position possible.
    const auto *fields = m_fields.data();
    const size_t count = m_fields.size();
    size_t at = m_next;
    if (at >= count || fields[at].first != key) {
        for (at = 0; at < count && fields[at].first != key; ++at) {
        }
        // m_next stays where it was, so after an absent optional key the next key in order still
        // matches at the first try.
        if (at == count)
            return nullptr;
    }
    // Moves on even when the value is null: a key written as null holds a place in the order like
    // any other.
    m_next = at + 1;
    const Json &value = fields[at].second;
    return value.is_null() ? nullptr : &value;
}

// Since find gives nullptr for both, a null is reported as missing too.
const Json &RecordReader::require(const char *key)
{
    const Json *value = find(key);
    if (!value)
        fail(key, "is missing");
    return *value;
}

// In each of these the key is used twice: to find the value and to name it in the error if the
// type or range is wrong.
QString RecordReader::requireString(const char *key) { return stringValue(require(key), key); }
qint64 RecordReader::requireInt64(const char *key) { return int64Value(require(key), key); }
int RecordReader::requireInt(const char *key) { return intValue(require(key), key); }
double RecordReader::requireFloat(const char *key) { return floatValue(require(key), key); }
QByteArray RecordReader::requireBase64(const char *key) { return base64Value(require(key), key); }
QDateTime RecordReader::requireTime(const char *key) { return timeValue(require(key), key); }

namespace {

// The value read by `read` when the key holds one, else nothing.
template <typename Read>
auto optionalValue(RecordReader &reader, const char *key, Read read) -> std::optional<decltype(read(Json(), key))>
{
    // The return type comes from an unevaluated call of `read` on an empty Json, so the same
    // template serves each helper with this signature.
    const Json *value = reader.find(key);
    if (!value)
        return std::nullopt;
    // `read` may throw: a value of the wrong type makes the record unreadable and is not treated
    // as absent.
    return read(*value, key);
}

} // namespace

std::optional<QString> RecordReader::optionalString(const char *key) { return optionalValue(*this, key, stringValue); }
std::optional<int> RecordReader::optionalInt(const char *key) { return optionalValue(*this, key, intValue); }
std::optional<qint64> RecordReader::optionalInt64(const char *key) { return optionalValue(*this, key, int64Value); }
std::optional<double> RecordReader::optionalFloat(const char *key) { return optionalValue(*this, key, floatValue); }
std::optional<QDateTime> RecordReader::optionalTime(const char *key) { return optionalValue(*this, key, timeValue); }

// The caller cannot tell a missing key from a stored false. Numbers such as 0 and 1 are refused.
bool RecordReader::optionalBool(const char *key)
{
    const Json *value = find(key);
    if (!value)
        return false;
    if (!value->is_boolean())
        fail(key, "is not a boolean");
    return value->get<bool>();
}

// Counterpart of base64OrNull: empty bytes are written as null and come back as an empty array.
QByteArray RecordReader::optionalBase64(const char *key)
{
    const Json *value = find(key);
    return value ? base64Value(*value, key) : QByteArray();
}

// The pointer leads into the element given to the reader and is valid only as long as that
// element.
const Json *RecordReader::optionalObject(const char *key)
{
    const Json *value = find(key);
    if (value && !value->is_object())
        fail(key, "is not an object");
    return value;
}

std::string utf8(const QString &text)
{
    // Most stored texts (ids, names, base64) are ASCII: copy them without the detour through a
    // QByteArray.
    const QChar *units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i].unicode() >= 0x80)
            return text.toStdString();
    }
    std::string out(static_cast<size_t>(size), '\0');
    // Below 0x80 a UTF-16 unit and its UTF-8 byte have the same value, so the output has exactly
    // `size` bytes.
    for (qsizetype i = 0; i < size; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(units[i].unicode());
    return out;
}

// Writes the comma owed after the previous item and notes that the coming item will owe one. For
// {"a":1,"b":2}, beginObject clears the flag, key a adds no comma and clears it after the colon,
// the 1 sets it, and key b then writes the comma.
void TextWriter::separate()
{
    if (m_needComma)
        m_out.push_back(',');
    m_needComma = true;
}

void TextWriter::beginObject()
{
    // Must come before the flag is cleared, or an object that follows another value in an array
    // would lose its comma.
    separate();
    m_out.push_back('{');
    m_needComma = false;
}

void TextWriter::endObject()
{
    m_out.push_back('}');
    // The closed object counts as a written value. An empty object needs this most: its flag is
    // still false, and [{},{}] would lose the comma.
    m_needComma = true;
}

void TextWriter::beginArray()
{
    separate();
    m_out.push_back('[');
    m_needComma = false;
}

void TextWriter::endArray()
{
    m_out.push_back(']');
    m_needComma = true;
}

// Returns the writer so that the value can be chained on, as in key("id").integer(5).
TextWriter &TextWriter::key(std::string_view name)
{
    separate();
    escaped(name.data(), name.size());
    m_out.push_back(':');
    m_needComma = false;
    return *this;
}

// nlohmann's escapes: the two-character forms where JSON has them, \u00xx (lower-case hex) for
// the other control characters, everything else (DEL and non-ASCII included) as it is.
void TextWriter::escaped(const char *text, size_t size)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out.push_back('"');
    // Start of the run not yet copied; plain bytes are appended a run at a time. For a"b the quote
    // at index 1 flushes a, its escape follows, plainFrom becomes 2, and the append after the loop
    // adds b.
    size_t plainFrom = 0;
    for (size_t i = 0; i < size; ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be taken for
        // control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        m_out.append(text + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (byte) {
        case '"': m_out.append("\\\"", 2); break;
        case '\\': m_out.append("\\\\", 2); break;
        case '\b': m_out.append("\\b", 2); break;
        case '\f': m_out.append("\\f", 2); break;
        case '\n': m_out.append("\\n", 2); break;
        case '\r': m_out.append("\\r", 2); break;
        case '\t': m_out.append("\\t", 2); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xf]};
            m_out.append(escape, sizeof escape);
            break;
        }
        }
    }
    m_out.append(text + plainFrom, size - plainFrom);
    m_out.push_back('"');
}

void TextWriter::string(const QString &text)
{
    separate();
    // Most stored texts (ids, names) are ASCII: written without the detour through a QByteArray.
    const QChar *units = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && units[i].unicode() < 0x80)
        ++i;
    // ASCII text longer than the buffer takes the general path below, with the same output.
    if (i == size) {
        char buffer[256];
        if (size <= qsizetype(sizeof buffer)) {
            for (qsizetype k = 0; k < size; ++k)
                buffer[k] = static_cast<char>(units[k].unicode());
            escaped(buffer, size_t(size));
            return;
        }
    }
    const QByteArray bytes = text.toUtf8();
    escaped(bytes.constData(), size_t(bytes.size()));
}

// The bytes must already be UTF-8; they are escaped but not validated.
void TextWriter::string(std::string_view utf8)
{
    separate();
    escaped(utf8.data(), utf8.size());
}

void TextWriter::stringOrNull(const std::optional<QString> &text)
{
    if (text)
        string(*text);
    else
        null();
}

void TextWriter::base64(const QByteArray &bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    separate();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    const size_t start = m_out.size();
    // Two quotes plus four characters for each started group of three bytes: 4 bytes need 2 + 6 /
    // 3 * 4 = 10. The write pointer is taken only afterwards, because resizing may move the
    // string's storage.
    m_out.resize(start + 2 + (size + 2) / 3 * 4);
    char *out = m_out.data() + start;
    *out++ = '"';
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes form 24 bits, cut into four indexes of six: 4d 61 6e gives 19, 22, 5, 46,
        // which is TWFu.
        const unsigned value = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        *out++ = alphabet[(value >> 18) & 63];
        *out++ = alphabet[(value >> 12) & 63];
        *out++ = alphabet[(value >> 6) & 63];
        *out++ = alphabet[value & 63];
    }
    // One or two bytes are left over. The missing bits count as zero and padding fills the group:
    // 4d alone gives TQ==, 4d 61 gives TWE=.
    if (i < size) {
        const bool two = i + 1 < size;
        const unsigned value = (unsigned(in[i]) << 16) | (two ? unsigned(in[i + 1]) << 8 : 0u);
        *out++ = alphabet[(value >> 18) & 63];
        *out++ = alphabet[(value >> 12) & 63];
        *out++ = two ? alphabet[(value >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '"';
}

void TextWriter::base64OrNull(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        null();
    else
        base64(bytes);
}

void TextWriter::integer(qint64 value)
{
    separate();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, size_t(result.ptr - buffer));
}

void TextWriter::boolean(bool value)
{
    separate();
    if (value)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
}

void TextWriter::null()
{
    separate();
    m_out.append("null", 4);
}

void TextWriter::floatOrNull(const std::optional<double> &value)
{
    // JSON has no notation for NaN or infinity, and the conversion below requires a finite number.
    if (!value || !std::isfinite(*value)) {
        null();
        return;
    }
    separate();
    // nlohmann's own shortest round-trip form, which keeps the fraction of an integral value.
    char buffer[64];
    char *end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, *value);
    m_out.append(buffer, size_t(end - buffer));
}

void TextWriter::json(const Json &value)
{
    separate();
    // The adapter appends to m_out itself, so no second string is built. The arguments to dump
    // turn off indentation and the escaping of non-ASCII text.
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(m_out), ' ');
    serializer.dump(value, false, false, 0);
}

} // namespace bw::stored_json
