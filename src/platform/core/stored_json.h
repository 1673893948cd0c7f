#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Reading and writing the records of the stored lists (contacts, messages, templates, drawings).
// The lists are JSON arrays of objects whose keys are written in a fixed order. A reader is strict
// about JSON types: nlohmann keeps 46 and 46.0 apart, and a record whose integer field holds a
// floating-point number, or whose floating-point field holds an integer, is unreadable.
namespace bw::stored_json {

using Json = nlohmann::ordered_json;

// Why a stored record (or list) could not be read; readers log its text and skip the record.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole stored text as a JSON array; throws (nlohmann's parse error or ReadError) otherwise.
Json parseArray(const std::string &text);

// Reads the fields of one stored record object. The writers put the keys in a fixed order and
// the readers ask for them in that order, so each lookup first tries the place after the previous
// one and searches the whole object only when the record was written otherwise.
//
// Required fields: a missing key, a null or another JSON type is a ReadError. Optional fields: a
// missing key or null gives nothing; a value of another JSON type is a ReadError.
class RecordReader {
public:
    // ReadError when `element` is not an object (null included).
    explicit RecordReader(const Json &element);

    // The value under `key`, or nullptr when the key is missing or holds null.
    const Json *find(const char *key);

    QString requireString(const char *key);
    qint64 requireInt64(const char *key);
    int requireInt(const char *key);
    double requireFloat(const char *key);
    // Bytes written as base64; text that is not base64 is a ReadError.
    QByteArray requireBase64(const char *key);
    // Epoch milliseconds as a UTC time (convert to local time for display); a time outside the
    // representable range is a ReadError.
    QDateTime requireTime(const char *key);

    std::optional<QString> optionalString(const char *key);
    std::optional<int> optionalInt(const char *key);
    std::optional<qint64> optionalInt64(const char *key);
    std::optional<double> optionalFloat(const char *key);
    bool optionalBool(const char *key); // false when missing
    QByteArray optionalBase64(const char *key); // empty when missing
    std::optional<QDateTime> optionalTime(const char *key);
    // The object under `key`, or nullptr when missing or null; ReadError for any other value.
    const Json *optionalObject(const char *key);

    // The member of a record enumeration named by the string under `key`; `fallback` when the key
    // is missing or holds anything else.
    template <typename Enum>
    Enum memberNamed(const char *key, Enum fallback)
    {
        const Json *value = find(key);
        if (!value || !value->is_string())
            return fallback;
        const std::string &name = value->get_ref<const std::string &>();
        for (const auto &[member, memberName] : Enum::members) {
            if (name == memberName)
                return Enum(member);
        }
        return fallback;
    }

private:
    const Json &require(const char *key);

    const Json::object_t &m_fields;
    size_t m_next = 0;
};

// Readers for values already found.
qint64 int64Value(const Json &value, const char *key);
double floatValue(const Json &value, const char *key);

// The text as UTF-8, for records held as JSON objects.
std::string utf8(const QString &text);

// An empty record object with room for `keyCount` keys.
inline Json newRecord(size_t keyCount)
{
    Json object = Json::object();
    object.get_ref<Json::object_t &>().reserve(keyCount);
    return object;
}

// Adds `key` at the end of a fresh record object. The writers add every key exactly once, in the
// stored order, so the usual lookup for an existing key is skipped.
inline void append(Json &object, const char *key, Json value)
{
    object.get_ref<Json::object_t &>().emplace_back(key, std::move(value));
}

// Writes the JSON text of stored records straight from their fields, without building a tree:
// the same bytes nlohmann's dump writes (UTF-8 unescaped, the same escapes, the same shortest
// round-trip doubles with a fraction kept), with base64 encoded into the text in place. Commas are
// placed by the writer; a key is followed by exactly one value.
class TextWriter {
public:
    explicit TextWriter(std::string &out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    TextWriter &key(std::string_view name);

    void string(const QString &text);
    void string(std::string_view utf8);
    void stringOrNull(const std::optional<QString> &text);
    // The name of a record enumeration's member, as stored; null for a value without a name.
    template <typename Enum>
    void memberName(Enum value)
    {
        for (const auto &[member, name] : Enum::members) {
            if (member == typename Enum::Member(value))
                return string(std::string_view(name));
        }
        null();
    }
    void base64(const QByteArray &bytes);
    void base64OrNull(const QByteArray &bytes); // null for empty bytes
    void integer(qint64 value);
    template <typename Int>
    void intOrNull(const std::optional<Int> &value)
    {
        if (value)
            integer(*value);
        else
            null();
    }
    void boolean(bool value);
    void null();
    // Always with a fraction or exponent (46.0); null when not finite.
    void floatOrNull(const std::optional<double> &value);
    // A value held as JSON (decoded sensor data), as nlohmann writes it.
    void json(const Json &value);

private:
    void separate();
    void escaped(const char *text, size_t size);

    std::string &m_out;
    bool m_needComma = false;
};

} // namespace bw::stored_json
