#pragma once

#include "core/geo.h"
#include "mapview/tile_provider.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class QPainter;

namespace bw::map {

// How a line is stroked. Lengths are logical pixels on the screen.
struct StrokePattern {
    enum class Kind { solid, dashed, dotted };
    Kind kind = Kind::solid;
    // dashed: lengths of dash, gap, dash, gap, ... (an even count; odd lists repeat as Qt does).
    QList<double> segments;
    // dotted: distance between dot centres as a multiple of the stroke width; with fitToLine the
    // spacing is stretched so that a whole number of dots fits each line.
    double spacingFactor = 1.5;
    bool fitToLine = true;

    static StrokePattern solid() { return {}; }
    static StrokePattern dashed(QList<double> segments) { return {.kind = Kind::dashed, .segments = std::move(segments)}; }
    static StrokePattern dotted(double spacingFactor = 1.5, bool fitToLine = true)
    {
        return {.kind = Kind::dotted, .spacingFactor = spacingFactor, .fitToLine = fitToLine};
    }

    friend bool operator==(const StrokePattern &, const StrokePattern &) = default;
};

// A line through `points` (invalid positions are skipped). The border is drawn under the stroke,
// `borderStrokeWidth` wide on each side of it; caps and joins are round.
struct Polyline {
    QList<LatLng> points;
    QColor color = QColor(0x21, 0x96, 0xF3);
    double strokeWidth = 1.0;
    QColor borderColor = Qt::transparent;
    double borderStrokeWidth = 0.0;
    StrokePattern pattern;

    friend bool operator==(const Polyline &, const Polyline &) = default;
};

// A closed ring (the last point need not repeat the first), filled with `color` (transparent: no
// fill) and outlined `borderStrokeWidth` wide with `borderPattern`.
struct Polygon {
    QList<LatLng> points;
    QColor color = Qt::transparent;
    QColor borderColor = Qt::transparent;
    double borderStrokeWidth = 0.0;
    StrokePattern borderPattern;

    friend bool operator==(const Polygon &, const Polygon &) = default;
};

// Paints a marker's content into the box (0, 0, size); the painter is clipped to that box.
using MarkerPainter = std::function<void(QPainter &painter, const QSizeF &size)>;

// A box of `size` logical pixels centred on `point`. It turns with the map unless `rotate` is set,
// which keeps it upright on the screen. A marker with `onTap` takes the taps that hit its box
// (they never reach the map); one without lets them through.
struct Marker {
    LatLng point;
    QSizeF size = QSizeF(30, 30);
    MarkerPainter paint;
    // Identity across layer rebuilds (for example a marker being dragged); empty: its place in the list.
    QString key;
    // Markers with the same non-empty cache key and size look the same: the view paints the content
    // once and reuses the picture. Put into it everything the picture depends on (text, colour,
    // rotation, age). Empty: painted every frame.
    QString cacheKey;
    bool rotate = false;
    // Degrees clockwise by which the content turns about the box centre on top of the map's own
    // turn (so -rotation at build time keeps a turning marker upright until the next rebuild). The
    // box, its clip and its tap area turn with the content; the cached picture does not depend on it.
    double contentRotation = 0;
    std::function<void()> onTap;
};

// Raster tiles. `id` names the tile set: layers with the same id (empty: the same URL template)
// show the same tiles, so a layer replaced by an equal one keeps its loaded tiles even when it
// comes with a new provider object. Tiles are requested up to `maxZoom` (rounded down) and drawn
// scaled beyond it; `provider` null means the view's own network provider.
struct TileLayer {
    QString urlTemplate;
    QByteArray userAgent;
    double minZoom = 0;
    double maxZoom = 19;
    std::shared_ptr<TileProvider> provider;
    QString id;

    QString tileSetKey() const { return id.isEmpty() ? urlTemplate : id; }
};

struct PolylineLayer {
    QList<Polyline> polylines;
};

struct PolygonLayer {
    QList<Polygon> polygons;
};

// Markers are drawn in list order; the last one is on top and is hit first.
struct MarkerLayer {
    QList<Marker> markers;
};

// One entry of the view's layer stack, bottom first.
using Layer = std::variant<TileLayer, PolylineLayer, PolygonLayer, MarkerLayer>;

} // namespace bw::map
