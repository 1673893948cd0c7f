#pragma once

#include <QColor>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bw::vt {

struct StyleValue;
using StyleArray = std::vector<StyleValue>;

// A value of the style language: null, boolean, number, string, colour or array. Objects from
// literals are kept as their JSON text (nothing in the subset we draw reads into them).
struct StyleValue {
    struct Object {
        std::string json;
        friend bool operator==(const Object &, const Object &) = default;
    };
    using Storage = std::variant<std::monostate, bool, double, std::string, QColor,
                                 std::shared_ptr<const StyleArray>, Object>;
    Storage v;

    StyleValue() = default;
    StyleValue(bool b) : v(b) {}
    StyleValue(double n) : v(n) {}
    StyleValue(std::string s) : v(std::move(s)) {}
    StyleValue(QColor c) : v(c) {}
    StyleValue(StyleArray a) : v(std::make_shared<const StyleArray>(std::move(a))) {}
    StyleValue(Object o) : v(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v); }
    const bool *boolean() const { return std::get_if<bool>(&v); }
    const double *number() const { return std::get_if<double>(&v); }
    const std::string *string() const { return std::get_if<std::string>(&v); }
    const QColor *color() const { return std::get_if<QColor>(&v); }
    const StyleArray *array() const
    {
        auto *a = std::get_if<std::shared_ptr<const StyleArray>>(&v);
        return a ? a->get() : nullptr;
    }
    const Object *object() const { return std::get_if<Object>(&v); }

    // Strict equality as the style language has it: values of different kinds are never equal.
    friend bool operator==(const StyleValue &a, const StyleValue &b);
};

// The name of a value's kind as the style language reports it ("number", "string", ...).
const char *kindName(const StyleValue &value);

// The text "to-string" gives: numbers as JavaScript prints them, colours as "rgba(r,g,b,a)".
std::string toDisplayString(const StyleValue &value);

// A CSS colour: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(), hsla() or a colour name.
std::optional<QColor> parseCssColor(std::string_view text);

// The value as a colour: a colour itself or a string that parses as one.
std::optional<QColor> asColor(const StyleValue &value);

} // namespace bw::vt
