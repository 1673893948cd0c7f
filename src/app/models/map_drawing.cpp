/*
 * Converts map drawings between the in-memory record, a stored JSON form and a compact network
 * form, and computes their centre and bounds. Each form has one template reader that serves both
 * JSON types; it returns empty on malformed input, and the public functions run it through guarded
 * so that an exception ends the same way. The stored form keeps id, time and sender, while the
 * network form carries only shape code, colour index and coordinates, so a received drawing gets a
 * new id and the current time. The id counter is state shared by all threads.
 */
#include "models/map_drawing.h"

#include "core/clock.h"
#include "core/text_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Keeps the low 32 bits of a stored colour, so -1 reads as 0xFFFFFFFF.
constexpr std::uint64_t argbMask = 0xFFFFFFFFu;
// ISO-8601 date-times are short; a longer text is no date.
constexpr qsizetype maxDateTextLength = 64;
// Outside the templates below: g++ 12 cannot name members brought in by `using enum` inside them.
constexpr DrawingShapeTypeMember lineMember = DrawingShapeTypeMember::line;
constexpr int lineCode = DrawingShapeType(DrawingShapeTypeMember::line).networkCode();
constexpr int rectangleCode = DrawingShapeType(DrawingShapeTypeMember::rectangle).networkCode();

// Accepts only numbers that JSON holds as floating point: 52.0 passes, but the integer 52 is
// refused. The writers therefore have to put coordinates out as doubles.
template <typename Json>
std::optional<double> finiteFloat(const Json &value)
{
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.template get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// A JSON integer, with unsigned values past the signed range pinned to its top (still out of any
// range the callers accept).
template <typename Json>
std::optional<qint64> integerValue(const Json &value)
{
    // The unsigned case has to come first, because is_number_integer is also true for unsigned
    // values and a large one would then turn negative. 18446744073709551615 becomes
    // 9223372036854775807.
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return value.template get<std::int64_t>();
    return std::nullopt;
}

// The pointer leads into the given object and is valid only while that object lives unchanged.
// Null means the key is absent; a key holding a JSON null gives a pointer to that value.
template <typename Json>
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent key and a value of another type both give empty, which suits required fields. Where
// the two cases must differ, as with "sender", readStored uses member directly.
template <typename Json>
std::optional<QString> stringMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->template get_ref<const std::string &>());
}

// Takes a pointer so that the result of member can be passed straight in, with an absent key
// counting as a bad point.
template <typename Json>
std::optional<LatLng> storedPoint(const Json *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const Json *lat = member(*value, "lat");
    const Json *lon = member(*value, "lon");
    if (!lat || !lon)
        return std::nullopt;
    const auto latitude = finiteFloat(*lat);
    const auto longitude = finiteFloat(*lon);
    if (!latitude || !longitude)
        return std::nullopt;
    return LatLng{*latitude, *longitude};
}

// QDateTime resolves only milliseconds, so the fourth to sixth fraction digits are kept beside it
// as 0 to 999.
struct StoredTime {
    QDateTime at;
    int microseconds = 0;
};

// An ISO-8601 date-time in extended form with the "T": local time without a zone designator,
// else UTC ("Z") or a fixed offset. Fraction digits past the microseconds are dropped.
std::optional<StoredTime> parseStoredTime(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?)"
        R"((Z|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match is an empty view, which toInt turns into 0. A time
    // without seconds thus gets second 0, and an offset without minutes gets minute 0.
    auto number = [&](int group) { return match.capturedView(group).toInt(); };
    // Padding on the right keeps each digit's place value: "5" becomes "500000", which is 500 ms
    // and 0 microseconds, while "1234567" is cut to "123456", which is 123 ms and 456
    // microseconds.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const int milliseconds = fraction.left(3).toInt();
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only the digit count; a month 13 or an hour 24 is caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime at;
    if (match.capturedView(8).isEmpty()) {
        at = QDateTime(date, time, Qt::LocalTime);
    } else if (match.capturedView(8) == u"Z") {
        at = QDateTime(date, time, Qt::UTC);
    } else {
        const int offsetMinutes = number(10) * 60 + number(11);
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together, and Qt expects seconds: "+05:30" is 330
        // minutes or 19800 seconds, and "-03:30" is -12600.
        at = QDateTime(date, time, Qt::OffsetFromUTC, (match.capturedView(9) == u"-" ? -60 : 60) * offsetMinutes);
    }
    if (!at.isValid())
        return std::nullopt;
    // The same instant, expressed in local time whichever zone the text named.
    return StoredTime{at.toLocalTime(), fraction.mid(3).toInt()};
}

QString storedTimeText(const QDateTime &at, int microseconds)
{
    // Local time is written without a zone designator, so the text ends in the three millisecond
    // digits and the microseconds can simply follow. With 7 microseconds, ".123" becomes
    // ".123007"; the zeros on the left keep the place value.
    QString text = at.toLocalTime().toString(Qt::ISODateWithMs);
    if (microseconds > 0 && microseconds < 1000)
        text += QString::number(microseconds).rightJustified(3, QLatin1Char('0'));
    return text;
}

// The JSON library writes a non-finite number as null, which storedPoint would refuse, losing the
// whole drawing at the next load. Zero keeps it readable.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Rounds as the network form does: fixed-point text with 5 decimals, read back.
double roundedTo5Decimals(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    // For example, 52.1234567 becomes "52.12346" and is read back as 52.12346. from_chars ignores
    // the locale, and if it fails the value is used unrounded.
    const std::string text = bw::formatFixed(value, 5).toStdString();
    double rounded = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), rounded);
    return result.ec == std::errc() ? rounded : value;
}

nlohmann::ordered_json storedPointJson(const LatLng &point)
{
    return {{"lat", finiteOrZero(point.latitude)}, {"lon", finiteOrZero(point.longitude)}};
}

// Sums that overflow fall back to summing scaled terms, so finite input gives a finite result.
double meanOf(const QList<LatLng> &points, double LatLng::*coordinate)
{
    // The list must not be empty, since the sum is divided by its size; getCenter handles that
    // case first.
    const double count = static_cast<double>(points.size());
    double sum = 0;
    for (const LatLng &p : points)
        sum += p.*coordinate;
    if (std::isfinite(sum))
        return sum / count;
    double mean = 0;
    // The member access binds tighter than the division, so each coordinate is scaled down before
    // it is added.
    for (const LatLng &p : points)
        mean += p.*coordinate / count;
    return mean;
}

double midpoint(double a, double b)
{
    const double mid = (a + b) / 2;
    // Halving first avoids the overflow: 1.5e308 twice sums to infinity, but 0.75e308 twice gives
    // 1.5e308.
    return std::isfinite(mid) ? mid : a / 2 + b / 2;
}

// Reads all or nothing: one missing or mistyped required field makes the whole result empty, never
// a partly filled drawing.
template <typename Json>
std::optional<MapDrawing> readStored(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto typeName = stringMember(object, "type");
    if (!typeName)
        return std::nullopt;
    const auto type = DrawingShapeType::fromName(*typeName);
    if (!type)
        return std::nullopt;

    const auto id = stringMember(object, "id");
    const Json *colorValue = member(object, "color");
    const auto createdText = stringMember(object, "createdAt");
    // The length is tested here so that an overlong text never reaches the regular expression.
    if (!id || !colorValue || !createdText || createdText->size() > maxDateTextLength)
        return std::nullopt;
    const auto color = integerValue(*colorValue);
    if (!color)
        return std::nullopt;
    const auto createdAt = parseStoredTime(*createdText);
    if (!createdAt)
        return std::nullopt;

    // "sender" and "isShared" may be absent; any other type than their own, null included, is an error.
    std::optional<QString> sender;
    if (const Json *value = member(object, "sender")) {
        if (!value->is_string())
            return std::nullopt;
        sender = QString::fromStdString(value->template get_ref<const std::string &>());
    }
    bool shared = false;
    if (const Json *value = member(object, "isShared")) {
        if (!value->is_boolean())
            return std::nullopt;
        shared = value->template get<bool>();
    }

    // Whether a drawing was received is not stored but inferred from the presence of a sender. The
    // message id is not stored either, so a loaded drawing has none.
    MapDrawing drawing{
        .id = *id,
        .color = static_cast<QRgb>(static_cast<std::uint64_t>(*color) & argbMask),
        .createdAt = createdAt->at,
        .createdAtMicroseconds = createdAt->microseconds,
        .senderName = sender,
        .isReceived = sender.has_value(),
        .messageId = std::nullopt,
        .isShared = shared,
    };
    if (*type == lineMember) {
        const Json *points = member(object, "points");
        if (!points || !points->is_array())
            return std::nullopt;
        LineDrawing line;
        line.points.reserve(static_cast<qsizetype>(points->size()));
        // One bad point discards the line, but an empty array is accepted and gives a line without
        // points.
        for (const Json &entry : *points) {
            const auto point = storedPoint(&entry);
            if (!point)
                return std::nullopt;
            line.points.append(*point);
        }
        drawing.shape = std::move(line);
    } else {
        const auto topLeft = storedPoint(member(object, "topLeft"));
        const auto bottomRight = storedPoint(member(object, "bottomRight"));
        if (!topLeft || !bottomRight)
            return std::nullopt;
        drawing.shape = RectangleDrawing{*topLeft, *bottomRight};
    }
    return drawing;
}

// The message id and sender come from the caller, not from the JSON, which has no fields read for
// them.
template <typename Json>
std::optional<MapDrawing> readNetwork(const Json &object, const std::optional<QString> &messageId,
                                      const std::optional<QString> &senderName)
{
    if (!object.is_object())
        return std::nullopt;
    const Json *typeValue = member(object, "t");
    const Json *colorValue = member(object, "c");
    if (!typeValue || !colorValue)
        return std::nullopt;
    const auto code = integerValue(*typeValue);
    const auto colorIndex = integerValue(*colorValue);
    if (!code || !colorIndex)
        return std::nullopt;

    std::variant<LineDrawing, RectangleDrawing> shape;
    if (*code == lineCode) {
        const Json *flat = member(object, "p");
        // The array is flat, latitude then longitude, so an odd count would leave half a point.
        // Testing the size here also bounds the memory reserved below.
        if (!flat || !flat->is_array() || flat->size() % 2 != 0
            || flat->size() / 2 > static_cast<std::size_t>(MapDrawing::maxNetworkPoints))
            return std::nullopt;
        LineDrawing line;
        line.points.reserve(static_cast<qsizetype>(flat->size() / 2));
        for (std::size_t i = 0; i < flat->size(); i += 2) {
            const auto latitude = finiteFloat((*flat)[i]);
            const auto longitude = finiteFloat((*flat)[i + 1]);
            if (!latitude || !longitude)
                return std::nullopt;
            line.points.append({*latitude, *longitude});
        }
        shape = std::move(line);
    } else if (*code == rectangleCode) {
        const Json *box = member(object, "b");
        // Four numbers are needed, in the order toNetworkJson writes them: top-left latitude and
        // longitude, then bottom-right. Further elements are ignored.
        if (!box || !box->is_array() || box->size() < 4)
            return std::nullopt;
        std::array<double, 4> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto value = finiteFloat((*box)[i]);
            if (!value)
                return std::nullopt;
            values[i] = *value;
        }
        shape = RectangleDrawing{{values[0], values[1]}, {values[2], values[3]}};
    } else {
        return std::nullopt;
    }

    // An unknown colour index does not reject the drawing, because colorAt falls back to red.
    return MapDrawing{
        .id = MapDrawing::generateId(),
        .color = DrawingColors::colorAt(*colorIndex),
        .createdAt = bw::Clock::instance().now(),
        .senderName = senderName,
        .isReceived = true,
        .messageId = messageId,
        .isShared = false,
        .shape = std::move(shape),
    };
}

// The return type is spelled out because the two returns differ in type and could not be deduced.
// Every exception is turned into an empty result, so Read must return an optional.
template <typename Read>
auto guarded(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The match is exact, alpha included. A colour outside the palette gives 0, so it is sent as the
// first palette entry.
int DrawingColors::colorToIndex(QRgb color)
{
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].argb == color)
            return static_cast<int>(i);
    }
    return 0;
}

QString DrawingColors::colorToName(QRgb color)
{
    for (const Entry &entry : palette) {
        if (entry.argb == color)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Unknown");
}

// The index stays 64 bits wide until it has been checked; narrowed to 32 bits first, 4294967296
// would become the valid index 0.
QRgb DrawingColors::colorAt(qint64 index)
{
    if (index < 0 || index >= static_cast<qint64>(palette.size()))
        return red;
    return palette[static_cast<std::size_t>(index)].argb;
}

// Goes round the rectangle and repeats the first corner, so the five points form a closed outline.
QList<LatLng> RectangleDrawing::corners() const
{
    return {
        topLeft,
        {topLeft.latitude, bottomRight.longitude},
        bottomRight,
        {bottomRight.latitude, topLeft.longitude},
        topLeft,
    };
}

DrawingShapeType MapDrawing::type() const
{
    // Whatever is not a line is taken as a rectangle. getCenter, getBounds and both writers rely
    // on the same rule and dereference rectangle() whenever line() is null, so a further shape
    // would need a branch in each of them.
    return line() ? DrawingShapeType::line : DrawingShapeType::rectangle;
}

// For a line this is the mean of its vertices, not the middle of its bounds: latitudes 0, 0 and 3
// give 1, where the bounds would give 1.5. A line without points gives a default position.
LatLng MapDrawing::getCenter() const
{
    if (const LineDrawing *l = line()) {
        if (l->points.isEmpty())
            return {};
        if (l->points.size() == 1)
            return l->points.front();
        return {meanOf(l->points, &LatLng::latitude), meanOf(l->points, &LatLng::longitude)};
    }
    const RectangleDrawing &r = *rectangle();
    return {midpoint(r.topLeft.latitude, r.bottomRight.latitude), midpoint(r.topLeft.longitude, r.bottomRight.longitude)};
}

LatLngBounds MapDrawing::getBounds() const
{
    const QList<LatLng> points = line() ? line()->points : QList<LatLng>{rectangle()->topLeft, rectangle()->bottomRight};
    if (points.isEmpty())
        return {};
    // Starting from the first point, rather than from zero, keeps the box from stretching to a
    // place the drawing does not touch. Taking minimum and maximum also orders a rectangle whose
    // corners were given the other way round.
    LatLngBounds bounds{points.front(), points.front()};
    for (const LatLng &p : points) {
        bounds.southWest.latitude = std::min(bounds.southWest.latitude, p.latitude);
        bounds.southWest.longitude = std::min(bounds.southWest.longitude, p.longitude);
        bounds.northEast.latitude = std::max(bounds.northEast.latitude, p.latitude);
        bounds.northEast.longitude = std::max(bounds.northEast.longitude, p.longitude);
    }
    return bounds;
}

nlohmann::ordered_json MapDrawing::toJson() const
{
    // A record built without a time would otherwise be written unreadable and lost at the next load.
    const QDateTime created = createdAt.isValid() ? createdAt : QDateTime::fromMSecsSinceEpoch(0);
    nlohmann::ordered_json json{
        {"id", id.toStdString()},
        {"type", type().name().toStdString()},
        {"color", static_cast<std::uint32_t>(color)},
        {"createdAt", storedTimeText(created, createdAtMicroseconds).toStdString()},
    };
    if (const LineDrawing *l = line()) {
        auto points = nlohmann::ordered_json::array();
        for (const LatLng &p : l->points)
            points.push_back(storedPointJson(p));
        json["points"] = std::move(points);
    } else {
        json["topLeft"] = storedPointJson(rectangle()->topLeft);
        json["bottomRight"] = storedPointJson(rectangle()->bottomRight);
    }
    json["isShared"] = isShared;
    // An absent sender is left out rather than written as null, because readStored refuses a null
    // there and takes the key's presence as the mark of a received drawing.
    if (senderName)
        json["sender"] = senderName->toStdString();
    return json;
}

std::optional<MapDrawing> MapDrawing::fromJson(const nlohmann::json &object)
{
    return guarded([&] { return readStored(object); });
}

std::optional<MapDrawing> MapDrawing::fromJson(const nlohmann::ordered_json &object)
{
    return guarded([&] { return readStored(object); });
}

// Both shapes become one flat list of latitude and longitude pairs: a line of three points gives
// six numbers, a rectangle four. The values are pushed as doubles, so a whole degree remains a
// floating-point number, as finiteFloat demands.
nlohmann::ordered_json MapDrawing::toNetworkJson() const
{
    auto coordinates = nlohmann::ordered_json::array();
    const QList<LatLng> points = line() ? line()->points : QList<LatLng>{rectangle()->topLeft, rectangle()->bottomRight};
    for (const LatLng &p : points) {
        coordinates.push_back(roundedTo5Decimals(p.latitude));
        coordinates.push_back(roundedTo5Decimals(p.longitude));
    }
    return {
        {"t", type().networkCode()},
        {"c", DrawingColors::colorToIndex(color)},
        {line() ? "p" : "b", std::move(coordinates)},
    };
}

std::optional<MapDrawing> MapDrawing::fromNetworkJson(const nlohmann::json &object, const std::optional<QString> &messageId,
                                                      const std::optional<QString> &senderName)
{
    return guarded([&] { return readNetwork(object, messageId, senderName); });
}

std::optional<MapDrawing> MapDrawing::fromNetworkJson(const nlohmann::ordered_json &object,
                                                      const std::optional<QString> &messageId,
                                                      const std::optional<QString> &senderName)
{
    return guarded([&] { return readNetwork(object, messageId, senderName); });
}

// Ids are epoch milliseconds, moved forward when needed so that none repeats within one run. If
// the last id was 1000 and the clock reads 1000 or even 990, the next is 1001.
QString MapDrawing::generateId()
{
    static std::atomic<qint64> lastIssued{0};
    const qint64 now = bw::Clock::instance().nowMs();
    qint64 previous = lastIssued.load();
    qint64 next = 0;
    do {
        next = std::max(now, previous + 1);
    } while (!lastIssued.compare_exchange_weak(previous, next));
    return QString::number(next);
}
