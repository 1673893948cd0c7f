/*
 * Checks the style expression parser and evaluator in three ways. The first test crosses tables of
 * expressions and filters with features and zooms, writes the cases to a JSON file, has a peer
 * script evaluate them and compares the answers by position. ours brings our result into the
 * peer's shape, an object with either a value or an error, and sameValue compares the two. The
 * second test holds legacy stop functions to written results, and the third expects input that is
 * too deep, too large or unknown to be refused at parsing.
 */
#include "vectortile/expression.h"
#include "vectortile_test_support.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace bw::vt;
using namespace bw::vt::test;
using json = nlohmann::json;

namespace {

// Features the table evaluates every expression against.
const json kFeatures = json::parse(R"JSON([
  {"type": 1, "id": 42, "properties": {"name": "Bled", "name:en": "Bled Lake", "rank": 3, "pop": 5000.5, "class": "lake", "flag": true}},
  {"type": 2, "properties": {"class": "motorway", "rank": 12, "name": "", "layer": -1, "ref": "A2"}},
  {"type": 3, "id": 7, "properties": {"class": "park", "rank": "3", "area": 0, "code": "0x1A"}},
  {"type": 3, "properties": {}}
])JSON");

// Some rows fail for some features by design: ["number", ["get", "rank"]] has no number to give
// where rank is the text "3". Others pin down the interpolation: the one from 1 at zoom 5 to 3 at
// zoom 10 gives 1 at zoom 3, 1 + 2 * 4.5 / 5 = 2.8 at 9.5, and 3 at 14.
const json kExpressions = json::parse(R"JSON([
  ["get", "name"], ["get", "missing"], ["has", "rank"], ["has", "missing"], ["id"], ["geometry-type"], ["zoom"],
  ["==", ["get", "class"], "lake"], ["!=", ["get", "class"], "lake"], ["==", ["get", "rank"], 3],
  ["==", ["get", "rank"], "3"], ["<", ["get", "rank"], 5], ["<=", ["get", "rank"], 3], [">", ["get", "rank"], 5],
  [">=", ["get", "pop"], 5000], ["<", ["get", "name"], "M"], [">", ["get", "missing"], 1],
  ["all", ["has", "rank"], ["==", ["get", "class"], "lake"]], ["any", ["==", ["get", "class"], "park"], ["has", "ref"]],
  ["all"], ["any"], ["!", ["has", "name"]], ["all", ["get", "flag"]],
  ["in", ["get", "class"], ["literal", ["lake", "park"]]], ["in", ["get", "rank"], ["literal", [1, 2, 3]]],
  ["in", "ot", ["get", "class"]], ["in", ["get", "missing"], ["literal", ["a"]]],
  ["match", ["get", "class"], "lake", 1, ["park", "forest"], 2, 0],
  ["match", ["get", "rank"], [1, 2, 3], "low", 12, "high", "other"],
  ["case", ["==", ["get", "class"], "lake"], "water", ["has", "ref"], ["get", "ref"], "land"],
  ["coalesce", ["get", "name:en"], ["get", "name"], "none"], ["coalesce", ["get", "missing"]],
  ["interpolate", ["linear"], ["zoom"], 5, 1, 10, 3], ["interpolate", ["exponential", 1.5], ["zoom"], 5, 1, 15, 21],
  ["interpolate", ["linear"], ["get", "rank"], 0, 0, 10, 100], ["interpolate", ["linear"], ["get", "name"], 0, 0, 10, 100],
  ["interpolate", ["cubic-bezier", 0.42, 0, 0.58, 1], ["zoom"], 4, 0, 14, 10],
  ["interpolate", ["linear"], ["zoom"], 4, ["literal", [0, 10]], 14, ["literal", [10, 30]]],
  ["step", ["zoom"], "small", 8, "medium", 12, "large"], ["step", ["get", "rank"], 0, 3, 1, 10, 2],
  ["to-string", ["get", "rank"]], ["to-string", ["get", "pop"]], ["to-string", ["get", "flag"]], ["to-string", ["get", "missing"]],
  ["to-string", 0.1], ["to-string", 1e21], ["to-string", 1e-7], ["to-string", 123456789012], ["to-string", -0.000001],
  ["to-number", ["get", "rank"]], ["to-number", ["get", "code"]], ["to-number", ["get", "name"]], ["to-number", ["get", "missing"]],
  ["to-number", ["get", "class"], 9], ["to-number", " 12.5 "],
  ["concat", ["get", "name"], " (", ["get", "rank"], ")"], ["concat", ["get", "missing"], "x"],
  ["literal", {"a": 1}], ["literal", [1, "two", true]],
  ["to-boolean", ["get", "name"]], ["to-boolean", ["get", "area"]], ["string", ["get", "rank"], "fallback"],
  ["number", ["get", "rank"]]
])JSON");

// Filters in the legacy syntax and in the expression syntax, as styles write them.
const json kFilters = json::parse(R"JSON([
  ["==", "class", "lake"], ["!=", "class", "lake"], ["==", "rank", 3], ["==", "rank", "3"], ["<", "rank", 5],
  [">=", "rank", 12], ["<", "name", "M"], ["in", "class", "lake", "park"], ["!in", "class", "lake", "park"],
  ["in", "rank", 3, 12], ["has", "ref"], ["!has", "ref"], ["==", "$type", "Polygon"], ["!=", "$type", "Point"],
  ["in", "$type", "LineString", "Polygon"], ["==", "$id", 42], ["has", "$id"], ["!has", "$id"],
  ["all", ["==", "class", "lake"], ["has", "name"]], ["any", ["==", "class", "park"], ["<", "rank", 4]],
  ["none", ["==", "class", "park"], ["has", "ref"]], ["all"], ["any"],
  ["all", ["==", "$type", "Polygon"], ["!in", "class", "park", "grass"]],
  ["==", ["get", "class"], "park"], ["all", ["has", "name"], ["==", ["geometry-type"], "Point"]],
  ["match", ["get", "class"], ["lake", "park"], true, false], ["in", ["get", "class"], ["literal", ["motorway"]]],
  ["all", ["has", "rank"], ["<", ["get", "rank"], 10]], true, false
])JSON");

// Our result in the shape the peer prints: a value or "error".
json ours(const json &expression, bool filter, const json &feature, double zoom)
{
    // Filters have a parser of their own because they also accept the legacy syntax, where ["==",
    // "class", "lake"] compares a property and not two strings.
    const Expression::ParseResult parsed = filter ? Expression::parseFilter(expression) : Expression::parse(expression);
    if (!parsed.expression)
        return {{"error", parsed.error.toStdString()}};
    // The view below keeps a pointer to this list, so it has to live until the evaluation is done.
    PropertyList properties;
    for (auto &[key, value] : feature["properties"].items())
        properties.emplace_back(key, styleValue(value));
    FeatureView view;
    view.properties = &properties;
    // The numbers are the geometry types of vector tiles: 1 is a point, 2 a line, 3 a polygon.
    view.type = GeometryType(feature["type"].get<int>());
    // A feature without an id gets no value at all, so ["has", "$id"] can tell it from one that
    // has an id.
    view.id = feature.contains("id") ? std::optional<StyleValue>(styleValue(feature["id"])) : std::nullopt;
    const EvaluationContext context{zoom, view};
    // A filter yields a plain bool, so after a successful parse it has no error to report here.
    if (filter)
        return {{"value", parsed.expression->test(context)}};
    const auto value = parsed.expression->evaluate(context);
    if (!value)
        return {{"error", "evaluation error"}};
    // A std::function, because the lambda calls itself for the items of an array. The declared
    // return type lets the branches return null, bool, number and text alike.
    std::function<json(const StyleValue &)> toJson = [&](const StyleValue &v) -> json {
        if (v.isNull())
            return nullptr;
        if (auto *b = v.boolean())
            return *b;
        if (auto *n = v.number())
            return *n;
        if (auto *s = v.string())
            return *s;
        if (auto *a = v.array()) {
            json items = json::array();
            for (const StyleValue &item : *a)
                items.push_back(toJson(item));
            return items;
        }
        // An object carries its JSON as text. It is parsed again so that the comparison does not
        // depend on spacing or the order of keys.
        if (auto *o = v.object())
            return json::parse(o->json);
        // Kinds of value without a JSON form of their own are compared by their display text.
        return toDisplayString(v);
    };
    return {{"value", toJson(*value)}};
}

// Numbers may differ by one part in 1e9, which absorbs the rounding of two implementations;
// everything else has to match exactly. A text "3" and the number 3 are thus different.
bool sameValue(const json &a, const json &b)
{
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        // The tolerance scales with the larger number: at 1000 it is 1e-6, while beside a zero
        // nothing but zero passes. The test for equality comes first and settles two zeros.
        return x == y || std::abs(x - y) <= 1e-9 * std::max(std::abs(x), std::abs(y));
    }
    if (a.is_array() && b.is_array()) {
        // The lengths are compared first, since the loop reads both arrays with one index. The
        // items go through this function again, so the tolerance also holds inside arrays.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

TEST(Expressions, EvaluateAsTheStyleSpecEvaluatorDoes)
{
    // Without the peer there is nothing to compare with, so the test fails here instead of passing
    // empty.
    ASSERT_TRUE(peersInstalled());
    json cases = json::array();
    // The zooms lie below the first stop, between stops and at or past the last one for most of
    // the zoom expressions in the table.
    for (const double zoom : {3.0, 9.5, 14.0})
        for (const json &feature : kFeatures) {
            for (const json &e : kExpressions)
                cases.push_back({{"filter", false}, {"expression", e}, {"zoom", zoom}, {"feature", feature}});
            for (const json &f : kFilters)
                cases.push_back({{"filter", true}, {"expression", f}, {"zoom", zoom}, {"feature", feature}});
        }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cases.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(QByteArray::fromStdString(cases.dump())), 0);
    // Closed before the peer starts, so that buffered bytes are in the file when it reads it.
    file.close();
    const QByteArray out = runPeer(QStringLiteral("evaluate-expressions.mjs"), {path});
    ASSERT_FALSE(out.isEmpty());
    const json peer = json::parse(out.constBegin(), out.constEnd());
    // The answers carry no key and are matched by position alone, so a missing one would shift all
    // that follow.
    ASSERT_EQ(peer.size(), cases.size());
    int errorsAgreed = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json &c = cases[i];
        const json mine = ours(c["expression"], c["filter"].get<bool>(), c["feature"], c["zoom"].get<double>());
        SCOPED_TRACE(c.dump());
        // Agreement on failure is enough: the wording may differ, and a parse error on our side
        // counts the same as an evaluation error.
        if (peer[i].contains("error")) {
            EXPECT_TRUE(mine.contains("error")) << "peer: " << peer[i]["error"] << ", ours: " << mine["value"];
            ++errorsAgreed;
            // A failed case has no value, so the comparison below must not be reached.
            continue;
        }
        ASSERT_TRUE(mine.contains("value")) << "peer: " << peer[i]["value"] << ", ours: " << mine["error"];
        EXPECT_TRUE(sameValue(mine["value"], peer[i]["value"])) << "peer: " << peer[i]["value"] << ", ours: " << mine["value"];
    }
    // Zero here would mean that the branch for errors was not exercised at all.
    EXPECT_GT(errorsAgreed, 0); // the table holds failing cases too
}

TEST(Expressions, LegacyFunctionsFollowTheirStops)
{
    struct Case {
        const char *property;
        PropertyKind kind;
        double zoom;
        json feature;
        json expected;
    };
    const json street = {{"class", "street"}, {"rank", 4}};
    // Worked results: zoom 15 is halfway from 10 to 20, so 1 + 10 / 2 = 6. With base 2, zoom 11
    // between 10 and 12 gives (2^1 - 1) / (2^2 - 1) = 1/3 of 3, which is 1. Outside the stops the
    // nearest end holds, 1 at zoom 5 and 11 at zoom 25. At 13.9 the stop at 14 is not reached, so
    // "butt" remains, and rank 4 of 0 to 8 gives 40.
    const Case cases[] = {
        {R"({"base": 1.2, "stops": [[10, 1], [20, 11]]})", PropertyKind::interpolated, 5, street, 1.0},
        {R"({"stops": [[10, 1], [20, 11]]})", PropertyKind::interpolated, 15, street, 6.0},
        {R"({"base": 2, "stops": [[10, 0], [12, 3]]})", PropertyKind::interpolated, 11, street, 1.0},
        {R"({"stops": [[10, 1], [20, 11]]})", PropertyKind::interpolated, 25, street, 11.0},
        {R"({"stops": [[10, "butt"], [14, "round"]]})", PropertyKind::discrete, 13.9, street, "butt"},
        {R"({"type": "interval", "stops": [[10, 1], [14, 2]]})", PropertyKind::interpolated, 9, street, 1.0},
        {R"({"property": "class", "type": "categorical", "stops": [["street", "#fff"]], "default": "#000"})",
         PropertyKind::interpolated, 5, street, "#fff"},
        {R"({"property": "class", "type": "categorical", "stops": [["path", "#fff"]], "default": "#000"})",
         PropertyKind::interpolated, 5, street, "#000"},
        {R"({"property": "rank", "type": "identity"})", PropertyKind::interpolated, 5, street, 4.0},
        {R"({"property": "rank", "stops": [[0, 0], [8, 80]]})", PropertyKind::interpolated, 5, street, 40.0},
        {R"("{class} {rank}")", PropertyKind::text, 5, street, "street 4"},
        {R"({"stops": [[5, "{class}"], [10, "x"]]})", PropertyKind::text, 6, street, "street"},
        {R"([2, 1])", PropertyKind::discrete, 5, street, json::array({2.0, 1.0})},
    };
    for (const Case &c : cases) {
        // The kind matters beside the JSON: tokens such as {class} are filled in for the text
        // kind, and a stop function without a type of its own steps or interpolates by it.
        const auto parsed = Expression::parseProperty(json::parse(c.property), c.kind);
        ASSERT_TRUE(parsed.expression) << c.property << ": " << parsed.error.toStdString();
        PropertyList properties;
        for (auto &[key, value] : c.feature.items())
            properties.emplace_back(key, styleValue(value));
        // The type and id stay at their defaults, because these functions read just the zoom and
        // the properties.
        FeatureView view;
        view.properties = &properties;
        const auto value = parsed.expression->evaluate({c.zoom, view});
        ASSERT_TRUE(value) << c.property;
        // The type of the expected value decides which accessor has to answer, so a number
        // returned as text fails. Numbers get a small tolerance because the exponential curve is
        // computed in floating point.
        if (c.expected.is_number()) {
            ASSERT_TRUE(value->number()) << c.property;
            EXPECT_NEAR(*value->number(), c.expected.get<double>(), 1e-9) << c.property;
        } else if (c.expected.is_array()) {
            ASSERT_TRUE(value->array()) << c.property;
            EXPECT_EQ(value->array()->size(), c.expected.size()) << c.property;
        } else {
            ASSERT_TRUE(value->string()) << c.property;
            EXPECT_EQ(*value->string(), c.expected.get<std::string>()) << c.property;
        }
    }
}

TEST(Expressions, HostileExpressionsAreRefusedNotFollowed)
{
    // Each round wraps the last result once more, giving 200 nested operators. A parser that calls
    // itself per level needs a limit, and the message has to say that depth was the reason.
    json deep = "x";
    for (int i = 0; i < 200; ++i)
        deep = json::array({"!", deep});
    const auto tooDeep = Expression::parse(deep);
    EXPECT_FALSE(tooDeep.expression);
    EXPECT_TRUE(tooDeep.error.contains(QLatin1String("deep")));

    // Nested plain arrays contain no operators, so the depth of data has to be limited too, both
    // inside "literal" and where a property value is a bare array. json::array keeps a list of one
    // item a list.
    json deepLiteral = 1;
    for (int i = 0; i < 200; ++i)
        deepLiteral = json::array({deepLiteral});
    EXPECT_FALSE(Expression::parse(json::array({"literal", deepLiteral})).expression);
    EXPECT_FALSE(Expression::parseProperty(deepLiteral, PropertyKind::discrete).expression);
    // The same depth through the filter parser, which handles "all" and the legacy comparison
    // inside it.
    json deepFilter = json::array({"==", "a", 1});
    for (int i = 0; i < 200; ++i)
        deepFilter = json::array({"all", deepFilter});
    EXPECT_FALSE(Expression::parseFilter(deepFilter).expression);

    // This one is shallow, two levels, but holds 30000 operands. A limit on depth would let it
    // through, so the size has to be bounded as well.
    json wide = json::array({"any"});
    for (int i = 0; i < 30000; ++i)
        wide.push_back(json::array({"has", "k"}));
    EXPECT_FALSE(Expression::parse(wide).expression);

    // An operator the parser does not know is refused at parsing with a message that says so, and
    // not left to fail at evaluation.
    const auto unknown = Expression::parse(json::parse(R"(["distance", {"type": "Point"}])"));
    EXPECT_FALSE(unknown.expression);
    EXPECT_TRUE(unknown.error.contains(QLatin1String("unknown expression")));
}
