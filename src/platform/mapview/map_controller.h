#pragma once

#include "core/geo.h"
#include "mapview/map_camera.h"
#include "mapview/map_event.h"

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>
#include <stdexcept>

namespace bw::map {

class MapView;

// Thrown by every MapController read and move before its view has been laid out and drawn once
// (or after the view has gone).
class MapNotReadyError : public std::logic_error {
public:
    MapNotReadyError();
};

// Moves, turns and reads the camera of the one MapView it is handed to (MapView's constructor or
// MapView::setController). It may be made before the view and outlive it. Moves clamp the zoom to
// the view's limits, skip invalid positions (returning false) and emit a map event with the source
// mapController (fitBounds: fitCamera); they never start an animation.
class MapController : public QObject {
    Q_OBJECT
public:
    explicit MapController(QObject *parent = nullptr);
    ~MapController() override;

    MapView *view() const { return m_view; }
    // The view has been laid out and drawn: reads and moves work.
    bool isReady() const;

    // All of these throw MapNotReadyError while !isReady().
    MapCamera camera() const;
    LatLng center() const { return camera().center; }
    double zoom() const { return camera().zoom; }
    double rotation() const { return camera().rotation; }
    LatLngBounds visibleBounds() const { return camera().visibleBounds(); }
    LatLng screenToMap(const QPointF &point) const { return camera().screenToMap(point); }
    QPointF mapToScreen(const LatLng &position) const { return camera().mapToScreen(position); }

    // True when the camera changed.
    bool move(const LatLng &center, double zoom);
    bool rotate(double degrees);
    bool moveAndRotate(const LatLng &center, double zoom, double degrees);
    // Shows `bounds` as large as fits inside the view less `padding`, at most at `maxZoom` (and the
    // view's own maximum); the rotation stays.
    bool fitBounds(const LatLngBounds &bounds, const QMarginsF &padding = {}, std::optional<double> maxZoom = {});

signals:
    // Every event of the view: camera changes with their source, ends of moves, wheel zooms, taps.
    void mapEvent(const bw::map::MapEvent &event);
    // The view has been drawn for the first time.
    void ready();

private:
    friend class MapView;
    MapView &requireView() const;

    QPointer<MapView> m_view;
};

} // namespace bw::map
