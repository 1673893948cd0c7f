/*
 * Turns the provider's current trail into a fresh polyline layer, which stays empty when there is
 * nothing to draw.
 */
#include "widgets/map/location_trail_layer.h"

#include "providers/map_provider.h"

bw::map::PolylineLayer LocationTrailLayer::build(const MapProvider &mapProvider)
{
    bw::map::PolylineLayer layer;
    const std::optional<LocationTrail> &trail = mapProvider.currentTrail();
    // The optional is tested before its points are read; a single point makes no segment, so it
    // yields nothing.
    if (!mapProvider.isTrailVisible() || !trail || trail->points.size() <= 1)
        return layer;
    layer.polylines.append(bw::map::Polyline{.points = trail->latLngPoints(),
                                             .color = QColor(0x21, 0x96, 0xF3, 179),
                                             .strokeWidth = strokeWidth,
                                             .borderColor = QColor(255, 255, 255, 128),
                                             .borderStrokeWidth = borderWidth});
    return layer;
}
