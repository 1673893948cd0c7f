/*
 * Draws a stack of tile, line, polygon and marker layers under one camera and turns mouse, touch
 * and wheel input into camera moves and events. Pointer input runs through press, moveTo and
 * release, or through the pinch steps for two fingers. Gestures, animations and the controller
 * hand their new camera to moveCamera, which checks it, updates the wanted tiles, schedules a
 * repaint and emits the events. The layers and their states are parallel lists that setLayers
 * rebuilds together, and painting relies on their indexes matching. Tiles are painted from a
 * cache, and a newly arrived one triggers a repaint.
 */
#include "mapview/map_view.h"

#include "mapview/network_tile_provider.h"
#include "mapview/tile_loader.h"
#include "mapview/web_mercator.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bw::map {

namespace {
// How far, in logical pixels, a pointer may stray from where it was pressed before the press
// becomes a drag. Below that it still counts as a tap or long press; a finger gets twice the room
// of a mouse.
constexpr double mouseSlop = 6.0;
constexpr double touchSlop = 12.0;
constexpr double doubleTapDistance = 40.0;
constexpr double wheelZoomPerNotch = 0.5;
constexpr double tapDragZoomPixelsPerLevel = 100.0;
constexpr double pinchRotationThreshold = 8.0; // degrees before a twist turns the map
constexpr double flingMinSpeed = 400.0;        // px/s to start a fling
constexpr double flingStopSpeed = 20.0;        // px/s where it ends
constexpr double flingTimeConstant = 0.325;    // s
constexpr qint64 frameMs = 16;
constexpr qint64 zoomAnimationMs = 200;
// Upper bound on the tiles visibleTiles collects for one layer, whatever the size of the view.
constexpr int maxTilesInView = 1024;
constexpr int maxTileZoom = 24;
constexpr int parentLevels = 5;
// Above this many changed boxes one bounding box is cheaper to repaint than the region.
constexpr int maxDirtyRects = 64;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Returns the upright screen box that encloses a box of the given size turned about its centre. At
// 90 degrees a 30 by 40 box yields one 40 wide and 30 high.
QRectF rotatedBox(const QPointF &center, const QSizeF &size, double rotation)
{
    QTransform transform;
    transform.translate(center.x(), center.y());
    transform.rotate(rotation);
    return transform.mapRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
}

// The provider is left out because a layer may come with a new provider object for the same tiles.
// The zoom range is left out too: setLayers compares it separately and keeps the loader even when
// it differs.
bool sameTileLayer(const TileLayer &a, const TileLayer &b)
{
    return a.tileSetKey() == b.tileSetKey() && a.urlTemplate == b.urlTemplate && a.userAgent == b.userAgent;
}

// Paint functions cannot be compared, so without a cache key two markers count as different and
// are repainted. The tap action is not looked at, since it changes nothing on the screen.
bool sameMarkerLook(const Marker &a, const Marker &b)
{
    return !a.cacheKey.isEmpty() && a.cacheKey == b.cacheKey && a.point == b.point && a.size == b.size
        && a.rotate == b.rotate && a.contentRotation == b.contentRotation;
}

// How far a marker's box is turned on the screen, in degrees clockwise.
double screenTurn(const Marker &marker, double cameraRotation)
{
    const double turn = (marker.rotate ? 0 : cameraRotation) + marker.contentRotation;
    // An infinite or NaN content rotation counts as no turn, which keeps the marker's transform
    // and tap test usable.
    return std::isfinite(turn) ? turn : 0;
}

// Screen-space stroke of a polyline or polygon outline.
void strokePath(QPainter &painter, const QPolygonF &points, const QColor &color, double width, const QColor &borderColor,
                double borderWidth, const StrokePattern &pattern)
{
    // Fewer than two points make no line, and the negated test also turns away a NaN width.
    if (points.size() < 2 || !(width > 0))
        return;
    const bool border = borderWidth > 0 && borderColor.alpha() > 0;
    if (pattern.kind == StrokePattern::Kind::dotted) {
        double spacing = std::max(1.0, pattern.spacingFactor * width);
        double length = 0;
        for (qsizetype i = 1; i < points.size(); ++i)
            length += QLineF(points[i - 1], points[i]).length();
        // Stretches the spacing so that a dot falls on both ends. A line of 100 px with width 4
        // and factor 1.5 starts from a spacing of 6; 100 / 6 rounds to 17 gaps, so the spacing
        // becomes 5.88. A line shorter than half the spacing gets one gap, that is a dot at each
        // end.
        if (pattern.fitToLine && length > 0)
            spacing = length / std::max(1.0, std::round(length / spacing));
        QPolygonF dots;
        dots.reserve(qsizetype(length / spacing) + 2);
        double next = 0; // distance along the line of the next dot
        double walked = 0;
        for (qsizetype i = 1; i < points.size(); ++i) {
            const QLineF segment(points[i - 1], points[i]);
            const double segmentLength = segment.length();
            // The next dot's distance carries over from one segment to the next, so the spacing
            // runs evenly round corners. The small tolerance keeps the last dot when the summed
            // lengths fall a rounding error short. A segment without length would divide by zero,
            // hence the fallback to its start point.
            while (next <= walked + segmentLength + 1e-6) {
                dots.append(segmentLength > 0 ? segment.pointAt((next - walked) / segmentLength) : segment.p1());
                next += spacing;
            }
            walked += segmentLength;
        }
        // Border dots go down first and are wider by the border on both sides, so the dots painted
        // over them leave a ring visible.
        if (border) {
            painter.setPen(QPen(borderColor, width + 2 * borderWidth, Qt::SolidLine, Qt::RoundCap));
            painter.drawPoints(dots);
        }
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoints(dots);
        return;
    }
    const auto pen = [&](const QColor &penColor, double penWidth) {
        QPen result(penColor, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (pattern.kind == StrokePattern::Kind::dashed && !pattern.segments.isEmpty()) {
            // Qt measures dashes in pen widths; ours are pixels, the same for stroke and border.
            QList<qreal> dashes;
            // A 12 px dash is 3 pen widths for a stroke 4 px wide, but 2 for its border pen of 6
            // px (1 px on each side), so both break at the same places. The lower bound keeps a
            // zero length positive, as Qt's dash patterns require.
            for (double segment : pattern.segments)
                dashes.append(std::max(0.01, segment / penWidth));
            // Qt takes dash patterns with an even number of entries. Doubling an odd list such as
            // 5, 3, 2 gives 5, 3, 2, 5, 3, 2, where the roles of dash and gap swap in the second
            // half.
            if (dashes.size() % 2 == 1)
                dashes += dashes;
            result.setDashPattern(dashes);
            // Round caps would lengthen each dash by half the pen width at both ends and eat into
            // the gaps.
            result.setCapStyle(Qt::FlatCap);
        }
        return result;
    };
    if (border) {
        painter.setPen(pen(borderColor, width + 2 * borderWidth));
        painter.drawPolyline(points);
    }
    painter.setPen(pen(color, width));
    painter.drawPolyline(points);
}
} // namespace

// What the view keeps beside each layer of the stack.
struct MapView::LayerState {
    // Given to tile layers alone. Arriving tiles name their loader by this number, which stays
    // with the loader when setLayers moves it into a new state.
    int loaderId = 0;
    std::unique_ptr<TileLoader> tiles;
    // Polylines and polygons in world pixels at zoom 0 (the projection done once per rebuild).
    struct Path {
        QPolygonF world;
        // Encloses the path's points; used to skip paths outside the painted area and to choose
        // the copy of the world the path is drawn in.
        QRectF bounds;
    };
    // One path for each polyline or polygon, at the same index as in the layer; painting and
    // changedArea both index the two lists together.
    std::vector<Path> paths;
};

namespace {
// Skips invalid points but returns a path even when none are left, so that the path list keeps the
// length and order of the layer's items. An empty path is then passed over when painting.
MapView::LayerState::Path projectedPath(const QList<LatLng> &points)
{
    MapView::LayerState::Path path;
    path.world.reserve(points.size());
    for (const LatLng &point : points) {
        if (isValidPosition(point))
            path.world.append(project(point, 0));
    }
    path.bounds = path.world.boundingRect();
    return path;
}
} // namespace

MapView::MapView(MapController *controller, const MapOptions &options, QWidget *parent)
    : QWidget(parent), m_minZoom(options.minZoom), m_maxZoom(std::max(options.minZoom, options.maxZoom)),
      m_background(options.backgroundColor), m_flags(options.interactionFlags),
      m_tileCacheDirectory(options.tileCacheDirectory), m_markerPixmaps(64 * 1024 * 1024)
{
    qRegisterMetaType<bw::map::MapEvent>();
    // Without a controller from outside the view makes one as its own child, so Qt deletes it with
    // the view and the code below can count on having one.
    if (!controller) {
        controller = new MapController(this);
        m_ownsController = true;
    }
    m_controller = controller;
    // A controller serves one view at a time: taking it over leaves its former view without a
    // controller.
    if (m_controller->m_view && m_controller->m_view != this)
        m_controller->m_view->m_controller = nullptr;
    m_controller->m_view = this;
    connect(this, &MapView::mapEvent, m_controller, &MapController::mapEvent);

    m_camera.center = isValidPosition(options.initialCenter) ? options.initialCenter : LatLng{};
    // A position may be valid and still lie beyond the latitudes the projection covers, so the
    // centre is pulled back to its limit here, as moveCamera does for later moves. The camera's
    // size stays empty until the first resize, and until then no tile counts as visible.
    m_camera.center.latitude = std::clamp(m_camera.center.latitude, -maxLatitude, maxLatitude);
    m_camera.zoom = std::isfinite(options.initialZoom) ? std::clamp(options.initialZoom, m_minZoom, m_maxZoom) : m_minZoom;
    m_camera.rotation = std::isfinite(options.initialRotation) ? options.initialRotation : 0;

    setAttribute(Qt::WA_AcceptTouchEvents);
    // Tells Qt not to clear the widget before painting, which obliges paintEvent to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
}

MapView::~MapView()
{
    // Loaders cancel their requests; nothing a provider answers later can reach this view.
    m_states.clear();
    // The controller may have been handed to another view in the meantime; that link must stay.
    if (m_controller && m_controller->m_view == this)
        m_controller->m_view = nullptr;
}

// Made at the first layer that comes without a provider and then shared by later ones, so they use
// one network provider and one cache directory.
std::shared_ptr<NetworkTileProvider> MapView::defaultTileProvider()
{
    if (!m_defaultProvider)
        m_defaultProvider = std::make_shared<NetworkTileProvider>(m_tileCacheDirectory);
    return m_defaultProvider;
}

// ---- Layers -------------------------------------------------------------------------------------

void MapView::setLayers(QList<Layer> layers)
{
    // The old states are kept aside while the new ones are built, because tile loaders are carried
    // over from them and changedArea later needs the old projected paths.
    std::vector<LayerState> previous = std::move(m_states);
    const QList<Layer> before = m_layers;
    m_states.clear();
    m_states.reserve(layers.size());
    // A different number of layers forces a full repaint. This also protects changedArea, which
    // looks up the old layer at each new index.
    bool tilesChanged = layers.size() != before.size();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        LayerState state;
        if (const auto *tiles = std::get_if<TileLayer>(&layers[i])) {
            std::shared_ptr<TileProvider> provider = tiles->provider;
            if (!provider)
                provider = defaultTileProvider();
            for (LayerState &old : previous) {
                // A loader that has been moved out leaves a null pointer behind, so it is taken
                // over once at most. Two new layers naming the same tile set therefore end up with
                // separate loaders.
                if (old.tiles && sameTileLayer(old.tiles->layer(), *tiles)) {
                    const TileLayer &oldLayer = old.tiles->layer();
                    // The zoom range must be compared before replaceLayer below, since oldLayer
                    // refers to the layer held by the loader.
                    tilesChanged = tilesChanged || oldLayer.minZoom != tiles->minZoom || oldLayer.maxZoom != tiles->maxZoom;
                    state.loaderId = old.loaderId;
                    state.tiles = std::move(old.tiles);
                    state.tiles->replaceLayer(*tiles, provider);
                    break;
                }
            }
            if (!state.tiles) {
                tilesChanged = true;
                state.loaderId = m_nextLoaderId++;
                const int id = state.loaderId;
                // The callback captures the id rather than the state's address, because the states
                // move to a new list at each setLayers. A tile whose loader is no longer in the
                // list finds no match in tileArrived.
                state.tiles = std::make_unique<TileLoader>(
                    *tiles, provider, m_tileCache, [this, id](const TileCoord &tile) { tileArrived(id, tile); },
                    [this] { updateTiles(); });
                state.tiles->setMaxParallel(m_maxParallel);
            }
        } else if (const auto *lines = std::get_if<PolylineLayer>(&layers[i])) {
            for (const Polyline &line : lines->polylines)
                state.paths.push_back(projectedPath(line.points));
        } else if (const auto *polygons = std::get_if<PolygonLayer>(&layers[i])) {
            for (const Polygon &polygon : polygons->polygons)
                state.paths.push_back(projectedPath(polygon.points));
        }
        // A change of kind at some index also means a full repaint; changedArea reads the old
        // layer as the same kind as the new one and std::get would throw otherwise.
        if (i < before.size() && before[i].index() != layers[i].index())
            tilesChanged = true;
        m_states.push_back(std::move(state));
    }
    m_layers = std::move(layers);
    if (tilesChanged) {
        // Loaders that were not taken over go now, cancelling their requests before the remaining
        // ones are told what to fetch.
        previous.clear();
        updateTiles();
        update();
        return;
    }
    // The old states have to outlive this call, since the boxes of removed and altered paths come
    // from them.
    const QRegion area = changedArea(before, previous);
    previous.clear();
    updateTiles();
    if (!area.isEmpty())
        update(area);
}

// Finds what must be repainted after a layer change that left the tiles alone. Both lists must
// have the same length and the same kind of layer at each index, which setLayers makes sure of. An
// altered item contributes its old box as well as its new one, so that its former picture is
// wiped. Tile layers contribute nothing here.
QRegion MapView::changedArea(const QList<Layer> &before, const std::vector<LayerState> &beforeStates) const
{
    QList<QRectF> boxes;
    const QTransform transform = worldZeroToScreen();
    const auto pathBox = [&](const LayerState::Path &path, double padding) {
        const double shift = wrapShift(path.bounds.center().x());
        const QRectF box = transform.mapRect(path.bounds.translated(shift, 0));
        return box.adjusted(-padding, -padding, padding, padding);
    };
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        const Layer &now = m_layers[i];
        const Layer &then = before[i];
        if (const auto *lines = std::get_if<PolylineLayer>(&now)) {
            const auto &old = std::get<PolylineLayer>(then).polylines;
            const qsizetype count = std::max(lines->polylines.size(), old.size());
            for (qsizetype j = 0; j < count; ++j) {
                const bool inNew = j < lines->polylines.size();
                const bool inOld = j < old.size();
                if (inNew && inOld && lines->polylines[j] == old[j])
                    continue;
                if (inNew) {
                    const Polyline &line = lines->polylines[j];
                    // Half the stroke lies outside the path, plus the border and 2 px for smoothed
                    // edges: a stroke of 4 with a border of 1 is padded by 5 px.
                    boxes.append(pathBox(m_states[i].paths[j], line.strokeWidth / 2 + line.borderStrokeWidth + 2));
                }
                if (inOld)
                    boxes.append(pathBox(beforeStates[i].paths[j], old[j].strokeWidth / 2 + old[j].borderStrokeWidth + 2));
            }
        } else if (const auto *polygons = std::get_if<PolygonLayer>(&now)) {
            const auto &old = std::get<PolygonLayer>(then).polygons;
            const qsizetype count = std::max(polygons->polygons.size(), old.size());
            for (qsizetype j = 0; j < count; ++j) {
                const bool inNew = j < polygons->polygons.size();
                const bool inOld = j < old.size();
                if (inNew && inOld && polygons->polygons[j] == old[j])
                    continue;
                if (inNew)
                    boxes.append(pathBox(m_states[i].paths[j], polygons->polygons[j].borderStrokeWidth + 2));
                if (inOld)
                    boxes.append(pathBox(beforeStates[i].paths[j], old[j].borderStrokeWidth + 2));
            }
        } else if (const auto *markers = std::get_if<MarkerLayer>(&now)) {
            const auto &old = std::get<MarkerLayer>(then).markers;
            // Markers without a key are matched by their place in the list. Inserting one at the
            // front shifts those behind it, so they are compared with their neighbours and
            // repainted where they differ.
            const auto identity = [](const Marker &marker, qsizetype index) {
                return marker.key.isEmpty() ? QStringLiteral("#") + QString::number(index) : marker.key;
            };
            QHash<QString, const Marker *> oldById;
            for (qsizetype j = 0; j < old.size(); ++j)
                oldById.insert(identity(old[j], j), &old[j]);
            for (qsizetype j = 0; j < markers->markers.size(); ++j) {
                const Marker &marker = markers->markers[j];
                // Taking the entry out of the table leaves behind just the markers that have no
                // successor; the loop further down adds their boxes so they disappear from the
                // screen.
                const Marker *previous = oldById.take(identity(marker, j));
                if (previous && sameMarkerLook(*previous, marker))
                    continue;
                boxes.append(markerScreenRect(marker));
                if (previous)
                    boxes.append(markerScreenRect(*previous));
            }
            for (const Marker *gone : std::as_const(oldById))
                boxes.append(markerScreenRect(*gone));
        }
    }
    const QRectF visible = QRectF(rect());
    QRegion region;
    QRectF united;
    int count = 0;
    for (const QRectF &box : boxes) {
        const QRectF clipped = box.intersected(visible);
        if (clipped.isEmpty())
            continue;
        // The union covers all boxes that touch the view, while the region stops growing at the
        // limit. Past the limit the region is incomplete, so the union is returned in its place.
        united = united.united(clipped);
        if (++count <= maxDirtyRects)
            region += clipped.toAlignedRect();
    }
    if (count > maxDirtyRects)
        return QRegion(united.toAlignedRect());
    return region;
}

void MapView::setMaxParallelTileRequests(int count)
{
    // At least one request must be allowed, or queued tiles would wait for ever. The value is also
    // kept for loaders made later.
    m_maxParallel = std::max(1, count);
    for (LayerState &state : m_states) {
        if (state.tiles)
            state.tiles->setMaxParallel(m_maxParallel);
    }
}

int MapView::pendingTileCount() const
{
    int pending = 0;
    for (const LayerState &state : m_states) {
        if (state.tiles)
            pending += state.tiles->queuedCount() + state.tiles->inFlightCount();
    }
    return pending;
}

// Emits on the change from loading to idle, not on each call made while idle. The flag is set
// before the signal, so a slot that leads back here does not cause a second one.
void MapView::markSettledIfIdle()
{
    const bool settled = pendingTileCount() == 0;
    if (settled && !m_settled) {
        m_settled = true;
        emit tilesSettled();
    } else if (!settled) {
        m_settled = false;
    }
}

// Lists the tiles that cover the view, nearest to its centre first, so they are wanted in that
// order. For painting, unwrapped keeps columns outside the world, such as −1, which tell the
// copies of the world apart. For loading, columns are folded into the world and repeats dropped,
// since the copies share their images. When nothing is in view by zoom or size, tileZoom is left
// untouched, so callers set it beforehand.
QList<TileCoord> MapView::visibleTiles(const TileLayer &layer, int *tileZoom, bool unwrapped) const
{
    QList<TileCoord> tiles;
    if (m_camera.size.isEmpty() || m_camera.zoom < layer.minZoom - 1e-9)
        return tiles;
    const int lowest = std::clamp(int(std::ceil(layer.minZoom)), 0, maxTileZoom);
    const int highest = std::clamp(int(std::floor(layer.maxZoom)), lowest, maxTileZoom);
    // The nearest whole level wins within the layer's range: zoom 5.4 uses level 5 and 5.5 uses
    // level 6. At zoom 21 with a maximum of 19 the tiles of level 19 are used and drawn four times
    // as large.
    const int z = std::clamp(int(std::lround(m_camera.zoom)), lowest, highest);
    *tileZoom = z;
    // Takes world pixels from the camera's zoom to the tile level; at zoom 5.4 and level 5 that is
    // 2^−0.4, about 0.76.
    const double scale = std::exp2(z - m_camera.zoom);
    QPolygonF view = m_camera.visibleWorldPolygon();
    for (QPointF &corner : view)
        corner *= scale;
    const QRectF box = view.boundingRect();
    const int n = 1 << z;
    // A tile that only touches the view's edge is not in view.
    const int x0 = int(std::floor(box.left() / tileSize));
    const int x1 = int(std::ceil(box.right() / tileSize)) - 1;
    const int y0 = std::max(0, int(std::floor(box.top() / tileSize)));
    const int y1 = std::min(n - 1, int(std::ceil(box.bottom() / tileSize)) - 1);
    // In a turned view the bounding box has corners that lie outside the view, and tiles there
    // need not be loaded. At multiples of 90 degrees box and view coincide, so the costlier
    // polygon test is skipped.
    const bool turned = std::fmod(std::abs(m_camera.rotation), 90.0) > 1e-9;
    const QPointF center = m_camera.centerWorld() * scale / tileSize;
    struct Candidate {
        double distance;
        TileCoord tile;
    };
    std::vector<Candidate> candidates;
    QSet<quint64> seen;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1 && int(candidates.size()) < maxTilesInView; ++x) {
            const QRectF tileRect(x * tileSize, y * tileSize, tileSize, tileSize);
            if (turned && !view.intersects(QPolygonF(tileRect)))
                continue;
            // The remainder of a negative number is negative in C++, hence the second step: with 4
            // columns, −1 becomes 3 and 5 becomes 1.
            const int wrapped = ((x % n) + n) % n;
            if (!unwrapped) {
                // Column in the upper 32 bits and row in the lower ones make a distinct key for
                // each tile of the level.
                const quint64 id = (quint64(wrapped) << 32) | quint64(y);
                if (seen.contains(id))
                    continue;
                seen.insert(id);
            }
            // Measured from the tile's middle in units of tiles. The square is enough for sorting,
            // so no root is taken.
            const double dx = x + 0.5 - center.x();
            const double dy = y + 0.5 - center.y();
            candidates.push_back({dx * dx + dy * dy, TileCoord{z, unwrapped ? x : wrapped, y}});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    tiles.reserve(qsizetype(candidates.size()));
    for (const Candidate &candidate : candidates)
        tiles.append(candidate.tile);
    return tiles;
}

// Gives each loader its current list, including an empty one when the layer is out of view. It has
// to run after a change of camera, size or layers, and it may report that nothing is pending any
// more.
void MapView::updateTiles()
{
    const qreal ratio = devicePixelRatioF();
    for (LayerState &state : m_states) {
        if (!state.tiles)
            continue;
        int z = 0;
        state.tiles->setWanted(visibleTiles(state.tiles->layer(), &z, false), ratio);
    }
    markSettledIfIdle();
}

void MapView::tileArrived(int loaderId, const TileCoord &tile)
{
    for (const LayerState &state : m_states) {
        if (state.loaderId != loaderId || !state.tiles)
            continue;
        // Just the level matters from this call; the list itself is dropped.
        int z = 0;
        visibleTiles(state.tiles->layer(), &z, true);
        if (z != tile.z) {
            // A tile of another level only matters as a stand-in: repaint everything.
            update();
            break;
        }
        const double scale = std::exp2(m_camera.zoom - z);
        QTransform transform = m_camera.worldToScreen();
        transform = QTransform::fromScale(scale, scale) * transform;
        const int n = 1 << z;
        // The tile may show in more than one copy of the world.
        const double worldX = m_camera.centerWorld().x() / scale;
        // The copy of the world under the camera's centre, which may be negative after a pan
        // westwards past the edge. Its neighbours on both sides are tried as well, and boxes
        // outside the widget are discarded.
        const int copy = int(std::floor(worldX / (n * tileSize)));
        for (int k = copy - 1; k <= copy + 1; ++k) {
            const QRectF world((tile.x + double(k) * n) * tileSize, tile.y * tileSize, tileSize, tileSize);
            // The extra pixel covers rounding when the tile lies on fractional or turned
            // coordinates.
            const QRect box = transform.mapRect(world).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(rect());
            if (!box.isEmpty())
                update(box);
        }
        break;
    }
    markSettledIfIdle();
}

// In a product of QTransforms the left factor acts first: points are scaled from zoom 0 to the
// camera's zoom and then placed on the screen. This is why projected paths survive camera moves
// unchanged.
QTransform MapView::worldZeroToScreen() const
{
    const double factor = std::exp2(m_camera.zoom);
    return QTransform::fromScale(factor, factor) * m_camera.worldToScreen();
}

// Returns a whole number of world widths, tileSize being the world's width at zoom 0. With the
// camera at longitude 179 and a marker at −179 the difference is 358 / 360 of a world, which
// rounds to one, so the marker is drawn 2 degrees to the right of the centre rather than 358 to
// the left.
double MapView::wrapShift(double worldZeroX) const
{
    // The copy of the world nearest the camera's centre.
    const double centerX = project(m_camera.center, 0).x();
    return std::round((centerX - worldZeroX) / tileSize) * tileSize;
}

std::optional<QPointF> MapView::markerScreenPoint(const Marker &marker) const
{
    if (!isValidPosition(marker.point))
        return std::nullopt;
    const QPointF world = project(marker.point, 0);
    return worldZeroToScreen().map(QPointF(world.x() + wrapShift(world.x()), world.y()));
}

QRectF MapView::markerScreenRect(const Marker &marker) const
{
    const std::optional<QPointF> point = markerScreenPoint(marker);
    // The null rectangle of a marker without a valid position drops out of changedArea as empty.
    if (!point)
        return {};
    return rotatedBox(*point, marker.size, screenTurn(marker, m_camera.rotation)).adjusted(-1, -1, 1, 1);
}

// Searches in the reverse of the painting order, so of overlapping markers the one on top is
// found. With tappableOnly, markers without an action are passed over and one beneath them can be
// hit.
std::optional<MarkerHit> MapView::markerAt(const QPointF &point, bool tappableOnly) const
{
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
        const auto *layer = std::get_if<MarkerLayer>(&m_layers[i]);
        if (!layer)
            continue;
        for (qsizetype j = layer->markers.size() - 1; j >= 0; --j) {
            const Marker &marker = layer->markers[j];
            if (tappableOnly && !marker.onTap)
                continue;
            const std::optional<QPointF> center = markerScreenPoint(marker);
            if (!center)
                continue;
            // The offset from the marker's centre is turned back by the marker's own turn and then
            // compared with the unturned box. For a marker turned by 90 degrees, a point 10 px
            // below its centre becomes one 10 px to its right.
            QTransform back;
            back.rotate(-screenTurn(marker, m_camera.rotation));
            const QPointF local = back.map(point - *center);
            if (std::abs(local.x()) <= marker.size.width() / 2 && std::abs(local.y()) <= marker.size.height() / 2)
                return MarkerHit{int(i), int(j), marker.key};
        }
    }
    return std::nullopt;
}

// ---- Painting -----------------------------------------------------------------------------------

void MapView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, m_background);
    // Layers are painted from the bottom up, which markerAt relies on when it looks for the
    // topmost marker.
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        const LayerState &state = m_states[size_t(i)];
        if (state.tiles)
            paintTiles(painter, state, area);
        else if (const auto *markers = std::get_if<MarkerLayer>(&m_layers[i]))
            paintMarkers(painter, *markers, area);
        else
            paintPaths(painter, state, area);
    }
    painter.end();
    // The first painting with a real size makes the view ready, which opens the controller's reads
    // and moves. The painter is ended and the flag set before the signal, so a slot may move the
    // camera at once.
    if (!m_ready && !m_camera.size.isEmpty()) {
        m_ready = true;
        if (m_controller)
            emit m_controller->ready();
    }
}

void MapView::paintTiles(QPainter &painter, const LayerState &state, const QRect &area)
{
    int z = 0;
    const QList<TileCoord> tiles = visibleTiles(state.tiles->layer(), &z, true);
    if (tiles.isEmpty())
        return;
    const double scale = std::exp2(m_camera.zoom - z);
    const QTransform transform = QTransform::fromScale(scale, scale) * m_camera.worldToScreen();
    const QRectF visibleArea = QRectF(area).adjusted(-1, -1, 1, 1);
    painter.save();
    // With smoothed edges the background would show through as thin lines between adjoining tiles.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // At a whole zoom level without rotation the tiles are not resized by the camera, so smoothing
    // is left off to keep them sharp.
    const bool exact = std::abs(scale - 1.0) < 1e-9 && std::abs(m_camera.rotation) < 1e-9;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.setTransform(transform);
    const int n = 1 << z;
    TileLoader &loader = *state.tiles;
    for (const TileCoord &tile : tiles) {
        const QRectF target(tile.x * tileSize, tile.y * tileSize, tileSize, tileSize);
        // Leaves out tiles that are in view but outside the area being repainted, for example when
        // a single new tile has arrived.
        if (!transform.mapRect(target).intersects(visibleArea))
            continue;
        const int wrappedX = ((tile.x % n) + n) % n;
        if (const QImage *image = m_tileCache.find(loader.cacheKey({z, wrappedX, tile.y}))) {
            painter.drawImage(target, *image);
            continue;
        }
        // Stand-ins while the tile loads: the nearest parent scaled up, then children scaled down.
        for (int d = 1; d <= parentLevels && z - d >= 0; ++d) {
            // Dropping d bits gives the ancestor's column and row, and the dropped bits say which
            // part of it covers this tile. Tile (13, 6) two levels up belongs to (3, 1), in column
            // 1 and row 2 of its 4 by 4 parts.
            const TileCoord parent{z - d, wrappedX >> d, tile.y >> d};
            if (const QImage *image = m_tileCache.find(loader.cacheKey(parent))) {
                const int parts = 1 << d;
                // Measured from the image itself, so tiles of higher resolution than tileSize are
                // cut correctly too.
                const double side = double(image->width()) / parts;
                const double sideY = double(image->height()) / parts;
                const QRectF source((wrappedX & (parts - 1)) * side, (tile.y & (parts - 1)) * sideY, side, sideY);
                painter.drawImage(target, *image, source);
                break;
            }
        }
        // Children are drawn over the parent, as some of the four may be missing and the parent
        // then shows in those quarters. Bit 0 of i is the column and bit 1 the row, so i = 2 is
        // the lower left quarter.
        if (z + 1 <= maxTileZoom) {
            for (int i = 0; i < 4; ++i) {
                const TileCoord child{z + 1, wrappedX * 2 + (i & 1), tile.y * 2 + (i >> 1)};
                if (const QImage *image = m_tileCache.find(loader.cacheKey(child))) {
                    const QRectF quarter(target.x() + (i & 1) * tileSize / 2, target.y() + (i >> 1) * tileSize / 2,
                                         tileSize / 2, tileSize / 2);
                    painter.drawImage(quarter, *image);
                }
            }
        }
    }
    painter.restore();
}

void MapView::paintPaths(QPainter &painter, const LayerState &state, const QRect &area)
{
    // The layer is found by the address of its state, so the argument has to be an element of
    // m_states and not a copy.
    const Layer *layer = nullptr;
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        if (&m_states[size_t(i)] == &state)
            layer = &m_layers[i];
    }
    if (!layer)
        return;
    const QTransform transform = worldZeroToScreen();
    const QRectF visibleArea = QRectF(area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Yields the path's screen points, or false when the padded box misses the painted area, which
    // spares mapping long paths that are out of sight.
    const auto screenPoints = [&](const LayerState::Path &path, double padding, QPolygonF *out) {
        if (path.world.isEmpty())
            return false;
        // The path is shifted as a whole, judged by the middle of its bounds; shifting point by
        // point could tear it across two copies of the world.
        const double shift = wrapShift(path.bounds.center().x());
        const QTransform shifted = QTransform::fromTranslate(shift, 0) * transform;
        const QRectF box = shifted.mapRect(path.bounds).adjusted(-padding, -padding, padding, padding);
        if (!box.intersects(visibleArea))
            return false;
        *out = shifted.map(path.world);
        return true;
    };
    QPolygonF points;
    if (const auto *lines = std::get_if<PolylineLayer>(layer)) {
        for (qsizetype j = 0; j < lines->polylines.size(); ++j) {
            const Polyline &line = lines->polylines[j];
            if (!screenPoints(state.paths[size_t(j)], line.strokeWidth + 2 * line.borderStrokeWidth, &points))
                continue;
            strokePath(painter, points, line.color, line.strokeWidth, line.borderColor, line.borderStrokeWidth,
                       line.pattern);
        }
    } else if (const auto *polygons = std::get_if<PolygonLayer>(layer)) {
        for (qsizetype j = 0; j < polygons->polygons.size(); ++j) {
            const Polygon &polygon = polygons->polygons[j];
            // Fewer than three valid points enclose no area, so neither fill nor outline is drawn.
            if (!screenPoints(state.paths[size_t(j)], polygon.borderStrokeWidth, &points) || points.size() < 3)
                continue;
            if (polygon.color.alpha() > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(polygon.color);
                painter.drawPolygon(points);
                painter.setBrush(Qt::NoBrush);
            }
            if (polygon.borderStrokeWidth > 0 && polygon.borderColor.alpha() > 0) {
                // The ring need not repeat its first point, but the stroke is an open line, so the
                // first point is added to draw the closing side.
                points.append(points.front());
                strokePath(painter, points, polygon.borderColor, polygon.borderStrokeWidth, {}, 0,
                           polygon.borderPattern);
            }
        }
    }
    painter.restore();
}

// Returns the marker's picture, painting it on first use. The caller must have checked that the
// marker has a paint function. The reference belongs to the cache and may go when another picture
// is inserted, so it has to be drawn before the next call.
const QPixmap &MapView::markerPixmap(const Marker &marker)
{
    const qreal ratio = devicePixelRatioF();
    // Size and pixel ratio are part of the key: a view moved to a screen with another ratio gets a
    // fresh picture instead of a scaled one.
    const QString key = marker.cacheKey + QLatin1Char('|') + QString::number(marker.size.width()) + QLatin1Char('x')
        + QString::number(marker.size.height()) + QLatin1Char('@') + QString::number(ratio);
    if (QPixmap *cached = m_markerPixmaps.object(key))
        return *cached;
    // The picture is held in device pixels: a 30 by 30 marker at ratio 2 takes 60 by 60. At least
    // one pixel each way keeps the pixmap valid for tiny sizes.
    auto *pixmap = new QPixmap((marker.size * ratio).toSize().expandedTo(QSize(1, 1)));
    pixmap->setDevicePixelRatio(ratio);
    pixmap->fill(Qt::transparent);
    {
        QPainter painter(pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setClipRect(QRectF(QPointF(0, 0), marker.size));
        marker.paint(painter, marker.size);
    }
    // The cost is the size in bytes at 4 bytes a pixel, so 60 by 60 counts 14400. The product is
    // formed in 64 bits and capped before it is narrowed to int.
    const int cost = int(std::min<qint64>(pixmap->width() * qint64(pixmap->height()) * 4, 64 * 1024 * 1024));
    if (!m_markerPixmaps.insert(key, pixmap, cost)) {
        // Larger than the whole cache (insert has deleted it): the caller paints the content itself.
        static const QPixmap none;
        return none;
    }
    return *m_markerPixmaps.object(key);
}

void MapView::paintMarkers(QPainter &painter, const MarkerLayer &layer, const QRect &area)
{
    const QTransform transform = worldZeroToScreen();
    const QRectF visibleArea = QRectF(area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Marker &marker : layer.markers) {
        if (!marker.paint || !isValidPosition(marker.point) || marker.size.isEmpty())
            continue;
        const QPointF world = project(marker.point, 0);
        const QPointF center = transform.map(QPointF(world.x() + wrapShift(world.x()), world.y()));
        // Half the diagonal reaches the corners at whatever angle the box is turned: a 30 by 40
        // marker needs 25 px, plus one for smoothed edges.
        const double reach = std::hypot(marker.size.width(), marker.size.height()) / 2 + 1;
        if (!visibleArea.intersects(QRectF(center.x() - reach, center.y() - reach, 2 * reach, 2 * reach)))
            continue;
        // The steps act on a point from the last to the first: the box is centred on the origin,
        // turned, and moved to its place. The content can thus be painted from (0, 0) to its size.
        QTransform place = QTransform::fromTranslate(center.x(), center.y());
        place.rotate(screenTurn(marker, m_camera.rotation));
        place.translate(-marker.size.width() / 2, -marker.size.height() / 2);
        painter.setTransform(place);
        if (!marker.cacheKey.isEmpty()) {
            const QPixmap &pixmap = markerPixmap(marker);
            if (!pixmap.isNull()) {
                painter.drawPixmap(QPointF(0, 0), pixmap);
                continue;
            }
        }
        // Clip, pen and brush set by one marker's paint function must not reach the next. The
        // cached picture needs no clip here, as it was clipped when it was made.
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), marker.size));
        marker.paint(painter, marker.size);
        painter.restore();
    }
    painter.restore();
}

// ---- Camera -------------------------------------------------------------------------------------

void MapView::setMinZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    m_minZoom = zoom;
    // Lifts the maximum when the new minimum exceeds it, so the pair stays ordered for std::clamp.
    // Passing the current camera through moveCamera then brings its zoom into range; if it already
    // was, no event follows.
    m_maxZoom = std::max(m_maxZoom, zoom);
    MapCamera next = m_camera;
    moveCamera(next, MapEventSource::mapController);
}

void MapView::setMaxZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    // Here the minimum wins: asking for a maximum of 5 when the minimum is 8 gives 8.
    m_maxZoom = std::max(zoom, m_minZoom);
    moveCamera(m_camera, MapEventSource::mapController);
}

void MapView::setInteractionFlags(InteractionFlags flags)
{
    m_flags = flags;
    // A pan would otherwise go on to the release, as moveTo looks at the drag flag when the pan
    // starts and not at each step. The pinch checks its flags in updatePinch.
    if (m_gesture == Gesture::panning && !allowed(InteractionFlag::drag))
        cancelGesture();
}

void MapView::setGesturesEnabled(bool enabled)
{
    if (m_gesturesEnabled == enabled)
        return;
    m_gesturesEnabled = enabled;
    if (!enabled)
        cancelGesture();
}

void MapView::setBackgroundColor(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    update();
}

bool MapView::setCamera(const MapCamera &camera, MapEventSource source)
{
    MapCamera next = camera;
    // The size follows from the widget; one in the caller's camera, perhaps read before a resize,
    // must not replace it.
    next.size = m_camera.size;
    return moveCamera(next, source);
}

// The way by which gestures, animations and the controller change the camera. An unusable camera
// is refused, the rest is brought into range, and a result equal to the present one returns false
// without repaint or event. The type names the single event to emit; the plain move type is split
// into move and rotate as needed.
bool MapView::moveCamera(MapCamera next, MapEventSource source, MapEventType type)
{
    if (!isValidPosition(next.center) || !std::isfinite(next.zoom) || !std::isfinite(next.rotation))
        return false;
    next.center.latitude = std::clamp(next.center.latitude, -maxLatitude, maxLatitude);
    next.center.longitude = normalizeLongitude(next.center.longitude);
    next.zoom = std::clamp(next.zoom, m_minZoom, m_maxZoom);
    // The sign survives: 725 becomes 5 and −370 becomes −10, so the rotation stays strictly
    // between −360 and 360.
    next.rotation = std::fmod(next.rotation, 360.0);
    if (next == m_camera)
        return false;
    const MapCamera old = m_camera;
    m_camera = next;
    // Tiles are requested and the repaint scheduled before the events go out, so a handler finds
    // the view already at its new camera.
    updateTiles();
    update();
    const bool moved = old.center != next.center || old.zoom != next.zoom;
    const bool turned = old.rotation != next.rotation;
    if (type != MapEventType::move) {
        emitEvent(type, source, old);
    } else {
        // A camera that both moved and turned emits two events, move first, and both carry the
        // same old camera.
        if (moved || !turned)
            emitEvent(MapEventType::move, source, old);
        if (turned)
            emitEvent(MapEventType::rotate, source, old);
    }
    return true;
}

void MapView::emitEvent(MapEventType type, MapEventSource source, const MapCamera &oldCamera,
                        const QPointF &screenPoint, const LatLng &position)
{
    emit mapEvent(MapEvent{.type = type,
                           .source = source,
                           .camera = m_camera,
                           .oldCamera = oldCamera,
                           .screenPoint = screenPoint,
                           .position = position});
}

MapCamera MapView::zoomedAbout(const MapCamera &from, const QPointF &screenPoint, double zoom) const
{
    // The zoom is limited before the centre is worked out. Otherwise a zoom past the limit would
    // still shift the map.
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    const QPointF half(from.size.width() / 2, from.size.height() / 2);
    // The world point under the pointer stays under it.
    const QPointF worldZero = (from.worldToScreen().inverted().map(screenPoint)) / std::exp2(from.zoom);
    QTransform unrotate;
    unrotate.rotate(-from.rotation);
    // The new centre lies as many screen pixels from the focus as the old one did. With the
    // pointer 100 px right of the middle, zooming in by one level moves the centre 50 old pixels,
    // which are 100 new ones, towards the pointer.
    const QPointF centerWorld = worldZero * std::exp2(zoom) - unrotate.map(screenPoint - half);
    MapCamera next = from;
    next.zoom = zoom;
    next.center = unproject(centerWorld, zoom);
    return next;
}

MapCamera MapView::pannedBy(const MapCamera &from, const QPointF &screenDelta) const
{
    QTransform unrotate;
    unrotate.rotate(-from.rotation);
    MapCamera next = from;
    // Dragging to the right brings the map along, so the centre goes left, hence the minus. The
    // screen distance is first turned back into the world's axes.
    next.center = unproject(from.centerWorld() - unrotate.map(screenDelta), from.zoom);
    return next;
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const MapCamera old = m_camera;
    m_camera.size = QSizeF(event->size());
    updateTiles();
    // Sizes set before the first painting are layout and raise no event; the old camera passed on
    // differs from the new one in its size alone.
    if (m_ready && old.size != m_camera.size)
        emitEvent(MapEventType::sizeChanged, MapEventSource::sizeChanged, old);
}

// ---- Gestures -----------------------------------------------------------------------------------

bool MapView::doubleTapPossible() const
{
    // While either gesture is possible, a single tap has to wait until doubleTapMs has passed
    // without a second press.
    return allowed(InteractionFlag::doubleTapZoom) || allowed(InteractionFlag::doubleTapDragZoom);
}

void MapView::press(const QPointF &pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool announce)
{
    // A press stops a running fling or zoom where it is, and its end events go out before the new
    // gesture begins.
    if (m_animation != Animation::none)
        finishAnimation();
    const qint64 now = Clock::instance().nowMs();
    m_button = button;
    m_modifiers = modifiers;
    m_pressPos = pos;
    m_lastPos = pos;
    m_moveStarted = false;
    m_samples.clear();
    m_samples.emplace_back(now, pos);
    // A second tap must come soon enough and close enough to the first. It is settled at the
    // press, because the gesture may still become a drag zoom as well as a double tap.
    m_secondTap = button == Qt::LeftButton && m_lastTap && now - m_lastTap->first <= doubleTapMs
        && QLineF(m_lastTap->second, pos).length() <= doubleTapDistance && doubleTapPossible();
    if (m_secondTap)
        m_tapTimer.cancel();
    else if (m_tapTimer.isActive()) {
        // A press elsewhere: the waiting tap was a single one after all.
        m_tapTimer.cancel();
        // The waiting position is copied and cleared before delivery. It is set whenever the timer
        // runs, as the two are started and dropped together.
        const QPointF waiting = m_lastTap->second;
        m_lastTap.reset();
        deliverTap(waiting);
    }
    m_lastTap.reset();
    m_gesture = Gesture::pressed;
    if (announce)
        emit pointerDown(pos, positionAt(pos));
    // The right button gets no timer, since its release counts as a long press, and neither does
    // the second press of a double tap.
    if (button == Qt::LeftButton && !m_secondTap) {
        m_longPressTimer.start(longPressMs, [this] {
            // The press may have turned into something else in the meantime.
            if (m_gesture != Gesture::pressed)
                return;
            m_gesture = Gesture::longPressed;
            deliverLongPress(m_pressPos);
        });
    }
}

void MapView::moveTo(const QPointF &pos)
{
    const qint64 now = Clock::instance().nowMs();
    emit pointerMoved(pos, positionAt(pos));
    if (m_gesture == Gesture::pressed) {
        const double slop = m_touchActive ? touchSlop : mouseSlop;
        // Returning without updating m_lastPos means that the first pan step covers the whole way
        // since the press, so the map point under the pointer is not left behind by the slop.
        if (QLineF(m_pressPos, pos).length() < slop)
            return;
        m_longPressTimer.cancel();
        const bool rotateDrag = m_button == Qt::RightButton
            || (m_button == Qt::LeftButton && m_modifiers.testFlag(Qt::ControlModifier));
        m_gestureStart = m_camera;
        // The kind of gesture is settled here once and kept until the release. A second tap takes
        // precedence; a drag whose gesture is not allowed is ignored to its end, and no move
        // events are emitted for it.
        if (m_secondTap && allowed(InteractionFlag::doubleTapDragZoom)) {
            m_gesture = Gesture::tapDragZoom;
            emitEvent(MapEventType::moveStart, MapEventSource::doubleTapHold, m_camera);
        } else if (rotateDrag && !m_touchActive && allowed(InteractionFlag::rotate)) {
            m_gesture = Gesture::rotating;
            const QPointF center(width() / 2.0, height() / 2.0);
            m_startAngle = degrees(std::atan2(m_pressPos.y() - center.y(), m_pressPos.x() - center.x()));
            emitEvent(MapEventType::moveStart, MapEventSource::rotateDrag, m_camera);
        } else if (m_button == Qt::LeftButton && !rotateDrag && allowed(InteractionFlag::drag)) {
            m_gesture = Gesture::panning;
            emitEvent(MapEventType::moveStart, MapEventSource::dragStart, m_camera);
        } else {
            m_gesture = Gesture::ignored;
            return;
        }
        m_moveStarted = true;
        m_secondTap = false;
    }
    switch (m_gesture) {
    case Gesture::panning:
        moveCamera(pannedBy(m_camera, pos - m_lastPos), MapEventSource::onDrag);
        m_samples.emplace_back(now, pos);
        // Keeps roughly the last 100 ms, and at least two samples, so the fling follows the speed
        // at the end of the drag and not its average.
        while (m_samples.size() > 2 && now - m_samples.front().first > 100)
            m_samples.erase(m_samples.begin());
        break;
    case Gesture::rotating: {
        const QPointF center(width() / 2.0, height() / 2.0);
        const double angle = degrees(std::atan2(pos.y() - center.y(), pos.x() - center.x()));
        MapCamera next = m_camera;
        // Worked out from the start of the gesture rather than added up step by step, so errors do
        // not accumulate. The angle's jump of 360 at the left side of the centre leaves the
        // picture as it is.
        next.rotation = m_gestureStart.rotation + (angle - m_startAngle);
        moveCamera(next, MapEventSource::rotateDrag);
        break;
    }
    case Gesture::tapDragZoom:
        // Dragging down zooms in and up zooms out, about the pressed point: 50 px down from zoom
        // 10 gives 10.5.
        moveCamera(zoomedAbout(m_camera, m_pressPos,
                               m_gestureStart.zoom + (pos.y() - m_pressPos.y()) / tapDragZoomPixelsPerLevel),
                   MapEventSource::doubleTapHold);
        break;
    default:
        break;
    }
    m_lastPos = pos;
}

void MapView::release(const QPointF &pos, bool announce)
{
    m_longPressTimer.cancel();
    if (announce)
        emit pointerUp(pos, positionAt(pos));
    // The view counts as idle before events and marker actions run, so what they call does not
    // meet a gesture that is already over.
    const Gesture gesture = m_gesture;
    m_gesture = Gesture::idle;
    switch (gesture) {
    case Gesture::pressed:
        if (m_button == Qt::RightButton) {
            deliverLongPress(pos);
        } else if (m_secondTap) {
            // Goes to the next whole level: 5.3 leads to 6 and 5 also to 6. The small addition
            // makes a zoom that is a rounding error below 6 count as 6, so it leads to 7.
            if (allowed(InteractionFlag::doubleTapZoom))
                startZoomAnimation(pos, std::floor(m_camera.zoom + 1e-9) + 1);
        } else if (!tapMarker(pos)) {
            // Reached when no tappable marker was hit; marker actions run at once and do not wait
            // for a second tap.
            if (doubleTapPossible()) {
                m_lastTap = std::make_pair(Clock::instance().nowMs(), pos);
                m_tapTimer.start(doubleTapMs, [this, pos] {
                    m_lastTap.reset();
                    deliverTap(pos);
                });
            } else {
                deliverTap(pos);
            }
        }
        break;
    case Gesture::panning: {
        QPointF velocity;
        const qint64 now = Clock::instance().nowMs();
        // The speed is the way from the oldest kept sample divided by its age: 60 px in 100 ms are
        // 600 px/s, enough for a fling. A pointer that rested for more than 50 ms before the
        // release gets no speed at all.
        if (m_samples.size() >= 2) {
            const auto &first = m_samples.front();
            const double seconds = std::max<qint64>(1, now - first.first) / 1000.0;
            if (now - m_samples.back().first <= 50)
                velocity = (pos - first.second) / seconds;
        }
        const double speed = std::hypot(velocity.x(), velocity.y());
        if (speed >= flingMinSpeed && allowed(InteractionFlag::flingAnimation))
            startFling(velocity);
        else
            endMove(MapEventSource::dragEnd);
        break;
    }
    default:
        if (const std::optional<MapEventSource> source = endSource(gesture))
            endMove(*source);
        break;
    }
    m_secondTap = false;
}

// Names the source for the moveEnd of gestures that move the camera. The others yield nothing, so
// their end is silent.
std::optional<MapEventSource> MapView::endSource(Gesture gesture)
{
    switch (gesture) {
    case Gesture::panning: return MapEventSource::dragEnd;
    case Gesture::rotating: return MapEventSource::rotateDrag;
    case Gesture::tapDragZoom: return MapEventSource::doubleTapHold;
    case Gesture::pinching: return MapEventSource::multiFingerEnd;
    default: return std::nullopt;
    }
}

void MapView::endMove(MapEventSource source)
{
    // Pairs each moveEnd with an announced moveStart: a second call, or one after a gesture that
    // moved nothing, does nothing.
    if (!m_moveStarted)
        return;
    m_moveStarted = false;
    emitEvent(MapEventType::moveEnd, source, m_camera);
}

// Ends what moves the camera now, animation included, with its end events. The pointer may still
// be down, so the gesture is not set to idle; the later release does that.
void MapView::cancelGesture()
{
    m_longPressTimer.cancel();
    if (m_animation != Animation::none)
        finishAnimation();
    if (const std::optional<MapEventSource> source = endSource(m_gesture))
        endMove(*source);
    // The press goes on, but moves no map until it is released; one that has not moved yet is
    // still a tap when it is released where it began (a marker pressed to drag it, then let go).
    if (m_gesture != Gesture::idle && m_gesture != Gesture::pressed)
        m_gesture = Gesture::ignored;
}

bool MapView::tapMarker(const QPointF &pos)
{
    const std::optional<MarkerHit> hit = markerAt(pos, true);
    if (!hit)
        return false;
    // The action may rebuild the layers: take a copy first.
    const std::function<void()> action =
        std::get<MarkerLayer>(m_layers[hit->layerIndex]).markers[hit->markerIndex].onTap;
    action();
    return true;
}

void MapView::deliverTap(const QPointF &pos)
{
    // The position is worked out before the signal, as a slot may move the camera. A slot may also
    // delete the view, in which case the guarded pointer is null and no member is touched again.
    const LatLng position = positionAt(pos);
    QPointer<MapView> alive(this);
    emit tapped(pos, position);
    if (alive)
        emitEvent(MapEventType::tap, MapEventSource::tap, m_camera, pos, position);
}

void MapView::deliverLongPress(const QPointF &pos)
{
    const LatLng position = positionAt(pos);
    QPointer<MapView> alive(this);
    emit longPressed(pos, position);
    if (alive)
        emitEvent(MapEventType::longPress, MapEventSource::longPress, m_camera, pos, position);
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    // Mouse events made from touches are left out, because handleTouch has already dealt with the
    // same finger.
    if (m_touchActive || event->deviceType() == QInputDevice::DeviceType::TouchScreen) {
        event->ignore();
        return;
    }
    // A second button pressed during a gesture is ignored; mouseReleaseEvent in turn waits for the
    // button that began it.
    if (m_gesture != Gesture::idle)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    press(event->position(), event->button(), event->modifiers(), true);
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double clicks are found by our own timing, the same as double taps.
    mousePressEvent(event);
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_touchActive || event->deviceType() == QInputDevice::DeviceType::TouchScreen)
        return;
    if (m_gesture == Gesture::idle) {
        if (event->buttons() == Qt::NoButton)
            emit pointerHover(event->position(), positionAt(event->position()));
        return;
    }
    moveTo(event->position());
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_touchActive || event->deviceType() == QInputDevice::DeviceType::TouchScreen)
        return;
    if (m_gesture == Gesture::idle || event->button() != m_button)
        return;
    release(event->position(), true);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!allowed(InteractionFlag::scrollWheelZoom))
        return;
    // Qt reports 120 units for a usual wheel notch. A finer device that sends 60 zooms by half a
    // step, 0.25 levels.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    // An animation left running would overwrite this zoom at its next frame.
    if (m_animation != Animation::none)
        finishAnimation();
    moveCamera(zoomedAbout(m_camera, event->position(), m_camera.zoom + notches * wheelZoomPerNotch),
               MapEventSource::scrollWheel, MapEventType::scrollWheelZoom);
}

bool MapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void MapView::handleTouch(QTouchEvent *event)
{
    event->accept();
    // The system has taken the touches away: a started move gets its end event, but no tap is
    // delivered, and the finger lists are emptied since no releases will follow.
    if (event->type() == QEvent::TouchCancel) {
        cancelGesture();
        m_gesture = Gesture::idle;
        m_touches.clear();
        m_touchOrder.clear();
        m_touchActive = false;
        return;
    }
    m_touchActive = true;
    // The number of fingers before and after the event decides what happens below: a new press, a
    // pinch, a pinch reduced to one finger, or a release.
    const int before = int(m_touches.size());
    QPointF releasedAt;
    bool released = false;
    for (const QEventPoint &point : event->points()) {
        const int id = point.id();
        switch (point.state()) {
        case QEventPoint::Pressed:
            m_touches.insert(id, point.position());
            // Remembers the order in which the fingers came down; the two that have been down
            // longest make the pinch.
            m_touchOrder.append(id);
            emit pointerDown(point.position(), positionAt(point.position()));
            break;
        case QEventPoint::Released:
            m_touches.remove(id);
            m_touchOrder.removeAll(id);
            releasedAt = point.position();
            released = true;
            emit pointerUp(point.position(), positionAt(point.position()));
            break;
        default:
            if (m_touches.contains(id))
                m_touches[id] = point.position();
            break;
        }
    }
    const int count = int(m_touches.size());
    // The first finger acts like a left button. Its pointerDown was emitted in the loop above, so
    // press is told not to announce it again.
    if (before == 0 && count >= 1)
        press(m_touches.value(m_touchOrder.value(0)), Qt::LeftButton, Qt::NoModifier, false);
    if (before == 0 && count == 1)
        return;
    if (count >= 2) {
        if (m_gesture != Gesture::pinching && m_gesture != Gesture::ignored)
            startPinch();
        else if (m_gesture == Gesture::pinching)
            updatePinch();
        return;
    }
    if (count == 1) {
        const QPointF pos = m_touches.value(m_touchOrder.value(0));
        if (before >= 2 && m_gesture == Gesture::pinching) {
            // One finger left: the other pans on from where it is.
            m_lastPos = pos;
            // Clearing the samples keeps the pinch's movement out of the fling speed. The pan
            // continues the move already announced, so no second moveStart is emitted, and its
            // moveEnd comes with the last release.
            m_samples.clear();
            m_gesture = allowed(InteractionFlag::drag) ? Gesture::panning : Gesture::ignored;
            if (m_gesture == Gesture::ignored)
                endMove(MapEventSource::multiFingerEnd);
            return;
        }
        moveTo(pos);
        return;
    }
    if (count == 0 && released) {
        // Both fingers were lifted in the same event: the pinch ends without a fling or a tap.
        if (before >= 2 && m_gesture == Gesture::pinching) {
            m_gesture = Gesture::idle;
            endMove(MapEventSource::multiFingerEnd);
        } else {
            release(releasedAt, false);
        }
        m_gesture = Gesture::idle;
        m_touchActive = false;
        m_touchOrder.clear();
    }
}

void MapView::startPinch()
{
    if (m_animation != Animation::none)
        finishAnimation();
    // Two fingers rule out a long press and a double tap, and a single tap still waiting is
    // dropped.
    m_longPressTimer.cancel();
    m_tapTimer.cancel();
    m_lastTap.reset();
    m_secondTap = false;
    if (!allowed(InteractionFlag::pinchMove) && !allowed(InteractionFlag::pinchZoom) && !allowed(InteractionFlag::rotate)) {
        // A pan that was under way has already emitted moveStart and needs its end before the
        // gesture is ignored.
        if (m_gesture == Gesture::panning)
            endMove(MapEventSource::dragEnd);
        m_gesture = Gesture::ignored;
        return;
    }
    const QPointF a = m_touches.value(m_touchOrder.value(0));
    const QPointF b = m_touches.value(m_touchOrder.value(1));
    m_pinchStartCentroid = (a + b) / 2;
    // The distance later divides, so fingers reported at the same point must not make it zero.
    m_pinchStartDistance = std::max(1.0, QLineF(a, b).length());
    m_pinchStartAngle = degrees(std::atan2(b.y() - a.y(), b.x() - a.x()));
    // Kept in zoom 0 pixels, so that updatePinch can scale it to whatever zoom the fingers ask
    // for.
    m_pinchFocusWorldZero = m_camera.worldToScreen().inverted().map(m_pinchStartCentroid) / std::exp2(m_camera.zoom);
    m_pinchRotating = false;
    m_gestureStart = m_camera;
    // When a finger was already panning, its moveStart serves for the pinch as well.
    if (!m_moveStarted) {
        m_moveStarted = true;
        emitEvent(MapEventType::moveStart, MapEventSource::multiFingerStart, m_camera);
    }
    m_gesture = Gesture::pinching;
}

void MapView::updatePinch()
{
    const QPointF a = m_touches.value(m_touchOrder.value(0));
    const QPointF b = m_touches.value(m_touchOrder.value(1));
    const QPointF centroid = (a + b) / 2;
    // Each step starts from the camera at the beginning of the pinch, so rounding does not add up
    // and fingers brought back to their start restore the view.
    MapCamera next = m_gestureStart;
    // Doubling the distance between the fingers adds one level, halving it takes one away: from
    // 100 px to 400 px is log2(4), two levels. The limits must apply before the centre is computed
    // below.
    if (allowed(InteractionFlag::pinchZoom))
        next.zoom = std::clamp(m_gestureStart.zoom + std::log2(std::max(1.0, QLineF(a, b).length()) / m_pinchStartDistance),
                               m_minZoom, m_maxZoom);
    if (allowed(InteractionFlag::rotate)) {
        double turn = degrees(std::atan2(b.y() - a.y(), b.x() - a.x())) - m_pinchStartAngle;
        // Folds the difference into −180 to 180: fingers passing from 179 to −179 degrees have
        // turned by 2, not by −358.
        turn = std::remainder(turn, 360.0);
        // Once passed, the threshold stays passed for the rest of the pinch, so turning back below
        // 8 degrees still follows the fingers.
        if (std::abs(turn) >= pinchRotationThreshold)
            m_pinchRotating = true;
        if (m_pinchRotating)
            next.rotation = m_gestureStart.rotation + turn;
    }
    // Without pinchMove the map zooms and turns about the place where the pinch began, even if the
    // fingers wander off.
    const QPointF anchor = allowed(InteractionFlag::pinchMove) ? centroid : m_pinchStartCentroid;
    // The map point first under the fingers' centre follows it.
    const QPointF half(next.size.width() / 2, next.size.height() / 2);
    QTransform unrotate;
    unrotate.rotate(-next.rotation);
    const QPointF centerWorld = m_pinchFocusWorldZero * std::exp2(next.zoom) - unrotate.map(anchor - half);
    next.center = unproject(centerWorld, next.zoom);
    moveCamera(next, MapEventSource::onMultiFinger);
}

// ---- Animations (driven by the process clock, one frame timer at a time) ------------------------

void MapView::startFling(const QPointF &velocity)
{
    const double speed = std::hypot(velocity.x(), velocity.y());
    m_animation = Animation::fling;
    m_animationFrom = m_camera;
    m_flingVelocity = velocity;
    m_animationStartMs = Clock::instance().nowMs();
    // The speed falls as exp(−t / constant), so it reaches the stop speed after constant ×
    // ln(speed / stop). At 800 px/s that is 0.325 × ln 40, about 1.2 s. The result is positive
    // because release requires a speed well above the stop speed.
    m_animationDurationMs = qint64(1000 * flingTimeConstant * std::log(speed / flingStopSpeed));
    emitEvent(MapEventType::flingStart, MapEventSource::flingAnimation, m_camera);
    m_frameTimer.start(frameMs, [this] { stepAnimation(); });
}

void MapView::startZoomAnimation(const QPointF &focus, double targetZoom)
{
    targetZoom = std::clamp(targetZoom, m_minZoom, m_maxZoom);
    // Already at the zoom limit: no animation and no events.
    if (targetZoom == m_camera.zoom)
        return;
    m_animation = Animation::zoom;
    m_animationFrom = m_camera;
    m_zoomFocus = focus;
    m_zoomTarget = targetZoom;
    m_animationStartMs = Clock::instance().nowMs();
    m_animationDurationMs = zoomAnimationMs;
    // Marks the move as announced; without it finishAnimation would emit no moveEnd.
    m_moveStarted = true;
    emitEvent(MapEventType::moveStart, MapEventSource::doubleTap, m_camera);
    emitEvent(MapEventType::doubleTapZoomStart, MapEventSource::doubleTap, m_camera);
    m_frameTimer.start(frameMs, [this] { stepAnimation(); });
}

void MapView::stepAnimation()
{
    // Progress depends on the time passed and not on the number of frames, so late frames make the
    // motion coarser but not longer.
    const qint64 elapsed = Clock::instance().nowMs() - m_animationStartMs;
    const double t = std::min(1.0, double(elapsed) / std::max<qint64>(1, m_animationDurationMs));
    if (m_animation == Animation::fling) {
        const double seconds = std::min(elapsed, m_animationDurationMs) / 1000.0;
        // The distance covered under the falling speed, measured from the start. A fling of 800
        // px/s tends towards 800 × 0.325 = 260 px and is stopped at about 253.
        const QPointF offset = m_flingVelocity * flingTimeConstant * (1 - std::exp(-seconds / flingTimeConstant));
        moveCamera(pannedBy(m_animationFrom, offset), MapEventSource::flingAnimation);
    } else if (m_animation == Animation::zoom) {
        // Fast at first and slow towards the end: half the time covers three quarters of the zoom.
        const double eased = 1 - (1 - t) * (1 - t);
        const double zoom = m_animationFrom.zoom + (m_zoomTarget - m_animationFrom.zoom) * eased;
        MapCamera from = m_animationFrom;
        // Takes the present rotation, so a turn made by the controller during the zoom is not
        // undone by the next frame.
        from.rotation = m_camera.rotation;
        moveCamera(zoomedAbout(from, m_zoomFocus, zoom), MapEventSource::doubleTapZoomAnimation);
    }
    // The timer is started anew for each frame, and the last frame ends the animation instead.
    if (t >= 1.0)
        finishAnimation();
    else
        m_frameTimer.start(frameMs, [this] { stepAnimation(); });
}

// Serves both the natural end and an interruption; the camera stays where the last frame put it.
// The animation is marked as over before the events go out, and its own end event comes before
// moveEnd.
void MapView::finishAnimation()
{
    m_frameTimer.cancel();
    const Animation animation = m_animation;
    m_animation = Animation::none;
    if (animation == Animation::fling) {
        emitEvent(MapEventType::flingEnd, MapEventSource::flingAnimation, m_camera);
        endMove(MapEventSource::flingAnimation);
    } else if (animation == Animation::zoom) {
        emitEvent(MapEventType::doubleTapZoomEnd, MapEventSource::doubleTapZoomAnimation, m_camera);
        endMove(MapEventSource::doubleTapZoomAnimation);
    }
}

} // namespace bw::map
