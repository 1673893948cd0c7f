/*
 * Feeds style documents to readStyle and checks what comes out: which layers and links are kept,
 * what values the properties take at given zooms, and which error a refused document gets. The
 * first test finds layers with layerById and evaluates them with contexts made by at, which carry
 * a zoom and, where needed, a feature. Its expectations restate the contents of
 * bright_fixture_style.json, so the fixture and the numbers have to change together. The last test
 * mutates the same fixture and evaluates whatever still reads as a style.
 */
#include "vectortile/style.h"
#include "vectortile_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace bw::vt;
using namespace bw::vt::test;

namespace {

QByteArray fixtureStyle() { return readFile(testDir() + QStringLiteral("/bright_fixture_style.json")); }

// Returns the first layer with this id, or nullptr. The pointer leads into style.layers, so it
// holds only while that style lives unchanged.
const StyleLayer *layerById(const Style &style, const std::string &id)
{
    for (const StyleLayer &layer : style.layers)
        if (layer.id == id)
            return &layer;
    return nullptr;
}

// The default view is a temporary that ends with the caller's full expression. The calls here use
// the context within that same expression; a stored context would need a view of its own.
EvaluationContext at(double zoom, const FeatureView &view = {}) { return {zoom, view}; }

} // namespace

TEST(StyleReader, ReadsTheBrightShapedStyle)
{
    const StyleReadResult read = readStyle(fixtureStyle());
    ASSERT_TRUE(read.style) << read.error.toStdString();
    // A reference into read, which therefore has to stay alive for the whole test.
    const Style &style = *read.style;
    EXPECT_EQ(style.name, QStringLiteral("Bright (fixture layers)"));
    // The raster layer is not drawn and the layer with an unreadable filter is left out, said so.
    EXPECT_FALSE(layerById(style, "hillshade"));
    EXPECT_FALSE(layerById(style, "unreadable-filter"));
    // Exactly one warning: the raster layer is dropped without any. The ASSERT also guards the
    // index into the list on the next line.
    ASSERT_EQ(style.warnings.size(), 1);
    EXPECT_TRUE(style.warnings[0].startsWith(QStringLiteral("layer unreadable-filter left out"))) << style.warnings[0].toStdString();
    EXPECT_EQ(style.vectorSources(), QStringList{QStringLiteral("streets")});

    const StyleLayer *background = layerById(style, "background");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->type, StyleLayerType::background);
    EXPECT_EQ(background->color("background-color", at(10), Qt::black), QColor(0xf8, 0xf4, 0xf0));

    const StyleLayer *building = layerById(style, "building");
    ASSERT_TRUE(building);
    EXPECT_EQ(building->sourceLayer, "building");
    // 12.9 and 13 lie on either side of the layer's lowest zoom and show that the bound itself is
    // included.
    EXPECT_FALSE(building->shownAt(12.9));
    EXPECT_TRUE(building->shownAt(13));
    EXPECT_EQ(building->color("fill-color", at(15), Qt::black), QColor(0xf2, 0xea, 0xe2));
    EXPECT_EQ(building->color("fill-color", at(17), Qt::black), QColor(0xdf, 0xdb, 0xd7));

    const StyleLayer *hidden = layerById(style, "hidden-contours");
    // A hidden layer stays in the list and is only reported as not shown, unlike the layers left
    // out above.
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->shownAt(14));

    const StyleLayer *park = layerById(style, "landuse-park");
    ASSERT_TRUE(park);
    // The fallback of -1 is no possible opacity, so the 0 expected at zoom 3 must come from the
    // style and not from a missing property.
    EXPECT_DOUBLE_EQ(park->number("fill-opacity", at(7), -1), 0.4);
    EXPECT_DOUBLE_EQ(park->number("fill-opacity", at(3), -1), 0);

    const StyleLayer *casing = layerById(style, "road-casing");
    ASSERT_TRUE(casing);
    EXPECT_EQ(casing->string("line-cap", at(10)), "round");
    EXPECT_EQ(layerById(style, "admin")->numbers("line-dasharray", at(10)), (std::vector<double>{3, 1, 1, 1}));
    // Properties the renderer does not draw are not kept.
    EXPECT_FALSE(layerById(style, "building-top")->property("fill-translate"));

    // The view keeps only a pointer to this list, so the list has to outlive every evaluation that
    // uses the view.
    const PropertyList motorway{{"class", StyleValue(std::string("motorway"))}, {"name_en", StyleValue(std::string("A1"))}};
    FeatureView view;
    view.properties = &motorway;
    view.type = GeometryType::lineString;
    EXPECT_EQ(layerById(style, "road-major")->color("line-color", at(12, view), Qt::black), QColor(0xff, 0xcc, 0x88));
    EXPECT_TRUE(casing->filter->test(at(12, view)));
    EXPECT_EQ(layerById(style, "road-label")->string("text-field", at(14, view)), "A1");
    EXPECT_EQ(layerById(style, "place-label")->strings("text-font", at(14, view)), (std::vector<std::string>{"Noto Sans Bold"}));
}

TEST(StyleReader, KeepsOnlyWebLinks)
{
    const StyleReadResult read = readStyle(fixtureStyle());
    ASSERT_TRUE(read.style);
    EXPECT_EQ(read.style->sprite, QStringLiteral("https://styles.example.org/bright/sprite"));
    EXPECT_TRUE(read.style->glyphs.isEmpty()); // a file:// link
    EXPECT_TRUE(read.style->sources.at("streets").url.isEmpty()); // mbtiles://
    // The source is kept although its raster layer is not, and the {z}/{x}/{y} placeholders stay
    // unreplaced.
    EXPECT_EQ(read.style->sources.at("hillshade").tiles, QStringList{QStringLiteral("https://tiles.example.org/{z}/{x}/{y}.png")});
}

TEST(StyleReader, RefusesDocumentsItCannotOrShouldNotRead)
{
    // The brackets go inside an object, an array and another object, so the whole document nests
    // 103 deep.
    QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    // The name alone fills kMaxStyleBytes, so the JSON around it takes the document over the
    // limit. It is otherwise well formed, which leaves size as the reason for refusal.
    QByteArray huge = R"({"version": 8, "layers": [], "name": ")" + QByteArray(kMaxStyleBytes, 'x') + R"("})";
    struct Case {
        const char *name;
        QByteArray document;
        const char *error;
    };
    const Case cases[] = {
        {"too large", huge, "exceeds"},
        {"nested too deeply", R"({"layers": [{"id": "a", "type": "fill", "filter": )" + deep + "}]}", "nested"},
        {"not JSON", "{\"layers\": [", "not valid JSON"},
        {"not an object", "[]", "not a JSON object"},
        {"no layers", R"({"version": 8})", "no layer list"},
    };
    for (const Case &c : cases) {
        const StyleReadResult read = readStyle(c.document);
        EXPECT_FALSE(read.style) << c.name;
        EXPECT_TRUE(read.error.contains(QLatin1String(c.error))) << c.name << ": " << read.error.toStdString();
    }
    // Brackets inside strings are text, not nesting.
    const StyleReadResult quoted = readStyle(R"({"layers": [], "name": ")" + QByteArray(200, '[') + R"("})");
    EXPECT_TRUE(quoted.style) << quoted.error.toStdString();
}

TEST(StyleReader, FuzzRandomMutationsOfAStyleNeverCrash)
{
    const QByteArray seed = fixtureStyle();
    // An empty seed would leave nothing to mutate, and the loop would only try empty documents.
    ASSERT_FALSE(seed.isEmpty());
    const PropertyList properties{{"class", StyleValue(std::string("park"))}, {"name_en", StyleValue(std::string("Park"))},
                                  {"scalerank", StyleValue(2.0)}, {"type", StyleValue(std::string("city"))}};
    FeatureView view;
    view.properties = &properties;
    view.type = GeometryType::polygon;
    // Characters with a meaning in JSON, so that edits tend to hit structure and numbers.
    const char alphabet[] = "[]{}\",:0123456789-.e ";
    // The fixed seed gives the same sequence of mutations on each run; only how far it gets
    // depends on the machine's speed.
    std::mt19937 random(99);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    int read = 0;
    while (runs < 5000 && std::chrono::steady_clock::now() < deadline) {
        QByteArray bytes = seed;
        // One to six edits. The isEmpty check matters because removals can use up the bytes, and
        // the position below is taken modulo their size.
        for (int e = 1 + int(random() % 6); e > 0 && !bytes.isEmpty(); --e) {
            const qsizetype at = qsizetype(random() % std::uint32_t(bytes.size()));
            switch (random() % 3) {
            // The -1 leaves out the terminating NUL of the literal.
            case 0: bytes[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: bytes.remove(at, 1 + qsizetype(random() % 8)); break;
            default: bytes.insert(at, alphabet[random() % (sizeof alphabet - 1)]); break;
            }
        }
        const StyleReadResult result = readStyle(bytes);
        if (result.style) {
            ++read;
            for (const StyleLayer &layer : result.style->layers) {
                // Zooms 0 to 21, drawn from the same generator as the edits, so the number of
                // layers read also shapes the mutations that follow.
                const EvaluationContext context{double(random() % 22), view};
                if (layer.filter)
                    layer.filter->test(context);
                // The values are dropped: the check is that evaluating damaged expressions returns
                // at all.
                for (const auto &[name, e] : layer.paint)
                    e.evaluate(context);
                for (const auto &[name, e] : layer.layout)
                    e.evaluate(context);
            }
        } else {
            ASSERT_FALSE(result.error.isEmpty());
        }
        ++runs;
    }
    // These two keep the test from passing idly: enough runs must fit into the two seconds, and at
    // least one mutated style must have reached the evaluation above.
    EXPECT_GT(runs, 100);
    EXPECT_GT(read, 0);
}
