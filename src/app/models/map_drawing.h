#pragma once

#include "models/lat_lng.h"
#include "models/record_enum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QRgb>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <variant>

enum class DrawingShapeTypeMember { line, rectangle };

// The kind of a drawing. The stored form names the member, the network form carries its code.
class DrawingShapeType : public RecordEnum<DrawingShapeType, DrawingShapeTypeMember> {
public:
    using enum DrawingShapeTypeMember;
    using RecordEnum::RecordEnum;

    static constexpr std::array<std::pair<Member, const char *>, 2> members{{
        {line, "line"},
        {rectangle, "rectangle"},
    }};

    constexpr int networkCode() const { return static_cast<int>(Member(*this)); }
};

// The eight drawing colours (Material Design 500 shades). The network form carries the index.
struct DrawingColors {
    struct Entry {
        const char *name;
        QRgb argb;
    };
    static constexpr std::array<Entry, 8> palette{{
        {"Red", 0xFFF44336},
        {"Blue", 0xFF2196F3},
        {"Green", 0xFF4CAF50},
        {"Yellow", 0xFFFFEB3B},
        {"Orange", 0xFFFF9800},
        {"Purple", 0xFF9C27B0},
        {"Pink", 0xFFE91E63},
        {"Cyan", 0xFF00BCD4},
    }};
    static constexpr QRgb red = palette[0].argb;

    // The index of the first entry with this exact ARGB value; 0 (red) for any other colour.
    static int colorToIndex(QRgb color);
    // The entry's name, or "Unknown" for a colour outside the palette.
    static QString colorToName(QRgb color);
    // The colour at a palette index; red for an index outside 0-7.
    static QRgb colorAt(qint64 index);
};

// A drawn line: its points in drawing order, possibly none (a received line may have one or none).
struct LineDrawing {
    QList<LatLng> points;

    friend bool operator==(const LineDrawing &, const LineDrawing &) = default;
};

// A rectangle given by two opposite corners; nothing requires topLeft to lie north-west.
struct RectangleDrawing {
    LatLng topLeft;
    LatLng bottomRight;

    // The closed ring of 5 positions: topLeft, (topLeft lat, bottomRight lon), bottomRight,
    // (bottomRight lat, topLeft lon), topLeft.
    QList<LatLng> corners() const;

    friend bool operator==(const RectangleDrawing &, const RectangleDrawing &) = default;
};

// One drawing on the map, own or received. Immutable: a change builds a new record with the same id.
struct MapDrawing {
    QString id; // epoch milliseconds as decimal text, from generateId()
    QRgb color = DrawingColors::red;
    QDateTime createdAt; // for a received drawing: when it was decoded
    // The microseconds within createdAt's millisecond (0-999), which QDateTime cannot hold: a stored
    // time that carries them is written back as it was read.
    int createdAtMicroseconds = 0;
    std::optional<QString> senderName;
    bool isReceived = false;
    std::optional<QString> messageId; // the message that carried a received drawing
    bool isShared = false;             // an own drawing that has been sent
    std::variant<LineDrawing, RectangleDrawing> shape;

    DrawingShapeType type() const;
    // The shape of that kind, or nullptr.
    const LineDrawing *line() const { return std::get_if<LineDrawing>(&shape); }
    const RectangleDrawing *rectangle() const { return std::get_if<RectangleDrawing>(&shape); }

    // A line: the mean of its points ((0, 0) without points); a rectangle: the corners' midpoint.
    LatLng getCenter() const;
    // A line: the box around its points (zero size at one point, at (0, 0) without points);
    // a rectangle: the box spanned by its corners.
    LatLngBounds getBounds() const;

    // The stored form: {"id","type","color","createdAt","points" | "topLeft","bottomRight",
    // "isShared"[, "sender"]}; "createdAt" is local time, YYYY-MM-DDTHH:MM:SS.mmm and three more
    // digits when there are microseconds. A non-finite coordinate is written as 0.0.
    nlohmann::ordered_json toJson() const;
    // Nothing for any missing or mistyped field (a non-string "type" and a null "sender" or
    // "isShared" included), an unknown type, a creation time that is no ISO-8601 date-time
    // (YYYY-MM-DDTHH:MM[:SS[.fraction]][zone]) or a coordinate written as a JSON integer. Never throws.
    static std::optional<MapDrawing> fromJson(const nlohmann::json &object);
    static std::optional<MapDrawing> fromJson(const nlohmann::ordered_json &object);

    // The network form: {"t":code,"c":palette index,"p":[lat,lon,...]} or {...,"b":[4 numbers]},
    // every coordinate rounded to 5 decimals. A non-finite coordinate is written as 0.0.
    nlohmann::ordered_json toNetworkJson() const;
    // A received drawing with a fresh id and createdAt = now; nothing for any malformed field, a
    // coordinate written as a JSON integer, a non-finite value, or more than maxNetworkPoints
    // points. Never throws.
    static std::optional<MapDrawing> fromNetworkJson(const nlohmann::json &object,
                                                     const std::optional<QString> &messageId,
                                                     const std::optional<QString> &senderName);
    static std::optional<MapDrawing> fromNetworkJson(const nlohmann::ordered_json &object,
                                                     const std::optional<QString> &messageId,
                                                     const std::optional<QString> &senderName);

    // A received line holds at most this many points.
    static constexpr qsizetype maxNetworkPoints = 5000;

    // The current epoch milliseconds as text, never the same twice in this process: an id asked
    // for within the millisecond of the previous one is the previous value plus one.
    static QString generateId();

    friend bool operator==(const MapDrawing &, const MapDrawing &) = default;
};
