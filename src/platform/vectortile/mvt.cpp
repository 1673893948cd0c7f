/*
 * Decodes the bytes of a vector tile into layers, features, attribute tables and absolute point
 * coordinates. decodeTile creates a Decoder for a single run, which walks the protocol buffer and
 * passes each layer to decodeLayer; that fills the key and value tables first, then decodes the
 * features and their geometry against them. The type of a thrown error sets how far a fault
 * reaches: strict mode refuses the tile, while the other mode can drop and count a bad feature or
 * layer. Layer::property and Tile::layer search the finished result.
 */
#include "vectortile/mvt.h"

#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>
#include <protozero/varint.hpp>

#include <exception>
#include <unordered_set>

namespace bw::vt {

namespace {

using protozero::pbf_wire_type;

// A failure confined to one feature or layer; the mode decides whether it refuses the tile.
struct FeatureError {
    QString text;
};
// In strict mode decodeLayer also rethrows a FeatureError as this type, which is how a fault in
// one feature climbs up to run.
struct LayerError {
    QString text;
};
// A tile beyond the decode limits is refused in either mode.
struct LimitError {
    QString text;
};

// One object serves one tile: the counters start at zero, add up over all layers, and run does not
// reset them.
class Decoder {
public:
    Decoder(DecodeMode mode, const DecodeLimits &limits) : m_mode(mode), m_limits(limits) {}

    DecodeResult run(std::string_view data)
    {
        DecodeResult result;
        if (data.size() > m_limits.maxBytes) {
            result.error = QStringLiteral("tile exceeds %1 bytes").arg(m_limits.maxBytes);
            return result;
        }
        try {
            Tile tile;
            // The reader and the views taken from it point into data without copying, so data must
            // stay alive until run returns.
            protozero::pbf_reader reader{data.data(), data.size()};
            while (reader.next()) {
                if (reader.tag() != 3) {
                    reader.skip();
                    continue;
                }
                // This check sits outside the inner try, so a layer field of the wrong wire type
                // refuses the whole tile in both modes.
                expect(reader, pbf_wire_type::length_delimited, "layer");
                const protozero::data_view view = reader.get_view();
                // Dropped layers are not in tile.layers and so do not use up this limit.
                if (tile.layers.size() >= m_limits.maxLayers)
                    return refuse(result, QStringLiteral("more than %1 layers").arg(m_limits.maxLayers));
                try {
                    tile.layers.push_back(decodeLayer(view));
                } catch (const LayerError &error) {
                    if (m_mode == DecodeMode::strict)
                        return refuse(result, error.text);
                    ++m_droppedLayers;
                }
            }
            // Outside strict mode layers of the same name all stay in the tile, and Tile::layer
            // finds the first.
            if (m_mode == DecodeMode::strict) {
                std::unordered_set<std::string> seen;
                for (const Layer &layer : tile.layers)
                    if (!seen.insert(layer.name).second)
                        return refuse(result, QStringLiteral("two layers are named \"%1\"")
                                                  .arg(QString::fromStdString(layer.name)));
            }
            // The tile and the drop counts are handed over only here, after every check has
            // passed, so a refusal never carries a half-read tile.
            result.tile = std::move(tile);
            result.droppedFeatures = m_droppedFeatures;
            result.droppedLayers = m_droppedLayers;
        } catch (const LimitError &error) {
            // decodeLayer has no handler for LimitError, so it passes straight up to here from any
            // depth, whatever the mode.
            return refuse(result, error.text);
        } catch (const LayerError &error) {
            return refuse(result, error.text);
        } catch (const protozero::exception &error) {
            // Reached when the tile's own field sequence is damaged. Malformed bytes inside a
            // layer or feature are already handled in decodeLayer.
            return refuse(result, QStringLiteral("malformed tile: %1").arg(QString::fromUtf8(error.what())));
        } catch (const std::exception &error) {
            return refuse(result, QStringLiteral("tile could not be read: %1").arg(QString::fromUtf8(error.what())));
        }
        return result;
    }

private:
    static DecodeResult &refuse(DecodeResult &result, const QString &text)
    {
        result.tile.reset();
        result.error = text;
        return result;
    }

    // Error picks the reach of the fault: the default costs the layer, FeatureError only the
    // feature.
    template <typename Error = LayerError>
    static void expect(const protozero::pbf_reader &reader, pbf_wire_type type, const char *field)
    {
        // protozero asserts on a getter of the wrong wire type, so every field is checked first.
        if (reader.wire_type() != type)
            throw Error{QStringLiteral("%1 field has the wrong wire type").arg(QLatin1String(field))};
    }

    Layer decodeLayer(protozero::data_view view)
    {
        Layer layer;
        bool hasName = false;
        bool hasVersion = false;
        bool hasExtent = false;
        // Only views are gathered in the first pass. Tags index the key and value tables and the
        // ClosePath rule depends on the version, and those fields may come after the features in
        // the bytes, so features are decoded once the layer has been read to its end.
        std::vector<protozero::data_view> features;
        try {
            protozero::pbf_reader reader{view};
            while (reader.next()) {
                switch (reader.tag()) {
                case 15:
                    expect(reader, pbf_wire_type::varint, "version");
                    layer.version = reader.get_uint32();
                    hasVersion = true;
                    break;
                case 1:
                    expect(reader, pbf_wire_type::length_delimited, "name");
                    layer.name = std::string(reader.get_view());
                    hasName = true;
                    break;
                case 2:
                    expect(reader, pbf_wire_type::length_delimited, "feature");
                    // m_features holds what earlier layers kept; features.size() is what this
                    // layer has brought so far, before any drops.
                    if (m_features + features.size() >= m_limits.maxFeatures)
                        throw LimitError{QStringLiteral("more than %1 features").arg(m_limits.maxFeatures)};
                    features.push_back(reader.get_view());
                    break;
                case 3:
                    expect(reader, pbf_wire_type::length_delimited, "key");
                    if (layer.keys.size() >= m_limits.maxKeysOrValues)
                        throw LimitError{QStringLiteral("more than %1 keys in a layer").arg(m_limits.maxKeysOrValues)};
                    layer.keys.emplace_back(reader.get_view());
                    break;
                case 4:
                    expect(reader, pbf_wire_type::length_delimited, "value");
                    if (layer.values.size() >= m_limits.maxKeysOrValues)
                        throw LimitError{QStringLiteral("more than %1 values in a layer").arg(m_limits.maxKeysOrValues)};
                    layer.values.push_back(decodeValue(reader.get_view()));
                    break;
                case 5:
                    expect(reader, pbf_wire_type::varint, "extent");
                    layer.extent = reader.get_uint32();
                    hasExtent = true;
                    break;
                default:
                    reader.skip();
                }
            }
        } catch (const protozero::exception &error) {
            throw LayerError{QStringLiteral("malformed layer: %1").arg(QString::fromUtf8(error.what()))};
        }
        if (!hasName || layer.name.empty())
            throw LayerError{QStringLiteral("layer has no name")};
        if (!hasVersion) {
            if (m_mode == DecodeMode::strict)
                throw LayerError{QStringLiteral("layer has no version")};
            // Version 1 has an effect later on: decodeGeometry then accepts ClosePath in a line.
            layer.version = 1;
        }
        if (layer.version < 1 || layer.version > 2)
            throw LayerError{QStringLiteral("layer version %1 is not supported").arg(layer.version)};
        // Only an explicit 0 comes here; an absent extent keeps the value a new Layer starts with.
        if (hasExtent && layer.extent == 0) {
            if (m_mode == DecodeMode::strict)
                throw LayerError{QStringLiteral("layer extent is 0")};
            layer.extent = 4096;
        }

        layer.features.reserve(features.size());
        for (const protozero::data_view &featureView : features) {
            try {
                // The feature is appended only after decodeFeature has returned, so a fault
                // halfway leaves no partial feature in the layer.
                layer.features.push_back(decodeFeature(featureView, layer));
            } catch (const FeatureError &error) {
                if (m_mode == DecodeMode::strict)
                    throw LayerError{error.text};
                ++m_droppedFeatures;
            } catch (const protozero::exception &error) {
                if (m_mode == DecodeMode::strict)
                    throw LayerError{QStringLiteral("malformed feature: %1").arg(QString::fromUtf8(error.what()))};
                ++m_droppedFeatures;
            }
        }
        m_features += layer.features.size();
        return layer;
    }

    // A bad value costs the whole layer, even outside strict mode. Tags refer to values by
    // position, so leaving one out would shift all later ones and attach wrong values to features.
    TileValue decodeValue(protozero::data_view view)
    {
        std::optional<TileValue> value;
        int fields = 0;
        protozero::pbf_reader reader{view};
        while (reader.next()) {
            ++fields;
            switch (reader.tag()) {
            case 1:
                expect(reader, pbf_wire_type::length_delimited, "string value");
                value = std::string(reader.get_view());
                break;
            case 2:
                expect(reader, pbf_wire_type::fixed32, "float value");
                value = reader.get_float();
                break;
            case 3:
                expect(reader, pbf_wire_type::fixed64, "double value");
                value = reader.get_double();
                break;
            case 4:
                expect(reader, pbf_wire_type::varint, "int value");
                value = std::int64_t(reader.get_int64());
                break;
            case 5:
                expect(reader, pbf_wire_type::varint, "uint value");
                value = std::uint64_t(reader.get_uint64());
                break;
            case 6:
                expect(reader, pbf_wire_type::varint, "sint value");
                // The wrapper type keeps a sint value distinct from the plain int64 of field 4, as
                // both carry a signed 64-bit number.
                value = SIntValue{reader.get_sint64()};
                break;
            case 7:
                expect(reader, pbf_wire_type::varint, "bool value");
                value = reader.get_uint64() != 0;
                break;
            default:
                if (m_mode == DecodeMode::strict)
                    throw LayerError{QStringLiteral("value of an unknown kind (field %1)").arg(reader.tag())};
                reader.skip();
            }
        }
        if (!value)
            throw LayerError{QStringLiteral("value holds no known kind")};
        // fields counts skipped unknown fields too. Outside strict mode the last known kind in the
        // message wins.
        if (fields > 1 && m_mode == DecodeMode::strict)
            throw LayerError{QStringLiteral("value holds more than one kind")};
        return *value;
    }

    Feature decodeFeature(protozero::data_view view, const Layer &layer)
    {
        Feature feature;
        bool hasType = false;
        std::optional<protozero::data_view> geometry;
        bool hasTags = false;
        protozero::pbf_reader reader{view};
        while (reader.next()) {
            switch (reader.tag()) {
            case 1:
                expect<FeatureError>(reader, pbf_wire_type::varint, "id");
                feature.id = reader.get_uint64();
                break;
            case 2: {
                expect<FeatureError>(reader, pbf_wire_type::length_delimited, "tags");
                if (hasTags && m_mode == DecodeMode::strict)
                    throw FeatureError{QStringLiteral("feature has two tag lists")};
                hasTags = true;
                // Outside strict mode a second tag list replaces the first instead of extending
                // it; a second geometry below is treated the same way.
                feature.tags.clear();
                const protozero::data_view tags = reader.get_view();
                const char *p = tags.data();
                const char *end = p + tags.size();
                feature.tags.reserve(tags.size() / 2);
                while (p != end) {
                    const std::uint64_t index = protozero::decode_varint(&p, end);
                    // Tags alternate between key index and value index, so the parity of the tags
                    // stored so far tells which table applies. With 3 keys and 2 values, the tags
                    // 2 1 0 2 pass three times, then fail, because the last 2 is not below the
                    // value count.
                    const std::size_t table = feature.tags.size() % 2 == 0 ? layer.keys.size() : layer.values.size();
                    // Compared in 64 bits before the narrowing below, so a huge index cannot wrap
                    // round into the valid range. Layer::property relies on this check.
                    if (index >= table)
                        throw FeatureError{QStringLiteral("tag points past the layer's %1 table")
                                               .arg(feature.tags.size() % 2 == 0 ? QLatin1String("key") : QLatin1String("value"))};
                    feature.tags.push_back(std::uint32_t(index));
                }
                if (feature.tags.size() % 2 != 0)
                    throw FeatureError{QStringLiteral("feature has an odd number of tags")};
                break;
            }
            case 3: {
                expect<FeatureError>(reader, pbf_wire_type::varint, "type");
                const std::uint64_t type = reader.get_uint64();
                // Checked before the cast, so the enum only receives 0 to 3. An explicit 0 passes
                // and counts as a given type.
                if (type > 3)
                    throw FeatureError{QStringLiteral("geometry type %1 is not defined").arg(type)};
                feature.type = GeometryType(type);
                hasType = true;
                break;
            }
            case 4:
                expect<FeatureError>(reader, pbf_wire_type::length_delimited, "geometry");
                if (geometry && m_mode == DecodeMode::strict)
                    throw FeatureError{QStringLiteral("feature has two geometries")};
                geometry = reader.get_view();
                break;
            default:
                reader.skip();
            }
        }
        if (!hasType)
            throw FeatureError{QStringLiteral("feature has no geometry type")};
        if (!geometry)
            throw FeatureError{QStringLiteral("feature has no geometry")};
        // Decoded after the loop because the type field may follow the geometry in the bytes, and
        // the command rules depend on it.
        decodeGeometry(*geometry, feature, layer.version);
        return feature;
    }

    // Turns the command stream into absolute points grouped in parts. The low three bits of a
    // command are its id, the rest its count. For a polygon, 9 6 4 18 10 0 0 8 15 reads as: 9 is
    // MoveTo with count 1, to (3,2); 18 is LineTo with count 2, to (8,2) and (8,6); 15 is
    // ClosePath. That leaves three points, partEnds {3} and closed {true}.
    void decodeGeometry(protozero::data_view view, Feature &feature, std::uint32_t version)
    {
        const char *p = view.data();
        const char *end = p + view.size();
        // A point takes at least two bytes, mostly a few more; growing past this is amortised.
        feature.points.reserve(view.size() / 3);
        const GeometryType type = feature.type;
        const bool strict = m_mode == DecodeMode::strict;
        // Coordinates are int32; deltas wrap as in the writer's int32 arithmetic.
        std::uint32_t x = 0;
        // The cursor runs on through the whole geometry: neither MoveTo nor ClosePath resets it,
        // so a new part starts relative to the last point read.
        std::uint32_t y = 0;
        bool inPart = false;
        std::size_t partPoints = 0;

        // Ends the open part, if there is one, and checks its length. partEnds receives the index
        // one past the part's last point, and closed grows in step with it. The first point of a
        // ring is not repeated at its end.
        auto closePart = [&](bool closed) {
            if (!inPart)
                return;
            if (type == GeometryType::lineString && partPoints < 2)
                throw FeatureError{QStringLiteral("line with fewer than two points")};
            if (type == GeometryType::polygon && (!closed || partPoints < 3))
                throw FeatureError{QStringLiteral("polygon ring is not closed or has fewer than three points")};
            feature.partEnds.push_back(std::uint32_t(feature.points.size()));
            feature.closed.push_back(closed);
            inPart = false;
        };

        while (p != end) {
            const std::uint32_t command = std::uint32_t(protozero::decode_varint(&p, end));
            const std::uint32_t id = command & 0x7;
            const std::uint32_t count = command >> 3;
            if (id == 1 || id == 2) {
                if (count == 0)
                    throw FeatureError{QStringLiteral("geometry command with count 0")};
                // Every parameter takes at least one byte: a count beyond what is left is a lie.
                if (std::size_t(count) * 2 > std::size_t(end - p))
                    throw FeatureError{QStringLiteral("geometry command count %1 exceeds the data").arg(count)};
                if (id == 1) {
                    // In a point geometry one MoveTo may carry many points; each becomes a part of
                    // its own, so a count of 3 gives partEnds 1, 2, 3.
                    if (type != GeometryType::point && type != GeometryType::unknown && count != 1)
                        throw FeatureError{QStringLiteral("MoveTo of a line or polygon must have count 1")};
                    if (type == GeometryType::polygon && inPart)
                        throw FeatureError{QStringLiteral("polygon ring is not closed")};
                } else {
                    // ClosePath clears inPart, so a LineTo straight after it also fails here until
                    // a MoveTo opens a new part.
                    if (!inPart || type == GeometryType::point)
                        throw FeatureError{QStringLiteral("LineTo without a MoveTo before it")};
                }
                // Counted over the whole tile, and points of features that are dropped later stay
                // counted, so the limit bounds the work done as well as the result. Reaching
                // exactly maxPoints is allowed.
                if (m_points + count > m_limits.maxPoints)
                    throw LimitError{QStringLiteral("more than %1 points").arg(m_limits.maxPoints)};
                m_points += count;
                for (std::uint32_t i = 0; i < count; ++i) {
                    // The count check above assumes one byte per parameter; longer varints can
                    // still use up the data early.
                    if (p == end)
                        throw FeatureError{QStringLiteral("geometry ends inside a command")};
                    // Zigzag maps 1 to -1 and 2 to 1. As unsigned, -1 is 0xFFFFFFFF, and adding it
                    // to 5 wraps to 4, without the undefined behaviour of signed overflow.
                    const std::uint32_t dx = std::uint32_t(protozero::decode_zigzag32(std::uint32_t(protozero::decode_varint(&p, end))));
                    if (p == end)
                        throw FeatureError{QStringLiteral("geometry ends inside a command")};
                    const std::uint32_t dy = std::uint32_t(protozero::decode_zigzag32(std::uint32_t(protozero::decode_varint(&p, end))));
                    if (id == 2 && dx == 0 && dy == 0 && strict)
                        throw FeatureError{QStringLiteral("LineTo to the same point")};
                    x += dx;
                    y += dy;
                    if (id == 1) {
                        // Must run before the new point is stored and partPoints is reset, since
                        // it reads both the point total and the length of the part it ends.
                        closePart(false);
                        inPart = true;
                        partPoints = 0;
                    }
                    feature.points.push_back({std::int32_t(x), std::int32_t(y)});
                    ++partPoints;
                }
            } else if (id == 7) {
                if (count != 1)
                    throw FeatureError{QStringLiteral("ClosePath must have count 1")};
                if (!inPart)
                    throw FeatureError{QStringLiteral("ClosePath without a MoveTo before it")};
                // A version 1 line may be closed, as may a geometry of unknown type; closePart
                // then records the part as closed.
                if (type == GeometryType::point || (type == GeometryType::lineString && version >= 2))
                    throw FeatureError{QStringLiteral("ClosePath in a point or line geometry")};
                closePart(true);
            } else {
                throw FeatureError{QStringLiteral("unknown geometry command %1").arg(id)};
            }
        }
        // Points and open lines have no closing command, so their last part ends here. A polygon
        // ring still open at this point throws, and after a ClosePath the call does nothing.
        closePart(false);
        // Only a feature of unknown type may have no points at all.
        if (feature.points.empty() && type != GeometryType::unknown)
            throw FeatureError{QStringLiteral("geometry is empty")};
    }

    DecodeMode m_mode;
    DecodeLimits m_limits;
    std::size_t m_features = 0;
    std::size_t m_points = 0;
    std::size_t m_droppedFeatures = 0;
    std::size_t m_droppedLayers = 0;
};

} // namespace

// Scans the key and value index pairs in order, so the first match wins if a key is repeated. The
// indexes are used without a range check: the feature must belong to this layer. The result points
// into values and is valid only while that table is unchanged; nullptr means the feature lacks the
// key.
const TileValue *Layer::property(const Feature &feature, std::string_view key) const
{
    for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2)
        if (keys[feature.tags[i]] == key)
            return &values[feature.tags[i + 1]];
    return nullptr;
}

// Returns a pointer into layers, valid while that vector is unchanged, or nullptr if no layer has
// the name.
const Layer *Tile::layer(std::string_view name) const
{
    for (const Layer &candidate : layers)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

// A fresh Decoder for each call keeps limits and drop counts from carrying over between tiles.
DecodeResult decodeTile(std::string_view data, DecodeMode mode, const DecodeLimits &limits)
{
    return Decoder(mode, limits).run(data);
}

} // namespace bw::vt
