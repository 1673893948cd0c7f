/*
 * Builds the records that describe base maps and converts between a map kind and its stored
 * number. The online layers live in one constant table that lookups hand out by reference, while
 * an offline layer is assembled by value for each file. Display names come from the localization
 * by kind, with the record's own name as the fallback.
 */
#include "models/map_layer.h"

#include "l10n/app_localizations.h"

int mapLayerTypeIndex(MapLayerType type) { return static_cast<int>(type); }

// The range is checked on the 64-bit value before the cast, so -1, 7 or a huge number gives
// nothing instead of an invalid enumerator. This relies on the kinds being numbered without gaps
// and on vectorMbtiles being the last; a kind appended after it needs a new upper bound here.
std::optional<MapLayerType> mapLayerTypeFromIndex(qint64 index)
{
    if (index < mapLayerTypeIndex(MapLayerType::openStreetMap) || index > mapLayerTypeIndex(MapLayerType::vectorMbtiles))
        return std::nullopt;
    return static_cast<MapLayerType>(index);
}

namespace {

// Fields not named here keep their defaults, so an online layer is not a vector layer and has no
// file, style or source.
MapLayer online(MapLayerType type, const char16_t *name, const char16_t *urlTemplate, const char16_t *attribution,
                double maxZoom)
{
    return MapLayer{.type = type,
                    .name = QString::fromUtf16(name),
                    .urlTemplate = QString::fromUtf16(urlTemplate),
                    .attribution = QString::fromUtf16(attribution),
                    .maxZoom = maxZoom};
}

// One public vector style service; the MBTiles files carry the OpenMapTiles schema it draws.
constexpr char16_t vectorStyleUrl[] = u"https://tiles.openfreemap.org/styles/bright";

} // namespace

const QList<MapLayer> &MapLayer::onlineLayers()
{
    // Built once, on the first call, and constant afterwards, so references to its elements stay
    // valid for callers that keep them.
    static const QList<MapLayer> layers{
        online(MapLayerType::openStreetMap, u"OpenStreetMap", u"https://tile.openstreetmap.org/{z}/{x}/{y}.png",
               u"© OpenStreetMap contributors", 19.0),
        // 17.49 rather than 17.5: a zoom of 17.5 rounds up to tiles of zoom 18, which this server lacks.
        online(MapLayerType::openTopoMap, u"OpenTopoMap", u"https://tile.opentopomap.org/{z}/{x}/{y}.png",
               u"© OpenTopoMap (CC-BY-SA)", 17.49),
        // This server addresses tiles row before column.
        online(MapLayerType::esriWorldImagery, u"ESRI Satellite",
               u"https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}",
               u"© Esri", 19.0),
        online(MapLayerType::googleHybrid, u"Google Hybrid", u"https://mt1.google.com/vt/lyrs=y&hl=en&x={x}&y={y}&z={z}",
               u"© Google", 20.0),
        online(MapLayerType::googleRoadmap, u"Google Roadmap",
               u"https://mt1.google.com/vt/lyrs=m&hl=en&x={x}&y={y}&z={z}", u"© Google", 20.0),
        online(MapLayerType::googleTerrain, u"Google Terrain",
               u"https://mt1.google.com/vt/lyrs=p&hl=en&x={x}&y={y}&z={z}", u"© Google", 20.0),
    };
    return layers;
}

const MapLayer &MapLayer::onlineLayer(MapLayerType type)
{
    const QList<MapLayer> &layers = onlineLayers();
    for (const MapLayer &layer : layers) {
        if (layer.type == type)
            return layer;
    }
    // Reached for vectorMbtiles, which has no row in the table. The street map must therefore stay
    // the first row.
    return layers.front();
}

// The file is not opened here: path, name and gzip flag are taken as given.
MapLayer MapLayer::fromMbtilesFile(bool gzipTiles, const QString &file, const QString &name)
{
    return MapLayer{.type = MapLayerType::vectorMbtiles,
                    .name = name,
                    .urlTemplate = QString(),
                    .attribution = QStringLiteral("MBTiles"),
                    .maxZoom = 20.0,
                    .isVector = true,
                    .mbtilesFile = file,
                    .styleUrl = QString::fromUtf16(vectorStyleUrl),
                    .sourceName = QStringLiteral("openmaptiles"),
                    .gzipTiles = gzipTiles};
}

QString MapLayer::getLocalizedName(const AppLocalizations &l10n) const
{
    switch (type) {
    case MapLayerType::openStreetMap:
        return l10n.openStreetMap();
    case MapLayerType::openTopoMap:
        return l10n.openTopoMap();
    case MapLayerType::esriWorldImagery:
        return l10n.esriSatellite();
    case MapLayerType::googleHybrid:
        return l10n.googleHybrid();
    case MapLayerType::googleRoadmap:
        return l10n.googleRoadmap();
    case MapLayerType::googleTerrain:
        return l10n.googleTerrain();
    case MapLayerType::vectorMbtiles:
        break;
    }
    // An offline map has no translated name and shows the one it was built with.
    return name;
}
