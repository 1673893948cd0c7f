#pragma once

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

// The kinds of base map. The map tab stores the position of the selected kind in this list
// ("map_last_layer_type"), so members are only ever appended.
enum class MapLayerType {
    openStreetMap = 0,
    openTopoMap = 1,
    esriWorldImagery = 2,
    googleHybrid = 3,
    googleRoadmap = 4,
    googleTerrain = 5,
    vectorMbtiles = 6,
};

// The stored index of a layer type, and back; an index outside the list gives nothing.
int mapLayerTypeIndex(MapLayerType type);
std::optional<MapLayerType> mapLayerTypeFromIndex(qint64 index);

// A base map: an online raster map or an offline vector map read from an MBTiles file.
struct MapLayer {
    MapLayerType type = MapLayerType::openStreetMap;
    QString name;                       // display name; an offline map's own name
    QString urlTemplate;                // raster tiles with "{z}", "{x}", "{y}"; empty offline
    QString attribution;
    double maxZoom = 0;
    bool isVector = false;
    std::optional<QString> mbtilesFile; // path of an offline map's file
    std::optional<QString> styleUrl;    // carried for the map tab, which fetches its style itself
    std::optional<QString> sourceName;  // the vector source the style refers to
    std::optional<bool> gzipTiles;      // empty counts as false

    // The six online layers in their fixed order: street map, topographic map, satellite imagery,
    // hybrid, road map, terrain. The records live for the whole process.
    static const QList<MapLayer> &onlineLayers();
    // The first online layer of that type, or the street map when none has it (vectorMbtiles).
    static const MapLayer &onlineLayer(MapLayerType type);

    // An offline vector layer over an MBTiles file; never fails.
    static MapLayer fromMbtilesFile(bool gzipTiles, const QString &file, const QString &name);

    QString getLocalizedName(const AppLocalizations &l10n) const;

    friend bool operator==(const MapLayer &, const MapLayer &) = default;
};
