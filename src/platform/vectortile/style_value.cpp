/*
 * Compares style values, names their kinds, turns them into text and reads CSS colours from
 * strings. The functions branch on which alternative the value's variant holds, and arrays are
 * handled by recursion into their items. Colour parsing first normalises the text, then tries the
 * hex form, the function form and the named form in that order, using the small number and
 * argument readers above it. Input that cannot be read gives nullopt, not an exception.
 */
#include "vectortile/style_value.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace bw::vt {

bool operator==(const StyleValue &a, const StyleValue &b)
{
    // Values of different kinds are never equal, so the number 1 differs from the string "1". The
    // check also guarantees that b holds an array when a does, which the dereference below relies
    // on.
    if (a.v.index() != b.v.index())
        return false;
    if (auto *x = a.array()) {
        const StyleArray &y = *b.array();
        return x->size() == y.size() && std::equal(x->begin(), x->end(), y.begin());
    }
    return a.v == b.v;
}

const char *kindName(const StyleValue &value)
{
    // The case numbers follow the order of the variant's alternatives, as they do in
    // toDisplayString. Reordering the alternatives means changing both switches.
    switch (value.v.index()) {
    case 0: return "null";
    case 1: return "boolean";
    case 2: return "number";
    case 3: return "string";
    case 4: return "color";
    case 5: return "array";
    default: return "object";
    }
}

namespace {

// Number.prototype.toString: the shortest digits that read back, laid out as JavaScript does.
std::string jsNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Negative zero compares equal to zero too, so it prints without a sign, as in JavaScript.
    if (value == 0)
        return "0";
    char buffer[64];
    // Scientific form gives the shortest digits and the exponent separately, so the layout can be
    // chosen below. The absolute value is formatted, and the sign is put back when the output
    // string is started.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    if (ec != std::errc())
        return "NaN";
    const std::string text(buffer, end);
    const auto e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    const int exponent = std::stoi(text.substr(e + 1));
    const int k = int(digits.size());
    // The value equals 0.digits times 10 to the power n, so n tells where the decimal point falls.
    // For 1500 the text is 1.5e+03, giving digits 15, k = 2 and n = 4.
    const int n = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    // Whole numbers are padded with zeros: 1500 has n - k = 2, so 15 becomes 1500.
    if (k <= n && n <= 21) {
        out += digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n = 2, giving 12 and then .5.
        out += digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions get leading zeros: 0.00015 has digits 15 and n = -3, so three zeros
        // follow the point.
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // Everything else uses an exponent, with a point only when there is more than one digit:
        // 1e21 prints as 1e+21 and 0.00000015 as 1.5e-7.
        out += digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += "e";
        out += n - 1 >= 0 ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string_view trim(std::string_view text)
{
    // The cast is needed because isspace is undefined for negative char values, which non-ASCII
    // bytes can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<double> number(std::string_view text)
{
    text = trim(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12px" is refused. The finite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The comma-separated arguments of "name(...)"; each may end in "%".
std::optional<std::vector<std::pair<double, bool>>> arguments(std::string_view body)
{
    // Each entry pairs the number with whether it had a percent sign: "10%,20" gives (10, true)
    // and (20, false). The caller decides what a percentage is relative to.
    std::vector<std::pair<double, bool>> out;
    while (true) {
        const auto comma = body.find(',');
        std::string_view part = trim(body.substr(0, comma));
        bool percent = false;
        if (!part.empty() && part.back() == '%') {
            percent = true;
            part.remove_suffix(1);
        }
        const auto value = number(part);
        // An empty part is not a number, so "1,,2" and a trailing comma fail the whole list, as
        // does a fifth argument.
        if (!value || out.size() >= 4)
            return std::nullopt;
        out.emplace_back(*value, percent);
        if (comma == std::string_view::npos)
            break;
        body.remove_prefix(comma + 1);
    }
    return out;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

std::string toDisplayString(const StyleValue &value)
{
    switch (value.v.index()) {
    case 0: return "";
    case 1: return *value.boolean() ? "true" : "false";
    case 2: return jsNumber(*value.number());
    case 3: return *value.string();
    case 4: {
        const QColor &c = *value.color();
        return "rgba(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ","
               + jsNumber(std::round(c.alphaF() * 1000) / 1000) + ")";
    }
    case 5: {
        std::string out = "[";
        const StyleArray &items = *value.array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += ",";
            // Inside an array, strings are quoted and null is spelled out, while at top level a
            // string is bare and null is empty text. The array "a", null, 1500 becomes
            // ["a",null,1500].
            const StyleValue &item = items[i];
            if (item.string())
                out += "\"" + *item.string() + "\"";
            else if (item.isNull())
                out += "null";
            else
                out += toDisplayString(item);
        }
        return out + "]";
    }
    default: return value.object()->json;
    }
}

std::optional<QColor> parseCssColor(std::string_view input)
{
    std::string lower;
    // Spaces are dropped everywhere, not just at the ends, so "RGB( 255, 0, 0 )" becomes
    // "rgb(255,0,0)". The length limit below applies to this shortened text.
    for (char c : trim(input))
        if (c != ' ')
            lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower.size() > 64)
        return std::nullopt;
    if (lower[0] == '#') {
        const std::string_view hex = std::string_view(lower).substr(1);
        std::vector<int> d;
        for (char c : hex) {
            const int v = hexDigit(c);
            if (v < 0)
                return std::nullopt;
            d.push_back(v);
        }
        if (d.size() == 3 || d.size() == 4) {
            // Multiplying by 17 repeats the hex digit, so #f80 equals #ff8800: f gives 255 and 8
            // gives 136. Without a fourth digit the colour is opaque.
            QColor c(d[0] * 17, d[1] * 17, d[2] * 17, d.size() == 4 ? d[3] * 17 : 255);
            return c;
        }
        if (d.size() == 6 || d.size() == 8) {
            return QColor(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], d.size() == 8 ? d[6] * 16 + d[7] : 255);
        }
        return std::nullopt;
    }
    const auto open = lower.find('(');
    if (open != std::string::npos) {
        if (lower.back() != ')')
            return std::nullopt;
        const std::string name = lower.substr(0, open);
        // The closing bracket was checked above, so the length cannot underflow. For "rgb(1,2,3)"
        // open is 3 and the size is 10, leaving the five characters 1,2,3.
        const auto args = arguments(std::string_view(lower).substr(open + 1, lower.size() - open - 2));
        if (!args)
            return std::nullopt;
        const bool withAlpha = name == "rgba" || name == "hsla";
        // The argument count must match the name: three for rgb and hsl, four for rgba and hsla.
        if ((name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla") || args->size() != (withAlpha ? 4u : 3u))
            return std::nullopt;
        const double alpha = withAlpha ? clamp01((*args)[3].second ? (*args)[3].first / 100 : (*args)[3].first) : 1.0;
        if (name[0] == 'r') {
            int channel[3];
            for (int i = 0; i < 3; ++i) {
                const auto [v, percent] = (*args)[std::size_t(i)];
                // Percentages are relative to 255 and the result is clamped, then rounded: 50% is
                // 127.5 and becomes 128, while 300 becomes 255.
                channel[i] = int(std::lround(std::clamp(percent ? v * 255 / 100 : v, 0.0, 255.0)));
            }
            QColor c(channel[0], channel[1], channel[2]);
            c.setAlphaF(float(alpha));
            return c;
        }
        // The hue wraps round the circle. Adding 360 between the two fmod calls makes negative
        // angles positive: -90 becomes 270, then 0.75.
        const double h = std::fmod(std::fmod((*args)[0].first, 360.0) + 360.0, 360.0) / 360.0;
        const double s = clamp01((*args)[1].first / 100);
        const double l = clamp01((*args)[2].first / 100);
        QColor c = QColor::fromHslF(float(h), float(s), float(l));
        c.setAlphaF(float(alpha));
        return c;
    }
    // Restricting the rest to letters means Qt's parser is asked about plain colour names and
    // nothing else.
    if (!std::all_of(lower.begin(), lower.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    if (lower == "transparent")
        return QColor(0, 0, 0, 0);
    const QColor named = QColor::fromString(QString::fromLatin1(lower));
    if (!named.isValid())
        return std::nullopt;
    return named;
}

// A colour passes through unchanged and a string is parsed as CSS. Other kinds give nullopt, which
// StyleLayer::color replaces with its fallback.
std::optional<QColor> asColor(const StyleValue &value)
{
    if (auto *c = value.color())
        return *c;
    if (auto *s = value.string())
        return parseCssColor(*s);
    return std::nullopt;
}

} // namespace bw::vt
