/*
 * Holds the tile decoder against three yardsticks: the descriptions that come with the fixtures, a
 * JavaScript peer decoder run on the same files, and small tiles written in memory. For the peer,
 * both results are brought to one JSON shape and compared feature by feature; this is how geometry
 * gets checked, since the descriptions serve for names, keys, values, ids and tags. Strict mode is
 * expected to refuse a tile with a bad feature, while lenient mode drops that feature and counts
 * it. Random edits of real tiles check that accepted results stay consistent.
 */
#include "vectortile/gzip.h"
#include "vectortile/mvt.h"
#include "vectortile_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace bw::vt;
using namespace bw::vt::test;
using json = nlohmann::json;

namespace {

std::string_view view(const QByteArray &bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

// Unpacking and decoding failures come back in the same form, a result without a tile and with an
// error, so callers need to test just result.tile. Files that are not compressed pass through
// tileBytes unchanged.
DecodeResult decodeFile(const QString &path, DecodeMode mode)
{
    QString error;
    const auto bytes = tileBytes(readFile(path), &error);
    if (!bytes) {
        DecodeResult failed;
        failed.error = error;
        return failed;
    }
    return decodeTile(view(*bytes), mode);
}

// Gives an object with one entry whose key names the stored type, so that comparing two of them
// checks the type as well as the number: an int_value of 5 differs from a uint_value of 5. The
// last branch takes whatever the others leave, so a type added to TileValue needs its own branch
// ahead of it.
json valueJson(const TileValue &value)
{
    return std::visit(
        [](const auto &v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return {{"string_value", v}};
            else if constexpr (std::is_same_v<T, float>)
                return {{"float_value", v}};
            else if constexpr (std::is_same_v<T, double>)
                return {{"double_value", v}};
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return {{"int_value", v}};
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                return {{"uint_value", v}};
            else if constexpr (std::is_same_v<T, SIntValue>)
                return {{"sint_value", v.value}};
            else
                return {{"bool_value", v}};
        },
        value);
}

// What @mapbox/vector-tile gives for a feature: JavaScript numbers, parts with the closing point.
json peerShape(const Layer &layer, const Feature &feature)
{
    json properties = json::object();
    // Tags are pairs of indexes, first into keys and then into values: tags 0, 2 mean keys[0] =
    // values[2]. They are used here without a range check, so this relies on the decoder not
    // handing out tags that point outside, which the fuzz test below checks.
    for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2) {
        const TileValue &v = layer.values[feature.tags[i + 1]];
        json value = std::visit(
            [](const auto &x) -> json {
                using T = std::decay_t<decltype(x)>;
                // Strings and booleans keep their kind. The numeric types all become double, as in
                // JavaScript, so an integer above 2^53 may be rounded here just as it is in the
                // peer.
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>)
                    return x;
                else if constexpr (std::is_same_v<T, SIntValue>)
                    return double(x.value);
                else
                    return double(x);
            },
            v);
        properties[layer.keys[feature.tags[i]]] = value;
    }
    json geometry = json::array();
    for (std::size_t part = 0; part < feature.partCount(); ++part) {
        json coords = json::array();
        // partEnds holds exclusive ends into one point array shared by all parts, so a part runs
        // from partBegin up to but not including its end. Coordinates go out as a flat x, y list.
        for (std::uint32_t i = feature.partBegin(part); i < feature.partEnds[part]; ++i)
            coords.push_back(feature.points[i].x), coords.push_back(feature.points[i].y);
        // The decoder does not store the closing point but sets a flag. A closed ring of 4 points
        // therefore gives 10 numbers here, the last two repeating the first point.
        if (feature.closed[part])
            coords.push_back(feature.points[feature.partBegin(part)].x), coords.push_back(feature.points[feature.partBegin(part)].y);
        geometry.push_back(coords);
    }
    return {{"id", feature.id ? json(double(*feature.id)) : json(nullptr)},
            {"type", int(feature.type)},
            {"properties", properties},
            {"geometry", geometry}};
}

// JavaScript keeps coordinates as doubles where the format has int32: compare them wrapped.
json wrapCoordinates(json feature)
{
    // Going through int64 and uint32 keeps the low 32 bits: 2147483648 becomes -2147483648, and
    // values already in int32 range stay as they are. Casting an out-of-range double straight to
    // int32 would be undefined.
    for (json &part : feature["geometry"])
        for (json &c : part)
            c = std::int32_t(std::uint32_t(std::int64_t(c.get<double>())));
    if (!feature["id"].is_null())
        feature["id"] = feature["id"].get<double>();
    for (auto &[key, value] : feature["properties"].items())
        if (value.is_number())
            value = value.get<double>();
    return feature;
}

// Compares our decode of each file with the peer's line for it, feature by feature.
void compareWithPeer(const QStringList &files, DecodeMode mode)
{
    // A failed ASSERT leaves this function but not the test that called it, so a caller that adds
    // steps after the call has to check for failure itself.
    const QByteArray out = runPeer(QStringLiteral("decode-tiles.mjs"), files);
    const QList<QByteArray> lines = out.split('\n');
    // Line t belongs to file t. A final newline adds an empty last entry to the split, so more
    // lines than files is fine.
    ASSERT_GE(lines.size(), files.size());
    std::size_t features = 0;
    for (qsizetype t = 0; t < files.size(); ++t) {
        SCOPED_TRACE(files[t].toStdString());
        const json peer = json::parse(lines[t].constBegin(), lines[t].constEnd());
        // The message after << is evaluated when the check fails and not before. That matters
        // because reading a missing key of a const json object is undefined.
        ASSERT_FALSE(peer.contains("error")) << peer["error"];
        const DecodeResult ours = decodeFile(files[t], mode);
        ASSERT_TRUE(ours.tile) << ours.error.toStdString();
        EXPECT_EQ(ours.droppedFeatures, 0u);
        const json &layers = peer["layers"];
        // The peer leaves out layers without features.
        std::vector<const Layer *> withFeatures;
        // The pointers refer into ours.tile and are valid as long as ours is, that is for this
        // round of the loop. Leaving out empty layers keeps index l on the same layer on both
        // sides.
        for (const Layer &layer : ours.tile->layers)
            if (!layer.features.empty())
                withFeatures.push_back(&layer);
        ASSERT_EQ(withFeatures.size(), layers.size());
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Layer &layer = *withFeatures[l];
            const json &peerLayer = layers[l];
            ASSERT_EQ(layer.name, peerLayer["name"].get<std::string>());
            EXPECT_EQ(layer.version, peerLayer["version"].get<std::uint32_t>());
            EXPECT_EQ(layer.extent, peerLayer["extent"].get<std::uint32_t>());
            ASSERT_EQ(layer.features.size(), peerLayer["features"].size()) << layer.name;
            for (std::size_t f = 0; f < layer.features.size(); ++f) {
                const json expected = wrapCoordinates(peerLayer["features"][f]);
                const json actual = wrapCoordinates(peerShape(layer, layer.features[f]));
                ASSERT_EQ(actual, expected) << "layer " << layer.name << " feature " << f;
                ++features;
            }
        }
    }
    EXPECT_GT(features, 0u);
}

struct FixtureCase {
    QString dir;
    json info;
    json tile;
};

std::vector<FixtureCase> fixtureCases()
{
    std::vector<FixtureCase> cases;
    QDir root(fixturesDir() + QStringLiteral("/fixtures"));
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = root.filePath(name);
        const QByteArray info = readFile(dir + QStringLiteral("/info.json"));
        const QByteArray tile = readFile(dir + QStringLiteral("/tile.json"));
        cases.push_back({dir, json::parse(info.constBegin(), info.constEnd()), json::parse(tile.constBegin(), tile.constEnd())});
    }
    return cases;
}

// The validity the fixture claims for the format version its layers carry.
bool claimedValid(const FixtureCase &c)
{
    const json layers = c.tile.value("layers", json::array());
    // With no layers the v2 claim is used. A layer without a version counts as 0, so one such
    // layer also moves the tile to v2, and a mix of versions 1 and 2 does the same.
    bool allVersion1 = !layers.empty();
    for (const json &layer : layers)
        allVersion1 = allVersion1 && layer.value("version", json(0)) == json(1);
    return c.info["validity"][allVersion1 ? "v1" : "v2"].get<bool>();
}

} // namespace

TEST(MvtFixtures, ValidOnesDecodeToTheirDescriptionAndInvalidOnesAreRefused)
{
    ASSERT_TRUE(peersInstalled());
    const auto cases = fixtureCases();
    ASSERT_GT(cases.size(), 60u);
    QStringList validFiles;
    for (const FixtureCase &c : cases) {
        const QString name = QDir(c.dir).dirName();
        SCOPED_TRACE(name.toStdString());
        const DecodeResult result = decodeFile(c.dir + QStringLiteral("/tile.mvt"), DecodeMode::strict);
        // Three fixtures contradict others: 016 is byte for byte 003 (a feature without a type
        // field) but claims to be valid where 003 is not; 057 has the shape of 051 (a MoveTo
        // claiming 2^29-1 points with one point after it) but claims to be valid where 051 is
        // not; 061 leaves out the required layer version as 024 does, but claims to be valid
        // where 024 is not. We side with the invalid ones: the format requires a type and a
        // version, and a count beyond the data is a lie.
        const bool contradicting = name == QLatin1String("016") || name == QLatin1String("057") || name == QLatin1String("061");
        // A contradicting fixture takes the refusal branch below and so stays out of validFiles,
        // which keeps it out of the peer comparison too.
        const bool valid = claimedValid(c) && !contradicting;
        if (!valid) {
            EXPECT_FALSE(result.tile) << "accepted an invalid tile: " << c.info["description"];
            EXPECT_FALSE(result.error.isEmpty());
            continue;
        }
        ASSERT_TRUE(result.tile) << result.error.toStdString();
        validFiles << c.dir + QStringLiteral("/tile.mvt");
        const json layers = c.tile.value("layers", json::array());
        ASSERT_EQ(result.tile->layers.size(), layers.size());
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Layer &layer = result.tile->layers[l];
            const json &expected = layers[l];
            EXPECT_EQ(layer.name, expected["name"].get<std::string>());
            EXPECT_EQ(layer.version, expected["version"].get<std::uint32_t>());
            EXPECT_EQ(layer.extent, expected.value("extent", 4096u));
            EXPECT_EQ(json(layer.keys), expected.value("keys", json::array()));
            ASSERT_EQ(layer.values.size(), expected.value("values", json::array()).size());
            for (std::size_t v = 0; v < layer.values.size(); ++v) {
                const json actual = valueJson(layer.values[v]);
                json want = expected["values"][v];
                // The fixture's description writes some numeric-looking strings as numbers.
                if (want.contains("string_value") && !want["string_value"].is_string())
                    want["string_value"] = want["string_value"].dump();
                // The tile holds a 32-bit float while the description holds a decimal read as a
                // double, so a value such as 3.1 would not compare equal exactly. EXPECT_FLOAT_EQ
                // allows 4 units in the last place; the other kinds must match exactly.
                if (want.contains("float_value"))
                    EXPECT_FLOAT_EQ(actual["float_value"].get<float>(), want["float_value"].get<float>());
                else
                    EXPECT_EQ(actual, want);
            }
            const json &features = expected.value("features", json::array());
            ASSERT_EQ(layer.features.size(), features.size());
            for (std::size_t f = 0; f < features.size(); ++f) {
                const Feature &feature = layer.features[f];
                // Absent and zero are kept apart: a feature without an id gives null, one with id
                // 0 gives 0.
                EXPECT_EQ(feature.id ? json(*feature.id) : json(nullptr), features[f].value("id", json(nullptr)));
                EXPECT_EQ(int(feature.type), features[f].value("type", 0));
                EXPECT_EQ(json(feature.tags), features[f].value("tags", json::array()));
            }
        }
    }
    // Geometry: beside the peer decoder, on the same files.
    compareWithPeer(validFiles, DecodeMode::strict);
}

TEST(MvtFixtures, TheContradictingFixturesAreWhatWeSayTheyAre)
{
    ASSERT_TRUE(peersInstalled());
    const QString root = fixturesDir() + QStringLiteral("/fixtures/");
    EXPECT_EQ(readFile(root + QStringLiteral("016/tile.mvt")), readFile(root + QStringLiteral("003/tile.mvt")));
    // The same geometry field in both: a MoveTo of 2^29-1 points, then a single point.
    const QByteArray hugeMoveTo = QByteArray::fromHex("2207f9ffffff0f");
    EXPECT_TRUE(readFile(root + QStringLiteral("051/tile.mvt")).contains(hugeMoveTo));
    EXPECT_TRUE(readFile(root + QStringLiteral("057/tile.mvt")).contains(hugeMoveTo));
    // Neither 024 nor 061 has a version field: drawing reads them as version 1.
    for (const char *name : {"024", "061"}) {
        const DecodeResult lenient = decodeFile(root + QLatin1String(name) + QStringLiteral("/tile.mvt"), DecodeMode::lenient);
        ASSERT_TRUE(lenient.tile) << name;
        EXPECT_EQ(lenient.tile->layers.at(0).version, 1u) << name;
        EXPECT_FALSE(decodeFile(root + QLatin1String(name) + QStringLiteral("/tile.mvt"), DecodeMode::strict).tile) << name;
    }
}

TEST(MvtFixtures, RealWorldTilesDecodeAsVectorTileJsDecodesThem)
{
    ASSERT_TRUE(peersInstalled());
    const QStringList files = realWorldTiles();
    ASSERT_GT(files.size(), 200);
    compareWithPeer(files, DecodeMode::lenient);
}

TEST(MvtDecoder, LenientDropsOnlyTheBadFeatureStrictRefusesTheTile)
{
    std::string tile;
    writeLayer(tile, "roads", {
        {.type = 2, .geometry = path({{0, 0}, {10, 10}}, false), .properties = {{"class", "minor"}}},
        {.type = 3, .geometry = path({{0, 0}, {10, 0}, {10, 10}}, false)}, // ring without ClosePath
        {.type = 1, .geometry = path({{5, 5}}, false), .id = 7},
    });
    const DecodeResult lenient = decodeTile(tile, DecodeMode::lenient);
    ASSERT_TRUE(lenient.tile) << lenient.error.toStdString();
    EXPECT_EQ(lenient.droppedFeatures, 1u);
    ASSERT_EQ(lenient.tile->layers[0].features.size(), 2u);
    // The features that remain keep their order, so the third one, with id 7, moves up to index 1.
    EXPECT_EQ(lenient.tile->layers[0].features[1].id, 7u);
    const TileValue *value = lenient.tile->layers[0].property(lenient.tile->layers[0].features[0], "class");
    ASSERT_TRUE(value);
    EXPECT_EQ(std::get<std::string>(*value), "minor");

    const DecodeResult strict = decodeTile(tile, DecodeMode::strict);
    EXPECT_FALSE(strict.tile);
    EXPECT_TRUE(strict.error.contains(QLatin1String("polygon"))) << strict.error.toStdString();
}

TEST(MvtDecoder, TilesBeyondTheLimitsAreRefused)
{
    std::string tile;
    writeLayer(tile, "a", {{.type = 1, .geometry = path({{1, 1}}, false)}, {.type = 1, .geometry = path({{2, 2}}, false)}});
    writeLayer(tile, "b", {{.type = 2, .geometry = path({{0, 0}, {1, 1}, {2, 2}}, false), .properties = {{"k", "v"}}}});
    struct Case {
        const char *name;
        DecodeLimits limits;
    };
    // The tile holds 2 layers, 3 features, 5 points and 1 key, and each case sits one below the
    // tile's own figure. Features (2 + 1) and points (2 + 3) go over their limits just when summed
    // across the layers, so those limits hold for the whole tile and not per layer.
    const Case cases[] = {
        {"bytes", {.maxBytes = tile.size() - 1}},
        {"layers", {.maxLayers = 1}},
        {"features", {.maxFeatures = 2}},
        {"points", {.maxPoints = 4}},
        {"keys", {.maxKeysOrValues = 0}},
    };
    // With the default limits the same tile is accepted, so the refusals below come from the
    // limits. Going over one refuses the tile in lenient mode too, instead of dropping features.
    ASSERT_TRUE(decodeTile(tile, DecodeMode::lenient).tile);
    for (const Case &c : cases) {
        for (DecodeMode mode : {DecodeMode::strict, DecodeMode::lenient}) {
            const DecodeResult result = decodeTile(tile, mode, c.limits);
            EXPECT_FALSE(result.tile) << c.name;
            EXPECT_FALSE(result.error.isEmpty()) << c.name;
        }
    }
}

TEST(MvtDecoder, FuzzRandomMutationsOfRealTilesNeverCrash)
{
    ASSERT_TRUE(peersInstalled());
    QStringList files = realWorldTiles().filter(QStringLiteral("sanfrancisco"));
    files << fixturesDir() + QStringLiteral("/fixtures/038/tile.mvt") << fixturesDir() + QStringLiteral("/fixtures/022/tile.mvt");
    std::vector<QByteArray> seeds;
    for (const QString &file : files)
        if (auto bytes = tileBytes(readFile(file)))
            seeds.push_back(*bytes);
    ASSERT_FALSE(seeds.empty());

    // The fixed seed gives the same sequence of edits on each run, but the time limit decides how
    // far into it the loop gets, so a failure late in the sequence may not show on a slower
    // machine.
    std::mt19937 random(20240611);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int runs = 0;
    std::size_t accepted = 0;
    while (runs < 20000 && std::chrono::steady_clock::now() < deadline) {
        // The copy shares its data until the first write detaches it, so the seeds stay unchanged.
        QByteArray bytes = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % std::uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
            case 2: bytes.truncate(at); break;
            // Both bytes have the high bit set, which in a protobuf varint means that another byte
            // follows. Inserting one can lengthen a number or run it into the next field, and it
            // shifts all that comes after.
            default: bytes.insert(at, char(random() % 2 ? 0xff : 0x80)); break;
            }
        }
        for (DecodeMode mode : {DecodeMode::strict, DecodeMode::lenient}) {
            const DecodeResult result = decodeTile(view(bytes), mode);
            if (result.tile) {
                ++accepted;
                for (const Layer &layer : result.tile->layers)
                    for (const Feature &feature : layer.features) {
                        // What the decoder hands out is consistent: tags and parts stay in range.
                        for (std::size_t i = 0; i + 1 < feature.tags.size(); i += 2) {
                            ASSERT_LT(feature.tags[i], layer.keys.size());
                            ASSERT_LT(feature.tags[i + 1], layer.values.size());
                        }
                        ASSERT_EQ(feature.partEnds.size(), feature.closed.size());
                        if (!feature.partEnds.empty()) {
                            // The last entry is the exclusive end of the last part, so equality
                            // means that no point is left over behind the parts.
                            ASSERT_EQ(feature.partEnds.back(), feature.points.size());
                        }
                    }
            } else {
                ASSERT_FALSE(result.error.isEmpty());
            }
        }
        ++runs;
    }
    EXPECT_GT(runs, 100);
    // Both modes count, so one mutation can add 2. With nothing accepted, the consistency checks
    // above would not have run at all.
    EXPECT_GT(accepted, 0u);
}
