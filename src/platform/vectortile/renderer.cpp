/*
 * Draws one square tile image from decoded vector tile data and a style. renderTile sets up the
 * image and painter, and TileRenderer::run then walks the style layers in order, pairs each with
 * its source layer and sends the features that pass to a fill, line or label routine. Geometry
 * stays in the layer's own tile coordinates through culling and clipping, and a per-layer
 * Projection turns it into pixels last. Labels share one list of occupied boxes for the whole
 * image, so the order of style layers decides both what covers what and which label gets the room.
 */
#include "vectortile/renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace bw::vt {

namespace {

// Compared with placed plus skipped labels, so rejected candidates use up the budget too. The test
// runs once per feature, so a feature with many points can carry the count past it.
constexpr int kMaxLabels = 600;
// Bounds the shift in projectionFor: at 12 the data tile is split into 4096 regions per side,
// which for an extent of 4096 makes a region one unit wide.
constexpr int kMaxOverzoom = 12;

// Maps tile coordinates of one layer to pixels of the drawn tile.
struct Projection {
    double originX = 0;
    double originY = 0;
    // Logical pixels per tile unit; the device pixel ratio is applied by the painter, not here.
    double scale = 1;
    QRectF window; // the region of the data drawn, in tile coordinates, with a margin

    QPointF map(const TilePoint &p) const { return {(p.x - originX) * scale, (p.y - originY) * scale}; }
    QPointF map(double x, double y) const { return {(x - originX) * scale, (y - originY) * scale}; }
};

// Finds the part of the data tile that the requested tile covers. With data zoom 14 and a request
// at zoom 16, x 5, extent 4096 and tile size 256: dz is 2, region 1024, mask 3, so originX is (5 &
// 3) * 1024 = 1024 and scale is 0.25. The extent must not be 0, which run checks first.
Projection projectionFor(const Layer &layer, const RenderRequest &request)
{
    // A request at or below the data zoom gets dz 0, so the whole data tile is drawn.
    const int dz = std::clamp(request.tile.z - request.dataZoom, 0, kMaxOverzoom);
    const double extent = layer.extent;
    const double region = extent / double(1 << dz);
    // The low dz bits of a tile number give its column or row inside the data tile it descends
    // from.
    const int mask = (1 << dz) - 1;
    Projection p;
    p.originX = (request.tile.x & mask) * region;
    p.originY = (request.tile.y & mask) * region;
    p.scale = request.tileSize / region;
    // Wide lines and halos reach in from outside the region: keep a margin of 1/8 tile.
    const double margin = region / 8;
    // Used both to cull whole features and to clip overzoomed ones. In the example above the
    // margin is 128 units, so the window starts at 896 and is 1280 wide.
    p.window = QRectF(p.originX - margin, p.originY - margin, region + 2 * margin, region + 2 * margin);
    return p;
}

// Box in tile coordinates. A single point or an axis-parallel line gives a box with no width or no
// height, which intersectsWindow has to cope with.
QRectF bounds(const Feature &feature)
{
    if (feature.points.empty())
        return {};
    double minX = feature.points[0].x, maxX = minX, minY = feature.points[0].y, maxY = minY;
    for (const TilePoint &p : feature.points) {
        minX = std::min<double>(minX, p.x);
        maxX = std::max<double>(maxX, p.x);
        minY = std::min<double>(minY, p.y);
        maxY = std::max<double>(maxY, p.y);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Compares edge by edge and counts touching as overlap. QRectF::intersects would report false for
// a box without width or height, and points would vanish from the map.
bool intersectsWindow(const QRectF &box, const QRectF &window)
{
    return box.left() <= window.right() && box.right() >= window.left() && box.top() <= window.bottom()
           && box.bottom() >= window.top();
}

// Sutherland-Hodgman against the window, so an overzoomed polygon stays within painter range.
std::vector<QPointF> clipRing(std::vector<QPointF> ring, const QRectF &w)
{
    // One pass against one window edge. `inside` tells which side a point is on and `cross` gives
    // the point where a segment meets the edge.
    auto clipEdge = [](const std::vector<QPointF> &in, auto inside, auto cross) {
        std::vector<QPointF> out;
        if (in.empty())
            return out;
        // Starting from the last point treats the ring as closed, so the edge back to the first
        // point is clipped too.
        QPointF prev = in.back();
        bool prevIn = inside(prev);
        for (const QPointF &cur : in) {
            const bool curIn = inside(cur);
            // The crossing goes in before `cur`, which keeps the ring's order both when entering
            // and when leaving.
            if (curIn != prevIn)
                out.push_back(cross(prev, cur));
            if (curIn)
                out.push_back(cur);
            prev = cur;
            prevIn = curIn;
        }
        return out;
    };
    auto atX = [](double x) {
        // Called for two points on opposite sides of x, so b.x() - a.x() is not 0. From (-10, 0)
        // to (10, 20) with x = 0 the result is (0, 10).
        return [x](QPointF a, QPointF b) { return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())); };
    };
    auto atY = [](double y) {
        return [y](QPointF a, QPointF b) { return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y); };
    };
    // Each pass clips the result of the one before. A cut ring gains edges along the window's
    // border; these lie an eighth of a tile outside the image, so an outline stroked on the same
    // path doesn't show them there. A ring wholly outside comes back empty.
    ring = clipEdge(ring, [&](QPointF p) { return p.x() >= w.left(); }, atX(w.left()));
    ring = clipEdge(ring, [&](QPointF p) { return p.x() <= w.right(); }, atX(w.right()));
    ring = clipEdge(ring, [&](QPointF p) { return p.y() >= w.top(); }, atY(w.top()));
    ring = clipEdge(ring, [&](QPointF p) { return p.y() <= w.bottom(); }, atY(w.bottom()));
    return ring;
}

// Liang-Barsky on each segment; a line leaving and re-entering the window becomes several pieces.
std::vector<std::vector<QPointF>> clipLine(const std::vector<QPointF> &line, const QRectF &w)
{
    std::vector<std::vector<QPointF>> pieces;
    // The piece being built; it is stored when the line leaves the window or ends.
    std::vector<QPointF> current;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF b = line[i];
        double t0 = 0, t1 = 1;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        // One entry each for the left, right, top and bottom edge: the point at parameter t along
        // the segment is inside edge k when t * p[k] <= q[k].
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() - w.left(), w.right() - a.x(), a.y() - w.top(), w.bottom() - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            // The segment runs parallel to this edge, so it is wholly inside or wholly outside it;
            // this also avoids dividing by 0.
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else {
                const double r = q[k] / p[k];
                // A negative p enters across this edge and raises t0, a positive one leaves and
                // lowers t1. For a window from 0 to 100 and a segment from (-50, 10) to (150, 10),
                // t0 becomes 0.25 and t1 0.75, which keeps x from 0 to 100.
                if (p[k] < 0)
                    t0 = std::max(t0, r);
                else
                    t1 = std::min(t1, r);
                visible = t0 <= t1;
            }
        }
        if (!visible) {
            if (current.size() > 1)
                pieces.push_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is cleared before it is used
            // again.
            current.clear();
            continue;
        }
        const QPointF start(a.x() + t0 * dx, a.y() + t0 * dy);
        const QPointF end(a.x() + t1 * dx, a.y() + t1 * dy);
        // If neither segment was cut at their shared point, `start` equals the last stored point
        // and the piece goes on, which keeps the line join there. Otherwise a new piece begins.
        if (current.empty() || current.back() != start) {
            if (current.size() > 1)
                pieces.push_back(std::move(current));
            current = {start};
        }
        current.push_back(end);
        // The segment was cut at its far end, so the line has left the window and the piece is
        // complete.
        if (t1 < 1) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    if (current.size() > 1)
        pieces.push_back(std::move(current));
    return pieces;
}

// Copies one part as doubles, because clipping produces points between whole tile units.
std::vector<QPointF> partPoints(const Feature &feature, std::size_t part)
{
    std::vector<QPointF> out;
    const std::uint32_t begin = feature.partBegin(part);
    const std::uint32_t end = feature.partEnds[part];
    // The extra slot leaves room for the start point that linePath appends to closed parts.
    out.reserve(end - begin + 1);
    for (std::uint32_t i = begin; i < end; ++i)
        out.emplace_back(feature.points[i].x, feature.points[i].y);
    return out;
}

QPointF toPixels(const Projection &projection, QPointF p) { return projection.map(p.x(), p.y()); }

QPainterPath polygonPath(const Feature &feature, const Projection &projection, bool clip)
{
    QPainterPath path;
    // Rings nested in one another alternate between filled and hole, whichever way they are wound.
    path.setFillRule(Qt::OddEvenFill);
    for (std::size_t part = 0; part < feature.partCount(); ++part) {
        std::vector<QPointF> ring = partPoints(feature, part);
        if (clip)
            ring = clipRing(std::move(ring), projection.window);
        // Such a ring has no area. The check also catches rings clipped away completely, before
        // ring[0] is read.
        if (ring.size() < 3)
            continue;
        path.moveTo(toPixels(projection, ring[0]));
        for (std::size_t i = 1; i < ring.size(); ++i)
            path.lineTo(toPixels(projection, ring[i]));
        path.closeSubpath();
    }
    return path;
}

QPainterPath linePath(const Feature &feature, const Projection &projection, bool clip)
{
    QPainterPath path;
    for (std::size_t part = 0; part < feature.partCount(); ++part) {
        std::vector<QPointF> line = partPoints(feature, part);
        // Rings are stored without repeating their start, so the closing segment is added here,
        // before clipping, to be cut like the others. Clipping a polygon outline as a line also
        // adds no strokes along the window's border.
        if (feature.type == GeometryType::polygon || feature.closed[part])
            if (!line.empty())
                line.push_back(line.front());
        std::vector<std::vector<QPointF>> pieces;
        if (clip)
            pieces = clipLine(line, projection.window);
        else
            pieces.push_back(std::move(line));
        for (const auto &piece : pieces) {
            // Needed for the unclipped case, where a part may hold a single point.
            if (piece.size() < 2)
                continue;
            path.moveTo(toPixels(projection, piece[0]));
            for (std::size_t i = 1; i < piece.size(); ++i)
                path.lineTo(toPixels(projection, piece[i]));
        }
    }
    return path;
}

// Multiplies the colour's own alpha, so alpha 0.5 with opacity 0.5 gives 0.25. The clamp keeps
// style values outside 0 to 1 from producing an invalid alpha.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

// "butt" and unknown names both end up as a flat cap.
Qt::PenCapStyle capStyle(const std::string &cap)
{
    if (cap == "round")
        return Qt::RoundCap;
    if (cap == "square")
        return Qt::SquareCap;
    return Qt::FlatCap;
}

// "miter" and unknown names both end up as a miter join.
Qt::PenJoinStyle joinStyle(const std::string &join)
{
    if (join == "round")
        return Qt::RoundJoin;
    if (join == "bevel")
        return Qt::BevelJoin;
    return Qt::MiterJoin;
}

// Turns a list of face names into one QFont. Weight and slant belong to the whole font, so one
// bold name makes it bold: "Noto Sans Bold" and "Noto Sans Regular" together give the single
// family "Noto Sans" in bold.
QFont fontFor(const std::vector<std::string> &names, double pixelSize)
{
    QFont font;
    QStringList families;
    bool bold = false;
    bool italic = false;
    for (const std::string &name : names) {
        QString family = QString::fromStdString(name);
        // The comparison is case-sensitive, so "Semibold" does not match "Bold" and needs its own
        // test.
        bold = bold || family.contains(QLatin1String("Bold")) || family.contains(QLatin1String("Semibold"));
        italic = italic || family.contains(QLatin1String("Italic"));
        // "Noto Sans Regular" names a face; the family is the part before the style words.
        static const char *styleWords[] = {" Regular", " Bold", " Italic", " Medium", " Semibold", " Light", " Book"};
        for (const char *word : styleWords)
            family.remove(QLatin1String(word));
        if (!family.isEmpty() && !families.contains(family))
            families << family;
    }
    // Added last, so they serve as fallbacks after the style's own families.
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("sans-serif");
    font.setFamilies(families);
    // QFont requires a pixel size above 0.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Greedy word wrap to `maxWidth` pixels; explicit line breaks are kept.
QStringList wrap(const QString &text, const QFontMetricsF &metrics, double maxWidth)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        // Runs of spaces collapse to one, and a blank paragraph yields no line at all.
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word wider than the limit is not split but stands on its own line. A `maxWidth` of
            // 0 or less turns wrapping off.
            if (!line.isEmpty() && maxWidth > 0 && metrics.horizontalAdvance(candidate) > maxWidth) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

struct Anchor {
    QPointF point; // pixels
    double angle = 0; // degrees, for labels along lines
};

// Where a feature's labels go: one anchor per point, or a single one for a polygon or line. The
// geometry is not clipped here, so tiles overzoomed from the same data agree on the spot.
// `alongLine` affects the angle alone.
std::vector<Anchor> anchors(const Feature &feature, const Projection &projection, bool alongLine)
{
    std::vector<Anchor> out;
    if (feature.partCount() == 0)
        return out;
    if (feature.type == GeometryType::point) {
        for (const TilePoint &p : feature.points)
            out.push_back({projection.map(p), 0});
        return out;
    }
    if (feature.type == GeometryType::polygon) {
        // The centre of the outer ring's bounds: good enough for the polygons that carry names.
        const std::vector<QPointF> ring = partPoints(feature, 0);
        double minX = ring[0].x(), maxX = minX, minY = ring[0].y(), maxY = minY;
        for (const QPointF &p : ring) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        out.push_back({projection.map((minX + maxX) / 2, (minY + maxY) / 2), 0});
        return out;
    }
    // Lines: the middle of the longest segment of the longest part.
    std::size_t bestPart = 0;
    // Starts below 0 so that a part of length 0 can still be chosen; among equal lengths the first
    // wins.
    double bestLength = -1;
    for (std::size_t part = 0; part < feature.partCount(); ++part) {
        double length = 0;
        for (std::uint32_t i = feature.partBegin(part) + 1; i < feature.partEnds[part]; ++i)
            length += std::hypot(double(feature.points[i].x) - feature.points[i - 1].x,
                                 double(feature.points[i].y) - feature.points[i - 1].y);
        if (length > bestLength) {
            bestLength = length;
            bestPart = part;
        }
    }
    const std::uint32_t begin = feature.partBegin(bestPart);
    const std::uint32_t end = feature.partEnds[bestPart];
    // A part with a single point has no segment to take the middle of, so the point itself is the
    // anchor.
    if (end - begin < 2) {
        out.push_back({projection.map(feature.points[begin]), 0});
        return out;
    }
    std::uint32_t best = begin + 1;
    double longest = -1;
    for (std::uint32_t i = begin + 1; i < end; ++i) {
        const double length = std::hypot(double(feature.points[i].x) - feature.points[i - 1].x,
                                         double(feature.points[i].y) - feature.points[i - 1].y);
        if (length > longest) {
            longest = length;
            best = i;
        }
    }
    const QPointF a = projection.map(feature.points[best - 1]);
    const QPointF b = projection.map(feature.points[best]);
    // Measured between pixel positions with y pointing down, which matches the direction in which
    // QTransform::rotate turns.
    double angle = alongLine ? std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI : 0;
    // Folds the angle into -90 to 90 so that text isn't upside down: 170 becomes -10 and -120
    // becomes 60.
    if (angle > 90)
        angle -= 180;
    else if (angle < -90)
        angle += 180;
    out.push_back({(a + b) / 2, angle});
    return out;
}

// Holds the state of one image. It keeps references, so tile, style, request and painter must
// outlive it, and since `stats` and m_placed accumulate, a second image needs a new object.
class TileRenderer {
public:
    TileRenderer(const Tile &tile, const Style &style, const RenderRequest &request, QPainter &painter)
        : m_tile(tile), m_style(style), m_request(request), m_painter(painter),
          m_tileRect(0, 0, request.tileSize, request.tileSize)
    {
    }

    RenderStats stats;

    void run()
    {
        // Styles are evaluated at the requested zoom, not the data zoom, so an overzoomed tile
        // still follows its own zoom's rules.
        const double zoom = m_request.tile.z;
        for (const StyleLayer &styleLayer : m_style.layers) {
            if (!styleLayer.shownAt(zoom))
                continue;
            const EvaluationContext zoomOnly{zoom, {}};
            // A background has no features and is handled before the source check, so a restricted
            // source list doesn't suppress it.
            if (styleLayer.type == StyleLayerType::background) {
                const QColor color = withOpacity(styleLayer.color("background-color", zoomOnly, Qt::black),
                                                 styleLayer.number("background-opacity", zoomOnly, 1));
                m_painter.fillRect(m_tileRect, color);
                continue;
            }
            // An empty list of sources lets every source through.
            if (!m_request.sources.empty()
                && std::find(m_request.sources.begin(), m_request.sources.end(), styleLayer.source)
                       == m_request.sources.end())
                continue;
            const Layer *layer = m_tile.layer(styleLayer.sourceLayer);
            // An extent of 0 would make projectionFor divide by 0.
            if (!layer || layer->extent == 0)
                continue;
            const Projection projection = projectionFor(*layer, m_request);
            // Without overzoom the geometry goes to the painter whole, and the image's edge does
            // the cropping.
            const bool clip = m_request.tile.z > m_request.dataZoom;
            for (const Feature &feature : layer->features) {
                // The cheap box test comes before the feature's context is built and its filter
                // evaluated.
                if (feature.points.empty() || !intersectsWindow(bounds(feature), projection.window))
                    continue;
                const EvaluationContext context{zoom, FeatureView::of(*layer, feature)};
                if (styleLayer.filter && !styleLayer.filter->test(context))
                    continue;
                switch (styleLayer.type) {
                case StyleLayerType::fill: drawFill(styleLayer, feature, projection, context, clip); break;
                case StyleLayerType::line: drawLine(styleLayer, feature, projection, context, clip); break;
                case StyleLayerType::symbol: drawLabel(styleLayer, feature, projection, context); break;
                default: break;
                }
            }
        }
    }

private:
    void drawFill(const StyleLayer &layer, const Feature &feature, const Projection &projection,
                  const EvaluationContext &context, bool clip)
    {
        // A patterned fill is left out rather than painted in a plain colour.
        if (feature.type != GeometryType::polygon || layer.property("fill-pattern"))
            return;
        const double opacity = layer.number("fill-opacity", context, 1);
        const QColor color = withOpacity(layer.color("fill-color", context, Qt::black), opacity);
        const QPainterPath path = polygonPath(feature, projection, clip);
        if (path.isEmpty())
            return;
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(color);
        m_painter.drawPath(path);
        if (layer.property("fill-outline-color")) {
            m_painter.setBrush(Qt::NoBrush);
            m_painter.setPen(QPen(withOpacity(layer.color("fill-outline-color", context, color), opacity), 1));
            m_painter.drawPath(path);
        }
        // Counts drawings, not distinct features: one that two style layers draw counts twice.
        ++stats.featuresDrawn;
    }

    void drawLine(const StyleLayer &layer, const Feature &feature, const Projection &projection,
                  const EvaluationContext &context, bool clip)
    {
        // Polygons are accepted as well, and their rings are stroked as closed lines.
        if ((feature.type != GeometryType::lineString && feature.type != GeometryType::polygon)
            || layer.property("line-pattern"))
            return;
        const double width = std::max(0.0, layer.number("line-width", context, 1));
        const double gap = std::max(0.0, layer.number("line-gap-width", context, 0));
        // A gap width draws a casing on both sides of the gap: a line as wide as both, under the
        // layer that fills the gap.
        const double penWidth = gap > 0 ? gap + 2 * width : width;
        // A QPen of width 0 would still draw a hairline one pixel wide.
        if (penWidth <= 0)
            return;
        const QColor color = withOpacity(layer.color("line-color", context, Qt::black), layer.number("line-opacity", context, 1));
        QPen pen(color, penWidth);
        pen.setCapStyle(capStyle(layer.string("line-cap", context, "butt")));
        pen.setJoinStyle(joinStyle(layer.string("line-join", context, "miter")));
        // QPen measures dashes in pen widths, so the numbers are passed on unscaled. Lists with
        // fewer than 2 or more than 16 entries give a solid line.
        const std::vector<double> dashes = layer.numbers("line-dasharray", context);
        if (dashes.size() >= 2 && dashes.size() <= 16) {
            QList<qreal> pattern;
            bool positive = false;
            for (double d : dashes) {
                pattern << std::max(0.0, d);
                positive = positive || d > 0;
            }
            // QPen needs an even number of entries, so 3, 1, 2 becomes 3, 1, 2, 3, 1, 2.
            if (pattern.size() % 2 == 1)
                pattern << pattern;
            // A pattern of zeros alone has no length to repeat, so the pen stays solid.
            if (positive)
                pen.setDashPattern(pattern);
        }
        const QPainterPath path = linePath(feature, projection, clip);
        if (path.isEmpty())
            return;
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(pen);
        m_painter.drawPath(path);
        ++stats.featuresDrawn;
    }

    // Lays the text out once as a path centred on x = 0 with its top at y = 0, then moves that
    // path to each anchor and draws it where there is room.
    void drawLabel(const StyleLayer &layer, const Feature &feature, const Projection &projection,
                   const EvaluationContext &context)
    {
        QString text = QString::fromStdString(layer.string("text-field", context)).trimmed();
        if (text.isEmpty())
            return;
        if (stats.labelsPlaced + stats.labelsSkipped >= kMaxLabels) {
            ++stats.labelsSkipped;
            return;
        }
        // Limits the cost of layout; the count is in UTF-16 units.
        if (text.size() > 200)
            text.truncate(200);
        const std::string transform = layer.string("text-transform", context, "none");
        if (transform == "uppercase")
            text = text.toUpper();
        else if (transform == "lowercase")
            text = text.toLower();

        const double size = std::clamp(layer.number("text-size", context, 16), 1.0, 128.0);
        const QFont font = fontFor(layer.strings("text-font", context), size);
        const QFontMetricsF metrics(font);
        const std::string placement = layer.string("symbol-placement", context, "point");
        const bool alongLine = placement == "line" || placement == "line-center";
        // Text along a line needs a line's direction, so points and polygons are counted as
        // skipped.
        if (alongLine && feature.type != GeometryType::lineString) {
            ++stats.labelsSkipped;
            return;
        }
        // Text along a line stays on one line. Otherwise the limit is given in ems: 10 at size 16
        // wraps at 160 pixels.
        const QStringList lines = alongLine ? QStringList{QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))}
                                            : wrap(text, metrics, layer.number("text-max-width", context, 10) * size);
        if (lines.isEmpty())
            return;

        const double lineHeight = metrics.height() * 1.05;
        QPainterPath path;
        double blockWidth = 0;
        for (const QString &line : lines)
            blockWidth = std::max(blockWidth, metrics.horizontalAdvance(line));
        for (int i = 0; i < lines.size(); ++i) {
            const double w = metrics.horizontalAdvance(lines[i]);
            // addText places the baseline, so adding the ascent puts the first line's top at y =
            // 0. Each line is centred by its own width.
            path.addText(QPointF(-w / 2, i * lineHeight + metrics.ascent()), font, lines[i]);
        }
        const double blockHeight = lines.size() * lineHeight;
        // Position of the block relative to the anchor, by text-anchor, then text-offset in ems.
        const std::string anchor = layer.string("text-anchor", context, "center");
        // The anchor names the side of the block that sits on the point. For a block of 80 by 20,
        // "center" gives (0, -10), "top-left" gives (40, 0) and "bottom" gives (0, -20).
        double dx = 0;
        double dy = -blockHeight / 2;
        if (anchor.find("left") != std::string::npos)
            dx = blockWidth / 2;
        else if (anchor.find("right") != std::string::npos)
            dx = -blockWidth / 2;
        if (anchor.rfind("top", 0) == 0)
            dy = 0;
        else if (anchor.rfind("bottom", 0) == 0)
            dy = -blockHeight;
        const std::vector<double> offset = layer.numbers("text-offset", context);
        if (offset.size() == 2) {
            dx += offset[0] * size;
            dy += offset[1] * size;
        }
        const double padding = std::clamp(layer.number("text-padding", context, 2), 0.0, 50.0);
        const double halo = std::clamp(layer.number("text-halo-width", context, 0), 0.0, 10.0);
        const bool allowOverlap = layer.boolean("text-allow-overlap", context, false);
        const bool ignorePlacement = layer.boolean("text-ignore-placement", context, false);
        const QColor color = withOpacity(layer.color("text-color", context, Qt::black), layer.number("text-opacity", context, 1));
        const QColor haloColor = withOpacity(layer.color("text-halo-color", context, QColor(0, 0, 0, 0)),
                                             layer.number("text-opacity", context, 1));

        for (const Anchor &at : anchors(feature, projection, alongLine)) {
            // The step added last is applied first: the block is shifted by dx and dy, turned
            // about the anchor and then moved there, so the offset turns with the text.
            QTransform t;
            t.translate(at.point.x(), at.point.y());
            t.rotate(at.angle);
            t.translate(dx, dy);
            // The upright box around the turned block; for slanted text it is larger than the text
            // itself.
            const QRectF box = t.mapRect(QRectF(-blockWidth / 2, 0, blockWidth, blockHeight))
                                   .adjusted(-padding - halo, -padding - halo, padding + halo, padding + halo);
            // The whole box, padding and halo included, has to fit in the tile, since text
            // crossing the edge would be cut off.
            if (!m_tileRect.contains(box) || (!allowOverlap && collides(box))) {
                ++stats.labelsSkipped;
                continue;
            }
            // A label that ignores placement doesn't block later ones. One that merely allows
            // overlap is still recorded and does.
            if (!ignorePlacement)
                m_placed.push_back(box);
            const QPainterPath placed = t.map(path);
            if (halo > 0 && haloColor.alpha() > 0) {
                // The stroke is centred on the glyph outline, so half of it falls outside: a halo
                // of 2 needs a pen of 4. The inner half lies under the fill painted next, which is
                // why the halo comes first.
                QPen pen(haloColor, 2 * halo);
                pen.setJoinStyle(Qt::RoundJoin);
                m_painter.strokePath(placed, pen);
            }
            m_painter.fillPath(placed, color);
            ++stats.labelsPlaced;
        }
    }

    // A linear scan over the boxes recorded so far; boxes that only share an edge don't collide.
    bool collides(const QRectF &box) const
    {
        return std::any_of(m_placed.begin(), m_placed.end(), [&](const QRectF &other) { return other.intersects(box); });
    }

    const Tile &m_tile;
    const Style &m_style;
    const RenderRequest &m_request;
    QPainter &m_painter;
    QRectF m_tileRect;
    // Label boxes in logical pixels, kept across style layers so that labels of different layers
    // avoid each other.
    std::vector<QRectF> m_placed;
};

} // namespace

// Returns a null image, with `stats` left untouched, if the image can't be created. `stats` may be
// null.
QImage renderTile(const Tile &tile, const Style &style, const RenderRequest &request, RenderStats *stats)
{
    const qreal ratio = std::clamp<qreal>(request.devicePixelRatio, 0.5, 4.0);
    // The image is sized in device pixels: a tile size of 256 at ratio 2 gives 512.
    const int pixels = int(std::lround(request.tileSize * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    // Must come before the painter is created, which then scales logical coordinates from 0 to
    // tileSize onto the device pixels.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    TileRenderer renderer(tile, style, request, painter);
    renderer.run();
    // Ends painting before the image is returned, so that no painter is still active on it.
    painter.end();
    if (stats)
        *stats = renderer.stats;
    return image;
}

} // namespace bw::vt
