#pragma once

#include "models/lat_lng.h"
#include "models/map_layer.h"

#include <QWidget>

#include <optional>

class TileCacheService;

// The offline-map management page over the given tile cache (the app-wide one that AppProvider
// holds). Pushed as a full page; it gives no result.
class MapManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit MapManagementScreen(TileCacheService &tileCacheService, std::optional<MapLayer> initialLayer = {},
                                 std::optional<LatLngBounds> initialBounds = {}, std::optional<int> initialZoom = {},
                                 QWidget *parent = nullptr);

    TileCacheService &tileCacheService;
    const std::optional<MapLayer> initialLayer;
    const std::optional<LatLngBounds> initialBounds;
    const std::optional<int> initialZoom;
};
