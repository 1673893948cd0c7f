#pragma once

#include "core/clock.h"
#include "core/geo.h"
#include "mapview/map_camera.h"
#include "mapview/map_controller.h"
#include "mapview/map_event.h"
#include "mapview/map_layers.h"
#include "mapview/tile_image_cache.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QTouchEvent;

namespace bw::map {

class NetworkTileProvider;
class TileLoader;

// Taken when the view is made; the camera fields are where it starts.
struct MapOptions {
    LatLng initialCenter{46.0569, 14.5058};
    double initialZoom = 13;
    double initialRotation = 0;
    double minZoom = 0;
    double maxZoom = 19;
    QColor backgroundColor = QColor(0xE0, 0xE0, 0xE0);
    InteractionFlags interactionFlags = InteractionFlag::all;
    // Folder of the default network provider's disk cache; empty: "map_tiles" in the cache folder.
    QString tileCacheDirectory;
};

// A marker found under a point: where it sits in the layer stack.
struct MarkerHit {
    int layerIndex = -1;
    int markerIndex = -1;
    QString key;
};

// An interactive Web-Mercator map (see docs/map-view.md). Draws a stack of layers, bottom first:
// raster tiles through asynchronous TileProviders (parent tiles stand in, scaled, while a tile
// loads; failed tiles are retried later and never drawn broken), polylines, polygons and markers.
// The app rebuilds the stack with setLayers() whenever its data changes; the camera stays, tiles
// already loaded stay, and only the screen areas of changed items are repainted.
//
// Gestures (each behind an InteractionFlag; setGesturesEnabled(false) turns them all off):
//   mouse: left drag pans (a quick release flings), double click zooms in by one about the
//   pointer, double click then drag up/down zooms, wheel zooms about the cursor (one notch: half a
//   zoom level), right-button drag or Ctrl+left drag turns the map about the view's centre;
//   touch: one finger pans and flings, two fingers move, zoom and turn, double tap zooms in,
//   double tap then drag zooms.
// Input callbacks, which fire whatever the gestures are: tapped (deferred by the double-tap time
// while double-tap zoom is possible, so a double tap is not also two taps), longPressed (press and
// hold 500 ms, or a right click), pointerDown / pointerUp / pointerMoved (a press held down) and
// pointerHover (mouse moving with no button). A tap that hits a marker with onTap goes to that
// marker (topmost first) and not to tapped. Timings run on bw::Clock.
class MapView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 longPressMs = 500;
    static constexpr qint64 doubleTapMs = 300;

    // `controller` may be null (one is then made and owned by the view).
    explicit MapView(MapController *controller = nullptr, const MapOptions &options = {}, QWidget *parent = nullptr);
    ~MapView() override;

    MapController *controller() const { return m_controller; }

    void setLayers(QList<Layer> layers);
    const QList<Layer> &layers() const { return m_layers; }

    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    // The camera's zoom is clamped into the new range at once.
    void setMinZoom(double zoom);
    void setMaxZoom(double zoom);

    InteractionFlags interactionFlags() const { return m_flags; }
    void setInteractionFlags(InteractionFlags flags);
    bool gesturesEnabled() const { return m_gesturesEnabled; }
    // Off stops a gesture under way (its move ends) and ignores new ones until switched on again.
    void setGesturesEnabled(bool enabled);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

    // Laid out and drawn once: the controller's reads and moves work from now on.
    bool isReady() const { return m_ready; }
    // The camera as it is, also before the first drawing (then with the initial values).
    const MapCamera &camera() const { return m_camera; }
    // Changes the camera; the zoom is clamped, invalid centres refused. True when it changed.
    bool setCamera(const MapCamera &camera, MapEventSource source);

    // Topmost marker whose box holds `point` (screen pixels); only markers with onTap when
    // `tappableOnly`.
    std::optional<MarkerHit> markerAt(const QPointF &point, bool tappableOnly = false) const;

    // Tiles asked for and not yet answered, or waiting for their turn.
    int pendingTileCount() const;
    void setMaxParallelTileRequests(int count);
    int maxParallelTileRequests() const { return m_maxParallel; }
    TileImageCache &tileImageCache() { return m_tileCache; }
    // The provider for tile layers that bring none (made at first use).
    std::shared_ptr<NetworkTileProvider> defaultTileProvider();

signals:
    void mapEvent(const bw::map::MapEvent &event);
    void tapped(const QPointF &screenPoint, const bw::LatLng &position);
    void longPressed(const QPointF &screenPoint, const bw::LatLng &position);
    void pointerDown(const QPointF &screenPoint, const bw::LatLng &position);
    void pointerUp(const QPointF &screenPoint, const bw::LatLng &position);
    void pointerMoved(const QPointF &screenPoint, const bw::LatLng &position);
    void pointerHover(const QPointF &screenPoint, const bw::LatLng &position);
    // No tile is pending any more (all in view are drawn, missing or waiting for a retry).
    void tilesSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

public:
    struct LayerState; // what the view keeps beside each layer (map_view.cpp)

private:
    friend class MapController;
    enum class Gesture { idle, pressed, panning, rotating, tapDragZoom, pinching, ignored, longPressed };
    enum class Animation { none, fling, zoom };

    // Layers
    void updateTiles();
    void tileArrived(int loaderId, const TileCoord &tile);
    QList<TileCoord> visibleTiles(const TileLayer &layer, int *tileZoom, bool unwrapped) const;
    void paintTiles(QPainter &painter, const LayerState &state, const QRect &area);
    void paintPaths(QPainter &painter, const LayerState &state, const QRect &area);
    void paintMarkers(QPainter &painter, const MarkerLayer &layer, const QRect &area);
    const QPixmap &markerPixmap(const Marker &marker);
    QTransform worldZeroToScreen() const;
    double wrapShift(double worldZeroX) const;
    std::optional<QPointF> markerScreenPoint(const Marker &marker) const;
    QRectF markerScreenRect(const Marker &marker) const;
    QRegion changedArea(const QList<Layer> &before, const std::vector<LayerState> &beforeStates) const;
    void markSettledIfIdle();

    // Camera
    bool moveCamera(MapCamera next, MapEventSource source, MapEventType type = MapEventType::move);
    MapCamera zoomedAbout(const MapCamera &from, const QPointF &screenPoint, double zoom) const;
    MapCamera pannedBy(const MapCamera &from, const QPointF &screenDelta) const;
    void emitEvent(MapEventType type, MapEventSource source, const MapCamera &oldCamera,
                   const QPointF &screenPoint = {}, const LatLng &position = {});
    bool allowed(InteractionFlag flag) const { return m_gesturesEnabled && m_flags.testFlag(flag); }
    bool doubleTapPossible() const;

    // Gestures
    void press(const QPointF &pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool announce);
    void moveTo(const QPointF &pos);
    void release(const QPointF &pos, bool announce);
    void cancelGesture();
    void endMove(MapEventSource source);
    static std::optional<MapEventSource> endSource(Gesture gesture);
    void deliverTap(const QPointF &pos);
    void deliverLongPress(const QPointF &pos);
    bool tapMarker(const QPointF &pos);
    void handleTouch(QTouchEvent *event);
    void startPinch();
    void updatePinch();
    void startFling(const QPointF &velocity);
    void startZoomAnimation(const QPointF &focus, double targetZoom);
    void stepAnimation();
    void finishAnimation();
    LatLng positionAt(const QPointF &pos) const { return m_camera.screenToMap(pos); }

    QPointer<MapController> m_controller;
    bool m_ownsController = false;
    MapCamera m_camera;
    double m_minZoom;
    double m_maxZoom;
    QColor m_background;
    InteractionFlags m_flags;
    bool m_gesturesEnabled = true;
    bool m_ready = false;
    QString m_tileCacheDirectory;

    QList<Layer> m_layers;
    std::vector<LayerState> m_states;
    TileImageCache m_tileCache;
    std::shared_ptr<NetworkTileProvider> m_defaultProvider;
    QCache<QString, QPixmap> m_markerPixmaps;
    int m_maxParallel = 6;
    int m_nextLoaderId = 1;
    bool m_settled = true;

    // Gesture state
    Gesture m_gesture = Gesture::idle;
    Qt::MouseButton m_button = Qt::NoButton;
    Qt::KeyboardModifiers m_modifiers;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_secondTap = false;
    bool m_moveStarted = false;
    MapCamera m_gestureStart;
    double m_startAngle = 0;
    std::vector<std::pair<qint64, QPointF>> m_samples;
    OneShotTimer m_longPressTimer;
    OneShotTimer m_tapTimer;
    std::optional<std::pair<qint64, QPointF>> m_lastTap;
    QHash<int, QPointF> m_touches;
    QList<int> m_touchOrder;
    bool m_touchActive = false;
    // Pinch
    QPointF m_pinchStartCentroid;
    double m_pinchStartDistance = 1;
    double m_pinchStartAngle = 0;
    QPointF m_pinchFocusWorldZero;
    bool m_pinchRotating = false;
    // Animation
    Animation m_animation = Animation::none;
    qint64 m_animationStartMs = 0;
    qint64 m_animationDurationMs = 0;
    MapCamera m_animationFrom;
    QPointF m_flingVelocity;
    QPointF m_zoomFocus;
    double m_zoomTarget = 0;
    OneShotTimer m_frameTimer;
};

} // namespace bw::map
