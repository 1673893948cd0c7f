#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Mapbox Vector Tile decoding (format versions 1 and 2).
namespace bw::vt {

struct TilePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TilePoint &, const TilePoint &) = default;
};

enum class GeometryType : std::uint8_t { unknown = 0, point = 1, lineString = 2, polygon = 3 };

// A sint64 value keeps its own kind so that a tile reads back as it was written.
struct SIntValue {
    std::int64_t value = 0;
    friend bool operator==(const SIntValue &, const SIntValue &) = default;
};

// One value of a layer's value table, of the kind the tile stored it as.
using TileValue = std::variant<std::string, float, double, std::int64_t, std::uint64_t, SIntValue, bool>;

struct Feature {
    std::optional<std::uint64_t> id;
    GeometryType type = GeometryType::unknown;
    std::vector<std::uint32_t> tags; // pairs of key index, value index into the layer's tables
    // Every MoveTo starts a part (a point, a line or a ring); `partEnds` holds the end offset of
    // each part in `points`. Rings are not repeated at their end: a ClosePath closes the part.
    std::vector<TilePoint> points;
    std::vector<std::uint32_t> partEnds;
    // Parts that ended with ClosePath (always every ring of a polygon), in part order.
    std::vector<bool> closed;

    std::size_t partCount() const { return partEnds.size(); }
    std::uint32_t partBegin(std::size_t part) const { return part == 0 ? 0 : partEnds[part - 1]; }
};

struct Layer {
    std::string name;
    std::uint32_t version = 1;
    std::uint32_t extent = 4096;
    std::vector<std::string> keys;
    std::vector<TileValue> values;
    std::vector<Feature> features;

    // The feature's value of `key`, or nullptr.
    const TileValue *property(const Feature &feature, std::string_view key) const;
};

struct Tile {
    std::vector<Layer> layers;
    // The first layer of that name, or nullptr.
    const Layer *layer(std::string_view name) const;
};

enum class DecodeMode {
    // Anything the format forbids refuses the whole tile (validators, tests).
    strict,
    // A malformed feature is left out and a malformed layer is left out; only a tile whose
    // framing is broken is refused (drawing: one bad feature must not blank the map).
    lenient,
};

// What one tile may hold at most; a tile beyond any of these is refused.
struct DecodeLimits {
    std::size_t maxBytes = 8 * 1024 * 1024;
    std::size_t maxLayers = 256;
    std::size_t maxFeatures = 500'000;       // in the whole tile
    std::size_t maxPoints = 4'000'000;       // in the whole tile
    std::size_t maxKeysOrValues = 1'000'000; // per layer
};

struct DecodeResult {
    std::optional<Tile> tile;
    QString error;              // why the tile was refused
    std::size_t droppedFeatures = 0;
    std::size_t droppedLayers = 0;
};

// Never throws and never reads outside `data`.
DecodeResult decodeTile(std::string_view data, DecodeMode mode = DecodeMode::lenient,
                        const DecodeLimits &limits = {});

} // namespace bw::vt
