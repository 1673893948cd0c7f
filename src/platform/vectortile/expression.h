#pragma once

#include "vectortile/mvt.h"
#include "vectortile/style_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw::vt {

using PropertyList = std::vector<std::pair<std::string, StyleValue>>;

// What an expression reads of one feature: either a decoded tile's feature or a plain list.
struct FeatureView {
    const Layer *layer = nullptr;
    const Feature *feature = nullptr;
    const PropertyList *properties = nullptr;
    GeometryType type = GeometryType::unknown;
    std::optional<StyleValue> id; // only for a plain list; a tile feature carries its own

    static FeatureView of(const Layer &layer, const Feature &feature)
    {
        return FeatureView{&layer, &feature, nullptr, feature.type, std::nullopt};
    }

    std::optional<StyleValue> property(std::string_view key) const;
    StyleValue featureId() const;
};

struct EvaluationContext {
    double zoom = 0;
    FeatureView feature;
};

// How a property's value may be interpolated between zoom stops of a legacy function.
enum class PropertyKind { interpolated, discrete, text };

// A parsed style expression, filter or property value. Parsing is bounded in nesting depth and
// size; evaluation never throws: nullopt stands for an evaluation error (the style language's
// run-time error), which a caller treats as "property not given".
class Expression {
public:
    enum class Op : std::uint8_t {
        literal, get, has, id, geometryType, zoom, equal, notEqual, less, lessEqual, greater, greaterEqual,
        all, any, not_, in, match, case_, coalesce, interpolate, step, toString, toNumber, toBoolean, concat,
        assertString, assertNumber, assertBoolean,
        // legacy filters
        filterEqual, filterLess, filterLessEqual, filterGreater, filterGreaterEqual, filterIn, filterHas,
        filterTypeEqual, filterTypeIn, filterIdEqual, filterIdIn, filterHasId, filterNever,
    };

    struct ParseResult;

    static constexpr int kMaxDepth = 48;
    static constexpr std::size_t kMaxNodes = 20000;

    Expression() = default;
    explicit Expression(StyleValue literal) : m_value(std::move(literal)) {}

    // An expression in the style language's array syntax (or a bare literal).
    static ParseResult parse(const nlohmann::json &json);
    // A layer filter: an expression or a legacy filter, told apart as the style language does.
    static ParseResult parseFilter(const nlohmann::json &json);
    // A paint or layout value: a literal, an expression or a legacy (zoom or property) function;
    // text values expand "{key}" tokens.
    static ParseResult parseProperty(const nlohmann::json &json, PropertyKind kind);

    std::optional<StyleValue> evaluate(const EvaluationContext &context) const;
    // A filter's verdict: true only for the boolean true.
    bool test(const EvaluationContext &context) const;

    Op op() const { return m_op; }
    const StyleValue *literalValue() const { return m_op == Op::literal ? &m_value : nullptr; }

private:
    friend class ExpressionParser;
    enum class Curve : std::uint8_t { linear, exponential, cubicBezier };

    std::optional<StyleValue> interpolate(const EvaluationContext &context) const;
    std::optional<StyleValue> step(const EvaluationContext &context) const;
    std::optional<StyleValue> match(const EvaluationContext &context) const;

    Op m_op = Op::literal;
    StyleValue m_value;              // literal; legacy filters: the compared value
    std::string m_key;               // legacy filters: the property
    std::vector<Expression> m_args;
    std::vector<StyleValue> m_labels; // match: every label; legacy "in": the values
    std::vector<std::size_t> m_labelBranch;
    std::vector<double> m_stops;
    Curve m_curve = Curve::linear;
    double m_base = 1;
    double m_bezier[4] = {0, 0, 1, 1};
};

struct Expression::ParseResult {
    std::optional<Expression> expression;
    QString error;
};

// A tile value as the style language sees it (every number is a double).
StyleValue styleValue(const TileValue &value);
// A JSON value as a literal (objects keep their JSON text).
StyleValue styleValue(const nlohmann::json &json);

} // namespace bw::vt
