/*
 * Converts between geographic positions, world pixels at the camera's zoom and view pixels, and
 * computes the camera that frames a given box. The conversions rest on one transform:
 * worldToScreen is used forwards to place a position and inverted to find what lies under a screen
 * point or corner. Nothing is cached, so a changed field takes effect at the next call.
 */
#include "mapview/map_camera.h"

#include "mapview/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace bw::map {

QPointF MapCamera::centerWorld() const { return project(center, zoom); }

QTransform MapCamera::worldToScreen() const
{
    // QTransform puts each new step before the earlier ones, so a point is first taken relative to
    // the centre, then turned, then moved to the middle of the view. The camera's centre thus
    // lands on (width / 2, height / 2) at any rotation.
    const QPointF world = centerWorld();
    QTransform transform;
    transform.translate(size.width() / 2, size.height() / 2);
    transform.rotate(rotation);
    transform.translate(-world.x(), -world.y());
    return transform;
}

QPointF MapCamera::mapToScreen(const LatLng &position) const
{
    return worldToScreen().map(project(position, zoom));
}

LatLng MapCamera::screenToMap(const QPointF &point) const
{
    const QPointF world = worldToScreen().inverted().map(point);
    LatLng position = unproject(world, zoom);
    position.longitude = normalizeLongitude(position.longitude);
    return position;
}

QPolygonF MapCamera::visibleWorldPolygon() const
{
    const QTransform back = worldToScreen().inverted();
    const double w = size.width();
    const double h = size.height();
    return QPolygonF({back.map(QPointF(0, 0)), back.map(QPointF(w, 0)), back.map(QPointF(w, h)), back.map(QPointF(0, h))});
}

LatLngBounds MapCamera::visibleBounds() const
{
    const QRectF box = visibleWorldPolygon().boundingRect();
    const LatLng northWest = unproject(box.topLeft(), zoom);
    const LatLng southEast = unproject(box.bottomRight(), zoom);
    // A view reaching past the antimeridian is cut there: a box from −200 to −100 comes out as
    // −180 to −100.
    return {{southEast.latitude, std::max(-180.0, northWest.longitude)},
            {northWest.latitude, std::min(180.0, southEast.longitude)}};
}

std::optional<MapCamera> fitBounds(const MapCamera &camera, const LatLngBounds &bounds, const QMarginsF &padding,
                                   double minZoom, double maxZoom)
{
    if (!isValidPosition(bounds.southWest) || !isValidPosition(bounds.northEast))
        return std::nullopt;
    const double availableWidth = camera.size.width() - padding.left() - padding.right();
    const double availableHeight = camera.size.height() - padding.top() - padding.bottom();
    // Written as negations so that a NaN size or padding is refused too.
    if (!(availableWidth > 0) || !(availableHeight > 0))
        return std::nullopt;

    // At zoom 0 the fitting scale is simply 2^zoom: a box 64 px wide in 512 px gives scale 8,
    // hence zoom 3. A box without extent has no such scale and takes maxZoom.
    const QPointF a = project(bounds.southWest, 0);
    const QPointF b = project(bounds.northEast, 0);
    const QRectF box = QRectF(a, b).normalized();
    // The box as the rotated camera sees it: its screen-aligned extent grows with the rotation.
    const double angle = camera.rotation * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(angle));
    const double s = std::abs(std::sin(angle));
    const double width = box.width() * c + box.height() * s;
    const double height = box.width() * s + box.height() * c;
    double zoom = maxZoom;
    if (width > 0 || height > 0) {
        const double scale = std::min(width > 0 ? availableWidth / width : std::numeric_limits<double>::infinity(),
                                      height > 0 ? availableHeight / height : std::numeric_limits<double>::infinity());
        zoom = std::log2(scale);
    }
    zoom = std::clamp(zoom, minZoom, maxZoom);

    // The box's centre lands in the middle of the padded area, not of the whole view.
    const double factor = std::exp2(zoom);
    const QPointF boxCenter = box.center() * factor;
    // With 100 px of padding on the left and none on the right the box must sit 50 px right of the
    // view's middle, so the camera's centre goes 50 screen pixels left of the box.
    const QPointF paddingShift((padding.left() - padding.right()) / 2, (padding.top() - padding.bottom()) / 2);
    QTransform unrotate;
    unrotate.rotate(-camera.rotation);
    const QPointF centerWorld = boxCenter - unrotate.map(paddingShift);
    MapCamera fitted = camera;
    fitted.zoom = zoom;
    fitted.center = unproject(centerWorld, zoom);
    fitted.center.longitude = normalizeLongitude(fitted.center.longitude);
    return fitted;
}

} // namespace bw::map
