/*
 * Turns a parsed or raw JSON style document into a Style and gives the renderer typed access to
 * its layers. The byte overload of readStyle checks size and nesting, parses, then hands the tree
 * to the JSON overload, which reads the sources first and then the layers in document order. Each
 * layer's paint and layout entries become Expressions, kept under their property names. The typed
 * getters later evaluate those for one feature through evaluated(), falling back when the result
 * is unusable. Bad properties and filters add a warning instead of failing the document.
 */
#include "vectortile/style.h"

#include "core/json_depth.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace bw::vt {

using json = nlohmann::json;

namespace {

// Property names and how their legacy functions interpolate. Anything else is ignored.
const std::map<std::string, PropertyKind, std::less<>> &knownProperties()
{
    // Built once on first use and never changed afterwards, so iterators into it stay valid and
    // concurrent lookups need no lock. A property missing from this table never reaches a layer's
    // maps, so a getter asked for it returns its fallback.
    static const std::map<std::string, PropertyKind, std::less<>> table = {
        {"background-color", PropertyKind::interpolated}, {"background-opacity", PropertyKind::interpolated},
        {"fill-color", PropertyKind::interpolated}, {"fill-opacity", PropertyKind::interpolated},
        {"fill-outline-color", PropertyKind::interpolated}, {"fill-pattern", PropertyKind::discrete},
        {"fill-antialias", PropertyKind::discrete},
        {"line-color", PropertyKind::interpolated}, {"line-width", PropertyKind::interpolated},
        {"line-opacity", PropertyKind::interpolated}, {"line-gap-width", PropertyKind::interpolated},
        {"line-dasharray", PropertyKind::discrete}, {"line-cap", PropertyKind::discrete},
        {"line-join", PropertyKind::discrete}, {"line-pattern", PropertyKind::discrete},
        {"text-field", PropertyKind::text}, {"text-font", PropertyKind::discrete},
        {"text-size", PropertyKind::interpolated}, {"text-color", PropertyKind::interpolated},
        {"text-opacity", PropertyKind::interpolated}, {"text-halo-color", PropertyKind::interpolated},
        {"text-halo-width", PropertyKind::interpolated}, {"text-transform", PropertyKind::discrete},
        {"text-max-width", PropertyKind::interpolated}, {"text-anchor", PropertyKind::discrete},
        {"text-offset", PropertyKind::interpolated}, {"text-padding", PropertyKind::interpolated},
        {"text-allow-overlap", PropertyKind::discrete}, {"text-ignore-placement", PropertyKind::discrete},
        {"text-letter-spacing", PropertyKind::interpolated}, {"symbol-placement", PropertyKind::discrete},
        {"visibility", PropertyKind::discrete},
    };
    return table;
}

// Gives back the text exactly as written instead of QUrl's form of it, so placeholders such as {z}
// in a tile link stay as they are. Anything that is not a string holding a valid http or https
// link becomes an empty string, which the tile loop in readStyle tests for.
QString webLink(const json &value)
{
    if (!value.is_string())
        return {};
    const QString text = QString::fromStdString(value.get<std::string>());
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? text : QString();
}

// The match is exact and case-sensitive. Any other type maps to unsupported, which makes readStyle
// drop the layer.
StyleLayerType layerType(const std::string &type)
{
    if (type == "background")
        return StyleLayerType::background;
    if (type == "fill")
        return StyleLayerType::fill;
    if (type == "line")
        return StyleLayerType::line;
    if (type == "symbol")
        return StyleLayerType::symbol;
    return StyleLayerType::unsupported;
}

// Handles one property at a time: a known one that fails to parse costs a warning naming the
// layer, and the others are still read. The layer is passed for its id, so the id must be set
// before this is called.
void readProperties(const json &object, std::map<std::string, Expression, std::less<>> &into, const StyleLayer &layer,
                    QStringList &warnings)
{
    if (!object.is_object())
        return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Unknown names are skipped without a warning, unlike known names whose value cannot be
        // parsed.
        const auto known = knownProperties().find(it.key());
        if (known == knownProperties().end())
            continue;
        auto parsed = Expression::parseProperty(it.value(), known->second);
        if (!parsed.expression) {
            warnings << QStringLiteral("layer %1: %2 ignored: %3")
                            .arg(QString::fromStdString(layer.id), QString::fromStdString(it.key()), parsed.error);
            continue;
        }
        into.insert_or_assign(it.key(), std::move(*parsed.expression));
    }
}

// Missing and non-numeric values look the same to the caller, so "minzoom": "5" falls back to the
// default just as an absent key does.
std::optional<double> zoomValue(const json &layer, const char *key)
{
    const auto it = layer.find(key);
    if (it == layer.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

// Paint is searched before layout, so a name present in both resolves to the paint entry. The
// pointer refers into the layer's own map and must not outlive the layer or that entry.
const Expression *StyleLayer::property(std::string_view name) const
{
    if (auto it = paint.find(name); it != paint.end())
        return &it->second;
    if (auto it = layout.find(name); it != layout.end())
        return &it->second;
    return nullptr;
}

// Shared first step of the typed getters: an absent property gives nullopt, which each of them
// turns into its fallback or an empty list.
std::optional<StyleValue> StyleLayer::evaluated(std::string_view name, const EvaluationContext &context) const
{
    const Expression *e = property(name);
    if (!e)
        return std::nullopt;
    return e->evaluate(context);
}

// Infinity and NaN count as unusable and give the fallback, so callers receive a finite number as
// long as their fallback is finite.
double StyleLayer::number(std::string_view name, const EvaluationContext &context, double fallback) const
{
    const auto v = evaluated(name, context);
    return v && v->number() && std::isfinite(*v->number()) ? *v->number() : fallback;
}

QColor StyleLayer::color(std::string_view name, const EvaluationContext &context, QColor fallback) const
{
    const auto v = evaluated(name, context);
    return v ? asColor(*v).value_or(fallback) : fallback;
}

// Unlike the other getters this one converts: a number 1500 comes back as "1500" through
// toDisplayString. Only an absent or null value gives the fallback; an evaluated empty string is
// returned as it is.
std::string StyleLayer::string(std::string_view name, const EvaluationContext &context, std::string fallback) const
{
    const auto v = evaluated(name, context);
    if (!v || v->isNull())
        return fallback;
    if (auto *s = v->string())
        return *s;
    return toDisplayString(*v);
}

std::vector<double> StyleLayer::numbers(std::string_view name, const EvaluationContext &context) const
{
    std::vector<double> out;
    const auto v = evaluated(name, context);
    if (!v || !v->array())
        return out;
    for (const StyleValue &item : *v->array()) {
        // One bad item empties the whole list instead of being skipped, because positions carry
        // meaning in lists such as text-offset and line-dasharray. [4, "x", 2] gives no numbers,
        // not 4 and 2.
        if (!item.number() || !std::isfinite(*item.number()))
            return {};
        out.push_back(*item.number());
    }
    return out;
}

std::vector<std::string> StyleLayer::strings(std::string_view name, const EvaluationContext &context) const
{
    std::vector<std::string> out;
    const auto v = evaluated(name, context);
    // Items that are not strings are passed over here, so ["A", 3, "B"] gives A and B, in contrast
    // to numbers().
    if (v && v->array())
        for (const StyleValue &item : *v->array())
            if (item.string())
                out.push_back(*item.string());
    return out;
}

bool StyleLayer::boolean(std::string_view name, const EvaluationContext &context, bool fallback) const
{
    const auto v = evaluated(name, context);
    // There is no conversion to boolean: the string "true" or the number 1 gives the fallback.
    return v && v->boolean() ? *v->boolean() : fallback;
}

// Names come in the order in which layers first use them, each once. Hidden layers count too,
// since visibility and zoom range are not looked at.
QStringList Style::vectorSources() const
{
    QStringList names;
    for (const StyleLayer &layer : layers) {
        const auto source = sources.find(layer.source);
        const QString name = QString::fromStdString(layer.source);
        if (source != sources.end() && source->second.type == "vector" && !names.contains(name))
            names << name;
    }
    return names;
}

// Only a document that is not an object, or one without a layer array, fails as a whole. Other
// fields of the wrong type are ignored and keep their defaults.
StyleReadResult readStyle(const json &document)
{
    StyleReadResult result;
    if (!document.is_object()) {
        result.error = QStringLiteral("style document is not a JSON object");
        return result;
    }
    const auto layers = document.find("layers");
    if (layers == document.end() || !layers->is_array()) {
        result.error = QStringLiteral("style document has no layer list");
        return result;
    }
    Style style;
    if (auto name = document.find("name"); name != document.end() && name->is_string())
        style.name = QString::fromStdString(name->get<std::string>());
    if (auto sprite = document.find("sprite"); sprite != document.end())
        style.sprite = webLink(*sprite);
    if (auto glyphs = document.find("glyphs"); glyphs != document.end())
        style.glyphs = webLink(*glyphs);
    if (auto sources = document.find("sources"); sources != document.end() && sources->is_object()) {
        for (auto it = sources->begin(); it != sources->end(); ++it) {
            if (!it.value().is_object())
                continue;
            // A source is kept even when its type or links are missing or rejected. An empty type
            // does not equal "vector", so vectorSources() leaves such a source out.
            StyleSource source;
            if (auto type = it.value().find("type"); type != it.value().end() && type->is_string())
                source.type = type->get<std::string>();
            if (auto url = it.value().find("url"); url != it.value().end())
                source.url = webLink(*url);
            if (auto tiles = it.value().find("tiles"); tiles != it.value().end() && tiles->is_array())
                for (const json &tile : *tiles)
                    if (const QString link = webLink(tile); !link.isEmpty())
                        source.tiles << link;
            style.sources.emplace(it.key(), std::move(source));
        }
    }
    for (const json &entry : *layers) {
        if (!entry.is_object())
            continue;
        StyleLayer layer;
        if (auto id = entry.find("id"); id != entry.end() && id->is_string())
            layer.id = id->get<std::string>();
        if (auto type = entry.find("type"); type != entry.end() && type->is_string())
            layer.type = layerType(type->get<std::string>());
        // The type defaults to unsupported, so a layer without a readable type is dropped here as
        // well. This happens before the filter and properties are parsed, so a dropped layer adds
        // no warnings.
        if (layer.type == StyleLayerType::unsupported)
            continue;
        if (auto source = entry.find("source"); source != entry.end() && source->is_string())
            layer.source = source->get<std::string>();
        if (auto sourceLayer = entry.find("source-layer"); sourceLayer != entry.end() && sourceLayer->is_string())
            layer.sourceLayer = sourceLayer->get<std::string>();
        // These defaults leave a layer without zoom limits shown from zoom 0 up to, but not
        // including, 24.
        layer.minZoom = zoomValue(entry, "minzoom").value_or(0);
        layer.maxZoom = zoomValue(entry, "maxzoom").value_or(24);
        if (auto filter = entry.find("filter"); filter != entry.end()) {
            auto parsed = Expression::parseFilter(*filter);
            if (!parsed.expression) {
                // Drawing every feature of a layer whose filter we cannot read would be wrong.
                style.warnings << QStringLiteral("layer %1 left out: filter: %2")
                                      .arg(QString::fromStdString(layer.id), parsed.error);
                continue;
            }
            // Set only when the document has a filter. An empty optional means every feature,
            // which is why a filter that fails to parse must not fall through to this point.
            layer.filter = std::move(parsed.expression);
        }
        if (auto paint = entry.find("paint"); paint != entry.end())
            readProperties(*paint, layer.paint, layer, style.warnings);
        if (auto layout = entry.find("layout"); layout != entry.end()) {
            // Visibility is read straight from the JSON because it applies to the whole layer and
            // not to a feature. Only the plain string "none" hides the layer; any other value,
            // including an expression, leaves it visible.
            if (layout->is_object())
                if (auto visibility = layout->find("visibility"); visibility != layout->end())
                    layer.visible = !(visibility->is_string() && visibility->get<std::string>() == "none");
            readProperties(*layout, layer.layout, layer, style.warnings);
        }
        // Layers are appended in document order, which in a Mapbox style is the drawing order from
        // bottom to top.
        style.layers.push_back(std::move(layer));
    }
    result.style = std::move(style);
    return result;
}

StyleReadResult readStyle(const QByteArray &document)
{
    StyleReadResult result;
    // A document of exactly kMaxStyleBytes is still accepted.
    if (document.size() > kMaxStyleBytes) {
        result.error = QStringLiteral("style document exceeds %1 bytes").arg(kMaxStyleBytes);
        return result;
    }
    // Nesting is measured on the raw bytes, so a document that is too deep is refused before a
    // JSON tree is built from it.
    if (bw::jsonDeeperThan(std::string_view(document.constData(), std::size_t(document.size())), kMaxStyleNesting)) {
        result.error = QStringLiteral("style document is nested too deeply");
        return result;
    }
    // The null argument means no parser callback, and false turns exceptions off: malformed input
    // yields a discarded value, which must be checked before the tree is used.
    const json parsed = json::parse(document.constBegin(), document.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        result.error = QStringLiteral("style document is not valid JSON");
        return result;
    }
    return readStyle(parsed);
}

} // namespace bw::vt
