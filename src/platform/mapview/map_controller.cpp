/*
 * Passes camera reads and moves on to the view it is linked to and refuses them until that view
 * has been drawn. A move copies the view's current camera, changes the fields in question and
 * hands the copy to setCamera, which does the checking and emits the events.
 */
#include "mapview/map_controller.h"

#include "mapview/map_view.h"

namespace bw::map {

MapNotReadyError::MapNotReadyError()
    : std::logic_error("The map has not been drawn yet: its camera cannot be used")
{
}

MapController::MapController(QObject *parent) : QObject(parent) {}

MapController::~MapController()
{
    // A view that has since been given another controller keeps it.
    if (m_view && m_view->m_controller == this)
        m_view->m_controller = nullptr;
}

bool MapController::isReady() const { return m_view && m_view->isReady(); }

MapView &MapController::requireView() const
{
    if (!isReady())
        throw MapNotReadyError();
    return *m_view;
}

MapCamera MapController::camera() const { return requireView().camera(); }

bool MapController::move(const LatLng &center, double zoom)
{
    MapView &view = requireView();
    MapCamera next = view.camera();
    next.center = center;
    next.zoom = zoom;
    return view.setCamera(next, MapEventSource::mapController);
}

bool MapController::rotate(double degrees)
{
    MapView &view = requireView();
    MapCamera next = view.camera();
    next.rotation = degrees;
    return view.setCamera(next, MapEventSource::mapController);
}

bool MapController::moveAndRotate(const LatLng &center, double zoom, double degrees)
{
    MapView &view = requireView();
    MapCamera next = view.camera();
    next.center = center;
    next.zoom = zoom;
    next.rotation = degrees;
    return view.setCamera(next, MapEventSource::mapController);
}

bool MapController::fitBounds(const LatLngBounds &bounds, const QMarginsF &padding, std::optional<double> maxZoom)
{
    MapView &view = requireView();
    // The caller's limit can lower the view's maximum but not raise it. It is then lifted to the
    // view's minimum, because std::clamp needs ordered limits: a limit of 5 in a view of 8 to 18
    // becomes 8.
    const double highest = maxZoom ? std::min(*maxZoom, view.maxZoom()) : view.maxZoom();
    const std::optional<MapCamera> fitted =
        bw::map::fitBounds(view.camera(), bounds, padding, view.minZoom(), std::max(highest, view.minZoom()));
    return fitted && view.setCamera(*fitted, MapEventSource::fitCamera);
}

} // namespace bw::map
