#pragma once

#include "core/geo.h"

// The records name positions and boxes without the platform's namespace.
using LatLng = bw::LatLng;
using LatLngBounds = bw::LatLngBounds;
