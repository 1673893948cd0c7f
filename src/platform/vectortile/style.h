#pragma once

#include "vectortile/expression.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bw::vt {

enum class StyleLayerType { background, fill, line, symbol, unsupported };

struct StyleLayer {
    std::string id;
    StyleLayerType type = StyleLayerType::unsupported;
    std::string source;
    std::string sourceLayer;
    double minZoom = 0;
    double maxZoom = 24; // drawn while minZoom <= zoom < maxZoom
    bool visible = true;
    std::optional<Expression> filter; // none: every feature
    std::map<std::string, Expression, std::less<>> paint;
    std::map<std::string, Expression, std::less<>> layout;

    bool shownAt(double zoom) const { return visible && zoom >= minZoom && zoom < maxZoom; }
    const Expression *property(std::string_view name) const;

    // Typed property values for one feature; the default when the property is absent, has the
    // wrong type or fails to evaluate.
    double number(std::string_view name, const EvaluationContext &context, double fallback) const;
    QColor color(std::string_view name, const EvaluationContext &context, QColor fallback) const;
    std::string string(std::string_view name, const EvaluationContext &context, std::string fallback = {}) const;
    std::vector<double> numbers(std::string_view name, const EvaluationContext &context) const;
    std::vector<std::string> strings(std::string_view name, const EvaluationContext &context) const;
    bool boolean(std::string_view name, const EvaluationContext &context, bool fallback) const;

private:
    std::optional<StyleValue> evaluated(std::string_view name, const EvaluationContext &context) const;
};

struct StyleSource {
    std::string type;  // "vector", "raster", ...
    QString url;       // kept only when it is an http(s) link
    QStringList tiles; // likewise
};

struct Style {
    QString name;
    std::map<std::string, StyleSource> sources;
    std::vector<StyleLayer> layers;
    QString sprite; // http(s) links only; the renderer draws without sprites and glyphs
    QString glyphs;
    // Layers or properties left out because they could not be read (the style still draws).
    QStringList warnings;

    // The style's vector sources that have a layer drawn from them.
    QStringList vectorSources() const;
};

struct StyleReadResult {
    std::optional<Style> style;
    QString error;
};

// Largest style document read; the "bright" style is a small fraction of it.
inline constexpr qsizetype kMaxStyleBytes = 4 * 1024 * 1024;
// Deepest JSON nesting read from a style document.
inline constexpr int kMaxStyleNesting = 64;

// Reads a Mapbox GL style (version 8) document: background, fill, line and symbol layers with
// their filters, zoom ranges, visibility and the paint and layout properties the renderer draws.
StyleReadResult readStyle(const nlohmann::json &document);
// The same from the document's bytes: size and nesting are checked before it is parsed.
StyleReadResult readStyle(const QByteArray &document);

} // namespace bw::vt
