/*
 * Parses map style values from JSON into expression trees and evaluates them against a feature and
 * a zoom. Plain expressions, filters and property values share one parser, which rewrites legacy
 * filters, legacy functions and token text into the same node type, so one evaluator serves them
 * all. A node keeps its operands in m_args and its stops or labels in lists beside it, and parser
 * and evaluator must agree on the positions. A failed parse gives no expression but an error text;
 * a failed evaluation gives nullopt, which is not the same as a null value.
 */
#include "vectortile/expression.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace bw::vt {

using json = nlohmann::json;
using Op = Expression::Op;

// Whatever is neither a string nor a bool becomes a double, so integers are exact only up to 2^53.
// The bool branch has to come before the last one, which would turn true into the number 1 and
// make later boolean() checks fail.
StyleValue styleValue(const TileValue &value)
{
    return std::visit(
        [](const auto &v) -> StyleValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return StyleValue(v);
            else if constexpr (std::is_same_v<T, bool>)
                return StyleValue(v);
            else if constexpr (std::is_same_v<T, SIntValue>)
                return StyleValue(double(v.value));
            else
                return StyleValue(double(v));
        },
        value);
}

namespace {

// True when `value` nests no deeper than `remaining` levels; never descends further than that.
bool withinDepth(const json &value, int remaining)
{
    // Scalars cost no level, while an array or object needs one even when empty. With `remaining`
    // 1, [1, 2] passes and [[1]] does not, because the inner array is reached with 0 left.
    if (!value.is_structured())
        return true;
    if (remaining <= 0)
        return false;
    for (const json &item : value)
        if (!withinDepth(item, remaining - 1))
            return false;
    return true;
}

// Recurses through arrays only, and `depth` counts the arrays around the value. An array at
// kMaxDepth turns into null instead of raising an error, so a caller that wants an error has to
// ask withinDepth() first.
StyleValue styleValueAt(const json &value, int depth)
{
    switch (value.type()) {
    case json::value_t::boolean: return StyleValue(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return StyleValue(value.get<double>());
    case json::value_t::string: return StyleValue(value.get<std::string>());
    case json::value_t::array: {
        if (depth >= Expression::kMaxDepth)
            return StyleValue();
        StyleArray items;
        items.reserve(value.size());
        for (const json &item : value)
            items.push_back(styleValueAt(item, depth + 1));
        return StyleValue(std::move(items));
    }
    case json::value_t::object:
        // dump() recurses through the whole object, so the depth is checked before it. Its text
        // lists the keys in sorted order, because nlohmann::json keeps members in an ordered map;
        // the order in the style source therefore makes no difference.
        if (!withinDepth(value, Expression::kMaxDepth - depth))
            return StyleValue();
        return StyleValue(StyleValue::Object{value.dump()});
    default: return StyleValue();
    }
}

} // namespace

StyleValue styleValue(const json &value)
{
    return styleValueAt(value, 0);
}

// Reads the tile feature when both layer and feature are set, otherwise the plain property list. A
// key missing from the tile feature ends the search without a look at the list. Among equal names
// in the list the first wins.
std::optional<StyleValue> FeatureView::property(std::string_view key) const
{
    if (layer && feature) {
        if (const TileValue *value = layer->property(*feature, key))
            return styleValue(*value);
        return std::nullopt;
    }
    if (properties)
        for (const auto &[name, value] : *properties)
            if (name == key)
                return value;
    return std::nullopt;
}

// A missing id gives a null value, not nullopt, so callers can compare the result directly, and
// Op::filterHasId tests for exactly that null. While a tile feature is set, the separate `id`
// member is ignored.
StyleValue FeatureView::featureId() const
{
    if (feature)
        return feature->id ? StyleValue(double(*feature->id)) : StyleValue();
    return id.value_or(StyleValue());
}

namespace {

const char *geometryTypeName(GeometryType type)
{
    switch (type) {
    case GeometryType::point: return "Point";
    case GeometryType::lineString: return "LineString";
    case GeometryType::polygon: return "Polygon";
    default: return "Unknown";
    }
}

// JavaScript's Number(string): blanks trimmed, empty is 0, hex allowed, anything else NaN.
std::optional<double> jsStringToNumber(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    const std::string body = text.substr(begin, end - begin);
    if (body.empty())
        return 0.0;
    if (body == "Infinity" || body == "+Infinity")
        return HUGE_VAL;
    if (body == "-Infinity")
        return -HUGE_VAL;
    // "0x1F" gives 1 * 16 + 15 = 31. A bare "0x" is too short for this branch and a signed "-0x1"
    // does not start with 0; both fall to the decimal scan, which stops at the x and refuses them.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        double v = 0;
        for (std::size_t i = 2; i < body.size(); ++i) {
            const char c = char(std::tolower(static_cast<unsigned char>(body[i])));
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }
    // Decimal literal: sign, digits with one optional point, optional exponent.
    std::size_t i = 0;
    if (body[i] == '+' || body[i] == '-')
        ++i;
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "+" are
    // refused.
    bool digits = false;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
        ++i;
        digits = true;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        bool exponentDigits = false;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            exponentDigits = true;
        }
        if (!exponentDigits)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;
    // The scan has to accept the whole text first, because strtod() alone would also take words
    // such as "nan" and would read "12px" as 12.
    return std::strtod(body.c_str(), nullptr);
}

// Follows JavaScript's truth rules: null, false, 0, NaN and the empty string are false. Whatever
// remains is true, an empty array included.
bool truthy(const StyleValue &v)
{
    if (v.isNull())
        return false;
    if (auto *b = v.boolean())
        return *b;
    if (auto *n = v.number())
        return *n != 0 && !std::isnan(*n);
    if (auto *s = v.string())
        return !s->empty();
    return true;
}

// Solves a CSS cubic-bezier(x1, y1, x2, y2) easing at x.
double cubicBezier(const double p[4], double x)
{
    // Turns the control points into polynomial coefficients, x(t) = ((ax * t + bx) * t + cx) * t
    // and the same for y, with the curve's ends fixed at (0, 0) and (1, 1). For the points 0, 0,
    // 1, 1 this gives cx = 0, bx = 3 and ax = -2, so x(0.5) = 0.75 - 0.25 = 0.5.
    const double cx = 3 * p[0], bx = 3 * (p[2] - p[0]) - cx, ax = 1 - cx - bx;
    const double cy = 3 * p[1], by = 3 * (p[3] - p[1]) - cy, ay = 1 - cy - by;
    auto sampleX = [&](double t) { return ((ax * t + bx) * t + cx) * t; };
    auto sampleY = [&](double t) { return ((ay * t + by) * t + cy) * t; };
    auto slopeX = [&](double t) { return (3 * ax * t + 2 * bx) * t + cx; };
    double t = x;
    // Newton's method looks for the t whose x(t) equals x, starting from t = x. It usually settles
    // in a few rounds; a nearly flat slope would make the division blow up, so the loop then
    // leaves the work to the bisection below.
    for (int i = 0; i < 8; ++i) {
        const double error = sampleX(t) - x;
        if (std::abs(error) < 1e-6)
            return sampleY(t);
        const double d = slopeX(t);
        if (std::abs(d) < 1e-6)
            break;
        t -= error / d;
    }
    // Bisection restarts from t = x and halves the range [lo, hi] around the solution. It relies
    // on x(t) rising with t, as it does for x1 and x2 between 0 and 1, and the round limit ends it
    // even if the tolerance is never met.
    double lo = 0, hi = 1;
    t = x;
    if (t < lo)
        return sampleY(lo);
    if (t > hi)
        return sampleY(hi);
    for (int i = 0; i < 64 && lo < hi; ++i) {
        const double v = sampleX(t);
        if (std::abs(v - x) < 1e-6)
            break;
        if (x > v)
            lo = t;
        else
            hi = t;
        t = (hi - lo) / 2 + lo;
    }
    return sampleY(t);
}

// Tries numbers, then colours, then arrays of equal length. A pair that fits none of these cannot
// be blended and gives nullopt, which makes the surrounding interpolation fail.
std::optional<StyleValue> lerp(const StyleValue &a, const StyleValue &b, double t)
{
    if (a.number() && b.number())
        return StyleValue(*a.number() + (*b.number() - *a.number()) * t);
    if (auto ca = asColor(a)) {
        if (auto cb = asColor(b)) {
            // Premultiplied, as the style language blends colours.
            auto mix = [t](double x, double y) { return x + (y - x) * t; };
            const double aa = mix(ca->alphaF(), cb->alphaF());
            auto channel = [&](double x, double xa, double y, double ya) {
                const double premultiplied = mix(x * xa, y * ya);
                // Divides the blended alpha out again. Halfway from opaque red to fully
                // transparent, aa is 0.5 and the premultiplied red is 0.5, so red stays 0.5 / 0.5
                // = 1 and the colour fades without darkening. With aa at 0 there is nothing to
                // divide by, and the channel is 0.
                return aa > 0 ? std::clamp(premultiplied / aa, 0.0, 1.0) : 0.0;
            };
            QColor c;
            c.setRgbF(float(channel(ca->redF(), ca->alphaF(), cb->redF(), cb->alphaF())),
                      float(channel(ca->greenF(), ca->alphaF(), cb->greenF(), cb->alphaF())),
                      float(channel(ca->blueF(), ca->alphaF(), cb->blueF(), cb->alphaF())), float(aa));
            return StyleValue(c);
        }
    }
    const StyleArray *x = a.array();
    const StyleArray *y = b.array();
    // Arrays blend item by item, [0, 10] and [4, 20] at 0.5 giving [2, 15]. A single item that is
    // not a number fails the whole array.
    if (x && y && x->size() == y->size()) {
        StyleArray out;
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!(*x)[i].number() || !(*y)[i].number())
                return std::nullopt;
            out.push_back(StyleValue(*(*x)[i].number() + (*(*y)[i].number() - *(*x)[i].number()) * t));
        }
        return StyleValue(std::move(out));
    }
    return std::nullopt;
}

// Says how far x lies between two stops, 0 at `lower` and 1 at `upper`. A base above 1 puts most
// of the change near the upper stop: for x = 12 between 10 and 14 with base 2 the result is (4 -
// 1) / (16 - 1) = 0.2, where base 1 gives 0.5.
double exponentialFactor(double x, double lower, double upper, double base)
{
    const double difference = upper - lower;
    if (difference == 0)
        return 0;
    const double progress = x - lower;
    // Base 1 needs its own formula, because the general one would come to 0 / 0.
    if (base == 1)
        return progress / difference;
    return (std::pow(base, progress) - 1) / (std::pow(base, difference) - 1);
}

// Orders two numbers or two strings as -1, 0 or 1; strings compare byte by byte. Mixed or other
// types have no order, and the callers differ on that: an expression comparison fails, a legacy
// comparison is false.
std::optional<int> compare(const StyleValue &a, const StyleValue &b)
{
    if (a.number() && b.number())
        return *a.number() < *b.number() ? -1 : *a.number() > *b.number() ? 1 : 0;
    if (a.string() && b.string())
        return a.string()->compare(*b.string()) < 0 ? -1 : a.string()->compare(*b.string()) > 0 ? 1 : 0;
    return std::nullopt;
}

// The keys are views of string literals, which live as long as the program. The filter operators
// are left out on purpose of lookup: a style cannot name them, and only legacy() creates such
// nodes.
const std::unordered_map<std::string_view, Op> &operators()
{
    static const std::unordered_map<std::string_view, Op> table = {
        {"literal", Op::literal}, {"get", Op::get}, {"has", Op::has}, {"id", Op::id},
        {"geometry-type", Op::geometryType}, {"zoom", Op::zoom}, {"==", Op::equal}, {"!=", Op::notEqual},
        {"<", Op::less}, {"<=", Op::lessEqual}, {">", Op::greater}, {">=", Op::greaterEqual}, {"all", Op::all},
        {"any", Op::any}, {"!", Op::not_}, {"in", Op::in}, {"match", Op::match}, {"case", Op::case_},
        {"coalesce", Op::coalesce}, {"interpolate", Op::interpolate}, {"step", Op::step},
        {"to-string", Op::toString}, {"to-number", Op::toNumber}, {"to-boolean", Op::toBoolean},
        {"concat", Op::concat}, {"string", Op::assertString}, {"number", Op::assertNumber},
        {"boolean", Op::assertBoolean},
    };
    return table;
}

} // namespace

class ExpressionParser {
public:
    // Holds the first failure of the parse and stays empty while nothing has failed. One parser
    // object serves one parse, because neither this text nor the node count is ever reset.
    QString error;

    // Anything but an array is a literal, with objects refused. An array must start with an
    // operator name; the switch then checks the argument count for that operator. Operators with a
    // layout of their own return from the switch, while the others break out and have their
    // arguments parsed in order into m_args.
    std::optional<Expression> expression(const json &value, int depth)
    {
        if (!enter(depth))
            return std::nullopt;
        if (!value.is_array()) {
            if (value.is_object())
                return fail("an object must be wrapped in a \"literal\" expression");
            return Expression(styleValue(value));
        }
        if (value.empty() || !value[0].is_string())
            return fail("an array must be wrapped in a \"literal\" expression");
        const std::string name = value[0].get<std::string>();
        const auto found = operators().find(name);
        if (found == operators().end())
            return fail("unknown expression \"" + name + "\"");
        Expression e;
        e.m_op = found->second;
        const std::size_t n = value.size();
        switch (e.m_op) {
        case Op::literal:
            if (n != 2)
                return fail("\"literal\" takes one argument");
            // Checked here because styleValue() would quietly turn the part that is too deep into
            // null. The levels already used by the enclosing expressions count too.
            if (!withinDepth(value[1], Expression::kMaxDepth - depth))
                return fail("literal nested too deeply");
            e.m_value = styleValue(value[1]);
            return e;
        case Op::zoom:
        case Op::geometryType:
        case Op::id:
            if (n != 1)
                return fail("\"" + name + "\" takes no arguments");
            return e;
        case Op::get:
        case Op::has:
            if (n != 2)
                return fail("\"" + name + "\" takes one argument (object lookups are not supported)");
            break;
        case Op::equal: case Op::notEqual: case Op::less: case Op::lessEqual: case Op::greater: case Op::greaterEqual:
        case Op::in:
            if (n != 3)
                return fail("\"" + name + "\" takes two arguments");
            break;
        case Op::not_:
        case Op::toString:
        case Op::toBoolean:
            if (n != 2)
                return fail("\"" + name + "\" takes one argument");
            break;
        case Op::match:
            return match(value, depth);
        case Op::interpolate:
            return interpolate(value, depth);
        case Op::step:
            return step(value, depth);
        case Op::case_:
            if (n < 4 || n % 2 != 0)
                return fail("\"case\" takes condition-output pairs and a fallback");
            break;
        case Op::coalesce: case Op::concat: case Op::toNumber: case Op::assertString: case Op::assertNumber:
        case Op::assertBoolean:
            if (n < 2)
                return fail("\"" + name + "\" takes at least one argument");
            break;
        // Only "all" and "any" arrive here, and they take any number of arguments, even none:
        // evaluated empty, "all" is true and "any" is false.
        default:
            break;
        }
        for (std::size_t i = 1; i < n; ++i) {
            if (!appendArg(e, value[i], depth + 1))
                return std::nullopt;
        }
        return e;
    }

    // Chooses the syntax once, at the root. Neutral filters, which read the same in both forms, go
    // to the expression parser; a null filter counts as legacy and lets every feature pass.
    std::optional<Expression> filter(const json &value, int depth)
    {
        if (!enter(depth))
            return std::nullopt;
        if (classify(value, depth) == Syntax::legacy)
            return legacy(value, depth);
        return expression(value, depth);
    }

    std::optional<Expression> property(const json &value, PropertyKind kind)
    {
        if (value.is_object())
            return function(value, kind);
        // An array is an expression only if its first item names an operator. A plain list of
        // strings, such as font names, therefore falls through and becomes a literal array.
        if (value.is_array() && !value.empty() && value[0].is_string()
            && operators().count(value[0].get<std::string>()))
            return expression(value, 0);
        if (kind == PropertyKind::text && value.is_string())
            return tokens(value.get<std::string>());
        if (value.is_array() || value.is_object()) {
            // The depth test comes before styleValue(), which would replace levels that are too
            // deep with null. If enter() is what failed, its own message stands, since fail()
            // keeps the first one.
            if (!enter(0) || !withinDepth(value, Expression::kMaxDepth))
                return fail("value nested too deeply");
            return Expression(styleValue(value));
        }
        return Expression(styleValue(value));
    }

private:
    // Counts the nodes of the whole parse and never goes down, so it limits wide input as well as
    // deep input.
    std::size_t m_nodes = 0;

    // Parses one sub-expression into `e`'s arguments; false (with the error kept) when it fails.
    bool appendArg(Expression &e, const json &value, int depth)
    {
        auto arg = expression(value, depth);
        if (!arg)
            return false;
        e.m_args.push_back(std::move(*arg));
        return true;
    }

    // Keeps the first message only, since the innermost failure is the most exact and outer
    // callers may call fail() again on the way out. The nullopt_t result lets a method returning
    // any optional type write `return fail(...)`.
    std::nullopt_t fail(const std::string &text)
    {
        if (error.isEmpty())
            error = QString::fromStdString(text);
        return std::nullopt;
    }

    // Has to pass before a node is parsed, because it bounds both the recursion and the total
    // size. Depth kMaxDepth itself is still allowed. The root of a filter counts as two nodes:
    // filter() enters it, and then legacy() or expression() does so again.
    bool enter(int depth)
    {
        if (depth > Expression::kMaxDepth) {
            fail("expression nested too deeply");
            return false;
        }
        if (++m_nodes > Expression::kMaxNodes) {
            fail("expression too large");
            return false;
        }
        return true;
    }

    // `neutral` marks a form valid in both syntaxes, so that inside "all" or "any" the siblings
    // can decide.
    enum class Syntax { legacy, expression, neutral };

    // Tells legacy from expression syntax exactly as the style language does.
    Syntax classify(const json &f, int depth)
    {
        if (f.is_boolean())
            return Syntax::neutral;
        if (!f.is_array() || f.empty())
            return Syntax::legacy;
        if (!f[0].is_string())
            return Syntax::expression;
        const std::string op = f[0].get<std::string>();
        // ["has", "k"] means the same in both syntaxes. The special keys $id and $type exist only
        // in legacy filters, so they settle the question.
        if (op == "has") {
            if (f.size() < 2 || f[1] == "$id" || f[1] == "$type")
                return Syntax::legacy;
            return f.size() == 2 ? Syntax::neutral : Syntax::expression;
        }
        // ["in", "k", "a", "b"] is legacy: a key followed by values. An array as third item, as in
        // ["in", "a", ["literal", ["a", "b"]]], or a second item that is not a string can only be
        // an expression.
        if (op == "in")
            return f.size() >= 3 && (!f[1].is_string() || f[2].is_array()) ? Syntax::expression : Syntax::legacy;
        if (op == "!in" || op == "!has" || op == "none")
            return Syntax::legacy;
        // ["==", "k", 3] is legacy and compares the property k with 3, whereas ["==", ["get",
        // "k"], 3] is an expression. A comparison of the wrong length also counts as an
        // expression, whose parser then reports the argument count.
        if (op == "==" || op == "!=" || op == ">" || op == ">=" || op == "<" || op == "<=")
            return f.size() != 3 || f[1].is_array() || f[2].is_array() ? Syntax::expression : Syntax::legacy;
        if (op == "any" || op == "all") {
            // classify() runs ahead of the parser and does not call enter(), so it needs its own
            // stop for deeply nested "any" and "all".
            if (depth > Expression::kMaxDepth)
                return Syntax::expression; // the parser refuses it for its depth
            bool sawLegacy = false;
            // One expression child makes the whole combination an expression. Otherwise one legacy
            // child makes it legacy, and with neutral children only it stays neutral.
            for (std::size_t i = 1; i < f.size(); ++i) {
                const Syntax child = classify(f[i], depth + 1);
                if (child == Syntax::expression)
                    return Syntax::expression;
                sawLegacy = sawLegacy || child == Syntax::legacy;
            }
            return sawLegacy ? Syntax::legacy : Syntax::neutral;
        }
        return Syntax::expression;
    }

    static Expression make(Op op, std::string key = {}, StyleValue value = {})
    {
        Expression e;
        e.m_op = op;
        e.m_key = std::move(key);
        e.m_value = std::move(value);
        return e;
    }

    // Legacy negations are a positive test inside Op::not_. That works because the legacy
    // operators answer false, not nullopt, for a missing property; "!=", "!in" and "!has" are
    // therefore true for a feature without the key.
    static Expression negate(Expression inner)
    {
        Expression e = make(Op::not_);
        e.m_args.push_back(std::move(inner));
        return e;
    }

    // Rewrites a legacy filter into the nodes that evaluate() runs. Keys and values go into m_key,
    // m_value and m_labels as constants instead of argument expressions; only "all", "any", "none"
    // and the negations have children in m_args.
    std::optional<Expression> legacy(const json &f, int depth)
    {
        if (!enter(depth))
            return std::nullopt;
        if (f.is_null())
            return Expression(StyleValue(true));
        if (!f.is_array() || f.empty() || !f[0].is_string())
            return fail("filter is neither an expression nor a legacy filter");
        const std::string op = f[0].get<std::string>();
        // An operator standing alone has a fixed answer: ["any"] matches nothing, and ["all"] or
        // ["none"] matches everything. This return also guarantees that f[1] exists for the key
        // lambda below.
        if (f.size() <= 1)
            return Expression(StyleValue(op != "any"));
        auto key = [&]() -> std::optional<std::string> {
            if (!f[1].is_string())
                return std::nullopt;
            return f[1].get<std::string>();
        };
        if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
            const auto k = key();
            if (!k || f.size() != 3)
                return fail("legacy comparison needs a key and a value");
            const StyleValue v = styleValue(f[2]);
            Expression e;
            if (*k == "$type") {
                e = (op == "==" || op == "!=") ? make(Op::filterTypeEqual, {}, v) : make(Op::filterNever);
            } else if (*k == "$id") {
                e = (op == "==" || op == "!=") ? make(Op::filterIdEqual, {}, v) : make(Op::filterNever);
                // An ordering on $id replaces the filterNever set just above. The key "$id" is
                // kept in the node because legacyCompare() in evaluate() uses it to read the
                // feature's id instead of a property. For $type an ordering has no meaning, so
                // filterNever stays.
                if (op != "==" && op != "!=") {
                    const Op ops[] = {Op::filterLess, Op::filterLessEqual, Op::filterGreater, Op::filterGreaterEqual};
                    const char *names[] = {"<", "<=", ">", ">="};
                    for (int i = 0; i < 4; ++i)
                        if (op == names[i])
                            e = make(ops[i], "$id", v);
                }
            } else {
                const Op byName = op == "<" ? Op::filterLess : op == "<=" ? Op::filterLessEqual
                                : op == ">" ? Op::filterGreater : op == ">=" ? Op::filterGreaterEqual : Op::filterEqual;
                e = make(byName, *k, v);
            }
            // "!=" was built as an equality node in each branch above, and the negation is added
            // only here.
            return op == "!=" ? negate(std::move(e)) : e;
        }
        if (op == "all" || op == "any" || op == "none") {
            // "none" becomes "all" over negated children: none(a, b) is !a and !b.
            Expression e = make(op == "any" ? Op::any : Op::all);
            for (std::size_t i = 1; i < f.size(); ++i) {
                auto child = legacy(f[i], depth + 1);
                if (!child)
                    return std::nullopt;
                e.m_args.push_back(op == "none" ? negate(std::move(*child)) : std::move(*child));
            }
            return e;
        }
        if (op == "in" || op == "!in") {
            const auto k = key();
            if (!k)
                return fail("legacy \"in\" needs a key");
            Expression e;
            // A key with no values to look for can match nothing, so "in" is constantly false and
            // "!in" constantly true.
            if (f.size() == 2) {
                e = Expression(StyleValue(false));
            } else {
                e = make(*k == "$type" ? Op::filterTypeIn : *k == "$id" ? Op::filterIdIn : Op::filterIn, *k);
                for (std::size_t i = 2; i < f.size(); ++i)
                    e.m_labels.push_back(styleValue(f[i]));
            }
            return op == "!in" ? negate(std::move(e)) : e;
        }
        if (op == "has" || op == "!has") {
            const auto k = key();
            if (!k)
                return fail("legacy \"has\" needs a key");
            Expression e = *k == "$type" ? Expression(StyleValue(true)) : *k == "$id" ? make(Op::filterHasId) : make(Op::filterHas, *k);
            return op == "!has" ? negate(std::move(e)) : e;
        }
        return Expression(StyleValue(true));
    }

    // Stores the input in m_args[0], then one output per branch, then the fallback last. m_labels
    // and m_labelBranch run in parallel and map each label to the index of its output. For
    // ["match", x, ["a", "b"], 1, "c", 2, 0] the labels are a, b, c, the branches 1, 1, 2, and
    // m_args holds x, 1, 2, 0.
    std::optional<Expression> match(const json &value, int depth)
    {
        const std::size_t n = value.size();
        if (n < 5 || n % 2 != 1)
            return fail("\"match\" takes an input, label-output pairs and a fallback");
        Expression e;
        e.m_op = Op::match;
        if (!appendArg(e, value[1], depth + 1))
            return std::nullopt;
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            const json &labels = value[i];
            // Taken before the output is appended, so it is the index that output is about to get.
            // Several labels of one list share it.
            const std::size_t branch = e.m_args.size();
            auto addLabel = [&](const json &label) {
                if (!label.is_string() && !label.is_number())
                    return false;
                e.m_labels.push_back(styleValue(label));
                e.m_labelBranch.push_back(branch);
                return true;
            };
            if (labels.is_array()) {
                if (labels.empty())
                    return fail("\"match\" has an empty label list");
                for (const json &label : labels)
                    if (!addLabel(label))
                        return fail("\"match\" labels must be numbers or strings");
            } else if (!addLabel(labels)) {
                return fail("\"match\" labels must be numbers or strings");
            }
            if (!appendArg(e, value[i + 1], depth + 1))
                return std::nullopt;
        }
        if (!appendArg(e, value[n - 1], depth + 1))
            return std::nullopt;
        return e;
    }

    // Reads the curve, then leaves the input and the stops to stops(). The shortest valid form has
    // five items: the name, the curve, the input and one stop-output pair.
    std::optional<Expression> interpolate(const json &value, int depth)
    {
        const std::size_t n = value.size();
        if (n < 5 || n % 2 != 1)
            return fail("\"interpolate\" takes a curve, an input and stop-output pairs");
        Expression e;
        e.m_op = Op::interpolate;
        const json &curve = value[1];
        if (!curve.is_array() || curve.empty() || !curve[0].is_string())
            return fail("\"interpolate\" needs a curve");
        const std::string kind = curve[0].get<std::string>();
        if (kind == "linear" && curve.size() == 1) {
            e.m_curve = Expression::Curve::linear;
        } else if (kind == "exponential" && curve.size() == 2 && curve[1].is_number()) {
            e.m_curve = Expression::Curve::exponential;
            e.m_base = curve[1].get<double>();
        } else if (kind == "cubic-bezier" && curve.size() == 5) {
            // The four numbers are stored as x1, y1, x2, y2, the order cubicBezier() expects.
            e.m_curve = Expression::Curve::cubicBezier;
            for (int i = 0; i < 4; ++i) {
                if (!curve[std::size_t(i + 1)].is_number())
                    return fail("\"cubic-bezier\" takes four numbers");
                e.m_bezier[i] = curve[std::size_t(i + 1)].get<double>();
            }
        } else {
            return fail("unknown interpolation curve");
        }
        // Here 3 is where the pairs start, and the input sits just before them at index 2.
        return stops(e, value, 2, 3, depth);
    }

    std::optional<Expression> step(const json &value, int depth)
    {
        const std::size_t n = value.size();
        if (n < 3 || n % 2 != 1)
            return fail("\"step\" takes an input, a first output and stop-output pairs");
        Expression e;
        e.m_op = Op::step;
        // The first output is parsed before the input but appended after it, because evaluation
        // expects the input in m_args[0] and the outputs from m_args[1] on.
        auto first = expression(value[2], depth + 1);
        if (!first)
            return std::nullopt;
        if (!appendArg(e, value[1], depth + 1))
            return std::nullopt;
        e.m_args.push_back(std::move(*first));
        // The first output has no stop of its own. Minus infinity stands in for it, so m_stops[i]
        // belongs to m_args[i + 1] just as in an interpolation, and any finite first stop passes
        // the ascending check.
        e.m_stops.push_back(-HUGE_VAL);
        return stops(e, value, 3, -1, depth);
    }

    // Reads stop-output pairs from `from`; `inputAt` >= 0 names the input argument still to read.
    std::optional<Expression> stops(Expression &e, const json &value, std::size_t from, int inputAt, int depth)
    {
        if (inputAt >= 0) {
            if (!appendArg(e, value[std::size_t(inputAt) - 1], depth + 1))
                return std::nullopt;
            from = std::size_t(inputAt);
        }
        for (std::size_t i = from; i + 1 < value.size(); i += 2) {
            if (!value[i].is_number())
                return fail("stop inputs must be numbers");
            const double stop = value[i].get<double>();
            // Strictly ascending stops are what the binary search in evaluation needs. Equal stops
            // are refused as well, so no interval has zero width.
            if (!e.m_stops.empty() && stop <= e.m_stops.back())
                return fail("stop inputs must be in ascending order");
            e.m_stops.push_back(stop);
            if (!appendArg(e, value[i + 1], depth + 1))
                return std::nullopt;
        }
        // `e` is a reference to the caller's object, so without the move the whole tree would be
        // copied.
        return std::move(e);
    }

    // "{key}" tokens in a text value become the feature's values.
    std::optional<Expression> tokens(const std::string &text)
    {
        // Text without a brace stays a plain literal. Otherwise it becomes a concat of literal
        // pieces and property reads: "{name} ({ref})" turns into get name, " (", get ref, ")".
        if (text.find('{') == std::string::npos)
            return Expression(StyleValue(text));
        Expression e;
        e.m_op = Op::concat;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const auto open = text.find('{', pos);
            const auto close = open == std::string::npos ? std::string::npos : text.find('}', open);
            // A brace that is never closed is no token, so the rest of the text is kept as it
            // stands, brace included.
            if (close == std::string::npos) {
                e.m_args.emplace_back(StyleValue(text.substr(pos)));
                break;
            }
            if (open > pos)
                e.m_args.emplace_back(StyleValue(text.substr(pos, open - pos)));
            // Each token counts as a node, so a long text full of tokens meets the same size limit
            // as nested expressions.
            if (!enter(1))
                return std::nullopt;
            Expression get;
            get.m_op = Op::get;
            get.m_args.emplace_back(StyleValue(text.substr(open + 1, close - open - 1)));
            e.m_args.push_back(std::move(get));
            pos = close + 1;
        }
        return e;
    }

    // Legacy functions: zoom functions ({"stops": [[zoom, value], ...]}) and property functions
    // ({"property": key, "type": ..., "stops": ...}).
    std::optional<Expression> function(const json &value, PropertyKind kind)
    {
        const auto stopsIt = value.find("stops");
        const auto propertyIt = value.find("property");
        const std::string type = value.contains("type") && value["type"].is_string() ? value["type"].get<std::string>() : "";
        // A "property" that is not a string is passed over, and the function then runs on the
        // zoom.
        const bool hasProperty = propertyIt != value.end() && propertyIt->is_string();
        // An identity function is the property value itself, so it needs no stops and returns
        // before they are checked.
        if (type == "identity" && hasProperty) {
            Expression get;
            get.m_op = Op::get;
            get.m_args.emplace_back(StyleValue(propertyIt->get<std::string>()));
            return get;
        }
        if (stopsIt == value.end() || !stopsIt->is_array() || stopsIt->empty())
            return fail("function without stops");
        if (stopsIt->size() > 1000)
            return fail("function with too many stops");
        Expression input;
        if (hasProperty) {
            input.m_op = Op::get;
            input.m_args.emplace_back(StyleValue(propertyIt->get<std::string>()));
        } else {
            input.m_op = Op::zoom;
        }
        std::vector<std::pair<StyleValue, Expression>> stops;
        for (const json &stop : *stopsIt) {
            // An object as stop input marks a function of zoom and property together, which has no
            // counterpart here. If enter() refuses the stop, its message was recorded first and is
            // the one reported.
            if (!stop.is_array() || stop.size() != 2 || stop[0].is_object() || !enter(1))
                return fail("function stops must be [input, output] pairs (composite functions are not supported)");
            auto output = kind == PropertyKind::text && stop[1].is_string() ? tokens(stop[1].get<std::string>())
                                                                          : Expression(styleValue(stop[1]));
            if (!output)
                return std::nullopt;
            stops.emplace_back(styleValue(stop[0]), std::move(*output));
        }
        // An explicit type wins. Otherwise a property function whose first stop is not a number is
        // categorical, and the rest depends on the kind of property. With stops [[5, 1], [10, 3]],
        // base 1 and zoom 8, an interpolated property gets 1 + 2 * 0.6 = 2.2, while an interval
        // function gives 1.
        const std::string effective = !type.empty() ? type
                                      : hasProperty && !stops.front().first.number() ? "categorical"
                                      : kind == PropertyKind::interpolated ? "exponential" : "interval";
        Expression e;
        if (effective == "categorical") {
            e.m_op = Op::match;
            e.m_args.push_back(std::move(input));
            for (auto &[label, output] : stops) {
                if (!label.number() && !label.string() && !label.boolean())
                    return fail("categorical stops need number, string or boolean inputs");
                e.m_labels.push_back(label);
                // The same layout as in match(): the index is noted before the output is appended,
                // and the fallback goes last. Unlike there, boolean labels are allowed.
                e.m_labelBranch.push_back(e.m_args.size());
                e.m_args.push_back(std::move(output));
            }
            e.m_args.push_back(value.contains("default") ? Expression(styleValue(value["default"])) : Expression());
            return e;
        }
        if (effective != "exponential" && effective != "interval")
            return fail("unknown function type \"" + effective + "\"");
        e.m_op = effective == "interval" ? Op::step : Op::interpolate;
        e.m_curve = Expression::Curve::exponential;
        // Without a base it is 1, which exponentialFactor() treats as linear. An interval function
        // sets the curve and base too, but step() does not read them.
        e.m_base = value.contains("base") && value["base"].is_number() ? value["base"].get<double>() : 1.0;
        e.m_args.push_back(std::move(input));
        for (auto &[label, output] : stops) {
            if (!label.number())
                return fail("function stop inputs must be numbers");
            if (!e.m_stops.empty() && *label.number() <= e.m_stops.back())
                return fail("function stop inputs must be in ascending order");
            e.m_stops.push_back(*label.number());
            e.m_args.push_back(std::move(output));
        }
        // Changed only after the loop, so the ascending check above still sees the real first
        // stop. With stops at 5 and 10, an input of 3 gives the output of 5.
        if (e.m_op == Op::step) {
            // Below the first stop an interval function gives the first output.
            e.m_stops.front() = -HUGE_VAL;
        }
        return e;
    }
};

// Starts at depth 0 with a fresh parser, so limits and error text belong to this call alone. When
// the expression is absent, the error says why.
Expression::ParseResult Expression::parse(const json &value)
{
    ExpressionParser parser;
    auto e = parser.expression(value, 0);
    return {std::move(e), parser.error};
}

Expression::ParseResult Expression::parseFilter(const json &value)
{
    ExpressionParser parser;
    auto e = parser.filter(value, 0);
    return {std::move(e), parser.error};
}

Expression::ParseResult Expression::parseProperty(const json &value, PropertyKind kind)
{
    ExpressionParser parser;
    auto e = parser.property(value, kind);
    return {std::move(e), parser.error};
}

// A filter that fails or gives something other than a boolean counts as not matching, so the
// caller never has to tell an error from false.
bool Expression::test(const EvaluationContext &context) const
{
    const auto result = evaluate(context);
    return result && result->boolean() && *result->boolean();
}

// Expects the layout made by the parser: the input in m_args[0] and the output of m_stops[i] in
// m_args[i + 1]. At or outside the end stops the nearest output is returned unblended, which also
// means it may be of a type that lerp() cannot mix.
std::optional<StyleValue> Expression::interpolate(const EvaluationContext &context) const
{
    const auto input = m_args[0].evaluate(context);
    if (!input || !input->number())
        return std::nullopt;
    const double x = *input->number();
    const std::size_t count = m_stops.size();
    if (x <= m_stops.front())
        return m_args[1].evaluate(context);
    if (x >= m_stops.back())
        return m_args[count].evaluate(context);
    // upper_bound() finds the first stop above x, and the one before it is the lower end. With
    // stops 5, 10, 15 and x = 12 it finds index 2, so i = 1, the range is 10 to 15, a linear t is
    // 0.4, and the outputs are m_args[2] and m_args[3].
    std::size_t i = std::size_t(std::upper_bound(m_stops.begin(), m_stops.end(), x) - m_stops.begin()) - 1;
    const double lower = m_stops[i];
    const double upper = m_stops[i + 1];
    double t = 0;
    switch (m_curve) {
    case Curve::linear: t = exponentialFactor(x, lower, upper, 1); break;
    case Curve::exponential: t = exponentialFactor(x, lower, upper, m_base); break;
    // The bezier curve reshapes the linear progress, so the position between the stops is worked
    // out first with base 1.
    case Curve::cubicBezier: t = cubicBezier(m_bezier, exponentialFactor(x, lower, upper, 1)); break;
    }
    const auto a = m_args[i + 1].evaluate(context);
    const auto b = m_args[i + 2].evaluate(context);
    if (!a || !b)
        return std::nullopt;
    return lerp(*a, *b, t);
}

std::optional<StyleValue> Expression::step(const EvaluationContext &context) const
{
    const auto input = m_args[0].evaluate(context);
    if (!input || !input->number())
        return std::nullopt;
    const double x = *input->number();
    // The search skips the minus infinity in front, so i is at least 0 for every input. An input
    // equal to a stop already takes that stop's output: with stops -inf, 10, 15 and x = 10, i is 1
    // and m_args[2] is used.
    const std::size_t i = std::size_t(std::upper_bound(m_stops.begin() + 1, m_stops.end(), x) - m_stops.begin()) - 1;
    return m_args[i + 1].evaluate(context);
}

std::optional<StyleValue> Expression::match(const EvaluationContext &context) const
{
    const auto input = m_args[0].evaluate(context);
    if (!input)
        return std::nullopt;
    // The first equal label wins, so a repeated label further on has no effect. Only the chosen
    // output is evaluated; an error in another branch does no harm.
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i] == *input)
            return m_args[m_labelBranch[i]].evaluate(context);
    return m_args.back().evaluate(context);
}

// Walks the tree recursively. nullopt means that this node failed, and most operators pass it on
// at once; coalesce is the one that skips a failed argument. A null StyleValue is an ordinary
// result, for example of "get" on a missing property.
std::optional<StyleValue> Expression::evaluate(const EvaluationContext &context) const
{
    const FeatureView &feature = context.feature;
    auto argString = [&](std::size_t i) -> std::optional<std::string> {
        auto v = m_args[i].evaluate(context);
        if (!v || !v->string())
            return std::nullopt;
        return *v->string();
    };
    // Both sides must evaluate and be comparable, two numbers or two strings; otherwise the
    // comparison fails rather than being false.
    auto compareOp = [&](auto accept) -> std::optional<StyleValue> {
        const auto a = m_args[0].evaluate(context);
        const auto b = m_args[1].evaluate(context);
        if (!a || !b)
            return std::nullopt;
        const auto order = compare(*a, *b);
        if (!order)
            return std::nullopt;
        return StyleValue(bool(accept(*order)));
    };
    // Legacy comparisons never fail: a missing property or a type mismatch is simply false. If
    // they gave nullopt, one feature lacking a key would make an enclosing "any" fail even when a
    // later child matches.
    auto legacyCompare = [&](auto accept) -> std::optional<StyleValue> {
        const auto a = m_key == "$id" ? std::optional<StyleValue>(feature.featureId()) : feature.property(m_key);
        if (!a)
            return StyleValue(false);
        const auto order = compare(*a, m_value);
        return StyleValue(order && accept(*order));
    };

    switch (m_op) {
    case Op::literal: return m_value;
    case Op::zoom: return StyleValue(context.zoom);
    case Op::geometryType: return StyleValue(std::string(geometryTypeName(feature.type)));
    case Op::id: return feature.featureId();
    case Op::get: {
        const auto key = argString(0);
        if (!key)
            return std::nullopt;
        return feature.property(*key).value_or(StyleValue());
    }
    case Op::has: {
        const auto key = argString(0);
        if (!key)
            return std::nullopt;
        return StyleValue(feature.property(*key).has_value());
    }
    case Op::equal:
    case Op::notEqual: {
        const auto a = m_args[0].evaluate(context);
        const auto b = m_args[1].evaluate(context);
        if (!a || !b)
            return std::nullopt;
        // For "==" the values must be equal, for "!=" the inner comparison must be false, so one
        // expression covers both. Unlike the ordering operators, differing types do not make it
        // fail.
        return StyleValue((*a == *b) == (m_op == Op::equal));
    }
    case Op::less: return compareOp([](int o) { return o < 0; });
    case Op::lessEqual: return compareOp([](int o) { return o <= 0; });
    case Op::greater: return compareOp([](int o) { return o > 0; });
    case Op::greaterEqual: return compareOp([](int o) { return o >= 0; });
    case Op::all:
    case Op::any: {
        const bool isAll = m_op == Op::all;
        // Stops at the first child that settles the result: false for "all", true for "any".
        // Children after it are not evaluated, so their failures go unnoticed, while a failed or
        // non-boolean child before it fails the whole operator.
        for (const Expression &arg : m_args) {
            const auto v = arg.evaluate(context);
            if (!v || !v->boolean())
                return std::nullopt;
            if (*v->boolean() != isAll)
                return StyleValue(!isAll);
        }
        return StyleValue(isAll);
    }
    case Op::not_: {
        const auto v = m_args[0].evaluate(context);
        if (!v || !v->boolean())
            return std::nullopt;
        return StyleValue(!*v->boolean());
    }
    case Op::in: {
        const auto needle = m_args[0].evaluate(context);
        const auto haystack = m_args[1].evaluate(context);
        if (!needle || !haystack)
            return std::nullopt;
        // A null haystack, such as a missing property, contains nothing and gives false, not an
        // error. The empty string is treated alike, even for an empty needle, which find() would
        // report as found.
        if (haystack->isNull() || (haystack->string() && haystack->string()->empty()))
            return StyleValue(false);
        // Only null, booleans, numbers and strings can be searched for. Arrays are then compared
        // item by item, while a string is searched for the needle's display text as a substring.
        if (!needle->isNull() && !needle->boolean() && !needle->number() && !needle->string())
            return std::nullopt;
        if (const StyleArray *items = haystack->array())
            return StyleValue(std::find(items->begin(), items->end(), *needle) != items->end());
        if (const std::string *text = haystack->string())
            return StyleValue(text->find(toDisplayString(*needle)) != std::string::npos);
        return std::nullopt;
    }
    case Op::match: return match(context);
    case Op::case_: {
        // Arguments alternate condition and output with the fallback at the end; `i + 1 < size`
        // keeps that last one from being taken for a condition. A condition that is not a boolean
        // fails the whole case.
        for (std::size_t i = 0; i + 1 < m_args.size(); i += 2) {
            const auto condition = m_args[i].evaluate(context);
            if (!condition || !condition->boolean())
                return std::nullopt;
            if (*condition->boolean())
                return m_args[i + 1].evaluate(context);
        }
        return m_args.back().evaluate(context);
    }
    case Op::coalesce: {
        for (const Expression &arg : m_args) {
            // A failed argument is skipped just like a null one. If none is usable the result is
            // null, not a failure.
            const auto v = arg.evaluate(context);
            if (v && !v->isNull())
                return v;
        }
        return StyleValue();
    }
    case Op::interpolate: return interpolate(context);
    case Op::step: return step(context);
    case Op::toString: {
        const auto v = m_args[0].evaluate(context);
        if (!v)
            return std::nullopt;
        return StyleValue(toDisplayString(*v));
    }
    case Op::toNumber: {
        // Each argument is a further try, but only an unconvertible value moves on to the next:
        // ["to-number", "abc", 7] gives 7. Null ends the search at once with 0, and an argument
        // that fails to evaluate ends it with a failure.
        for (const Expression &arg : m_args) {
            const auto v = arg.evaluate(context);
            if (!v)
                return std::nullopt;
            if (v->isNull())
                return StyleValue(0.0);
            if (auto *b = v->boolean())
                return StyleValue(*b ? 1.0 : 0.0);
            if (v->number())
                return *v;
            if (auto *s = v->string()) {
                const auto parsed = jsStringToNumber(*s);
                if (parsed && !std::isnan(*parsed))
                    return StyleValue(*parsed);
            }
        }
        return std::nullopt;
    }
    case Op::toBoolean: {
        const auto v = m_args[0].evaluate(context);
        if (!v)
            return std::nullopt;
        return StyleValue(truthy(*v));
    }
    case Op::concat: {
        std::string out;
        for (const Expression &arg : m_args) {
            const auto v = arg.evaluate(context);
            if (!v)
                return std::nullopt;
            out += toDisplayString(*v);
            // Bounds the text a feature's properties can produce. Text over the limit fails the
            // expression instead of being cut.
            if (out.size() > 4096)
                return std::nullopt;
        }
        return StyleValue(std::move(out));
    }
    case Op::assertString:
    case Op::assertNumber:
    case Op::assertBoolean: {
        // Returns the first argument that already has the wanted type, without converting any. An
        // argument that fails to evaluate ends the search; one of another type is passed over.
        for (const Expression &arg : m_args) {
            const auto v = arg.evaluate(context);
            if (!v)
                return std::nullopt;
            if ((m_op == Op::assertString && v->string()) || (m_op == Op::assertNumber && v->number())
                || (m_op == Op::assertBoolean && v->boolean()))
                return v;
        }
        return std::nullopt;
    }
    case Op::filterEqual: {
        // A missing property equals nothing, not even a null in the filter, because the optional
        // is tested before the values are compared.
        const auto a = feature.property(m_key);
        return StyleValue(a && *a == m_value);
    }
    case Op::filterLess: return legacyCompare([](int o) { return o < 0; });
    case Op::filterLessEqual: return legacyCompare([](int o) { return o <= 0; });
    case Op::filterGreater: return legacyCompare([](int o) { return o > 0; });
    case Op::filterGreaterEqual: return legacyCompare([](int o) { return o >= 0; });
    case Op::filterIn: {
        const auto a = feature.property(m_key);
        return StyleValue(a && std::find(m_labels.begin(), m_labels.end(), *a) != m_labels.end());
    }
    case Op::filterHas: return StyleValue(feature.property(m_key).has_value());
    // The type is compared by its name, so a filter has to spell it as geometryTypeName() does:
    // "Point", "LineString" or "Polygon".
    case Op::filterTypeEqual: return StyleValue(StyleValue(std::string(geometryTypeName(feature.type))) == m_value);
    case Op::filterTypeIn: {
        const StyleValue type(std::string(geometryTypeName(feature.type)));
        return StyleValue(std::find(m_labels.begin(), m_labels.end(), type) != m_labels.end());
    }
    case Op::filterIdEqual: return StyleValue(feature.featureId() == m_value);
    case Op::filterIdIn: {
        const StyleValue id = feature.featureId();
        return StyleValue(std::find(m_labels.begin(), m_labels.end(), id) != m_labels.end());
    }
    case Op::filterHasId: return StyleValue(!feature.featureId().isNull());
    case Op::filterNever: return StyleValue(false);
    }
    return std::nullopt;
}

} // namespace bw::vt
