#pragma once

#include "mapview/map_layers.h"

class MapProvider;

// The map layer of the own trail that MapProvider records: one line through the current trail's
// points while the trail is shown and has at least two; nothing otherwise. Finished trails are not
// drawn. The map tab builds it again at every notification of the holder.
class LocationTrailLayer {
public:
    static constexpr double strokeWidth = 4;
    static constexpr double borderWidth = 2;

    static bw::map::PolylineLayer build(const MapProvider &mapProvider);
};
