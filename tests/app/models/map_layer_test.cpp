/*
 * Pins down the map layer records and the functions that turn a layer type into its index and
 * back. The tests go from the fixed online list to lookup by type, then to the offline layer built
 * for a file, and last to the names shown under each language. Online records are compared by
 * value and, in one test, by address, so the list must be one long-lived object and not a fresh
 * copy per call.
 */
#include "models/map_layer.h"

#include "l10n/app_localizations.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {
const char *const allLanguages[] = {"en", "sl", "hr", "de", "es", "fr", "it"};
std::unique_ptr<AppLocalizations> catalogue(const char *code) { return lookupAppLocalizations(QString::fromLatin1(code)); }
} // namespace

TEST(MapLayer, SixOnlineLayersInTheirFixedOrder)
{
    struct Case {
        MapLayerType type;
        const char16_t *name;
        // Kept whole so that the order of the placeholders is tested too: the ESRI path puts {y}
        // before {x}, the other templates put {x} first.
        const char16_t *pathAndQuery; // the template after scheme and host
        const char16_t *attribution;
        double maxZoom;
    };
    const Case cases[] = {
        {MapLayerType::openStreetMap, u"OpenStreetMap", u"/{z}/{x}/{y}.png", u"© OpenStreetMap contributors", 19.0},
        {MapLayerType::openTopoMap, u"OpenTopoMap", u"/{z}/{x}/{y}.png", u"© OpenTopoMap (CC-BY-SA)", 17.49},
        {MapLayerType::esriWorldImagery, u"ESRI Satellite",
         u"/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}", u"© Esri", 19.0},
        {MapLayerType::googleHybrid, u"Google Hybrid", u"/vt/lyrs=y&hl=en&x={x}&y={y}&z={z}", u"© Google", 20.0},
        {MapLayerType::googleRoadmap, u"Google Roadmap", u"/vt/lyrs=m&hl=en&x={x}&y={y}&z={z}", u"© Google", 20.0},
        {MapLayerType::googleTerrain, u"Google Terrain", u"/vt/lyrs=p&hl=en&x={x}&y={y}&z={z}", u"© Google", 20.0},
    };
    const QList<MapLayer> &layers = MapLayer::onlineLayers();
    // An assert, not an expectation, since the loop indexes cases by the size of the list and a
    // longer list would read past the end of the array.
    ASSERT_EQ(layers.size(), std::size(cases));
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const MapLayer &layer = layers[i];
        const Case &c = cases[i];
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(layer.type, c.type) << i;
        EXPECT_EQ(layer.name, name);
        EXPECT_EQ(layer.attribution, QString::fromUtf16(c.attribution)) << i;
        EXPECT_EQ(layer.maxZoom, c.maxZoom) << i;
        const QString pathAndQuery = QString::fromUtf16(c.pathAndQuery);
        EXPECT_TRUE(layer.urlTemplate.endsWith(pathAndQuery)) << layer.urlTemplate.toStdString();
        // What is left after cutting off the tail must be scheme and host alone. The empty path
        // shows that no extra segment sits between the host and the tail, and QUrl never has to
        // parse the braces.
        const QUrl host(layer.urlTemplate.chopped(pathAndQuery.size()));
        EXPECT_EQ(host.scheme(), QStringLiteral("https")) << i;
        EXPECT_FALSE(host.host().isEmpty()) << i;
        EXPECT_EQ(host.path(), QString()) << i;
        EXPECT_FALSE(layer.isVector);
        EXPECT_EQ(layer.mbtilesFile, std::nullopt);
        EXPECT_EQ(layer.styleUrl, std::nullopt);
        EXPECT_EQ(layer.sourceName, std::nullopt);
        EXPECT_EQ(layer.gzipTiles, std::nullopt);
    }
}

TEST(MapLayer, TypeIndexIsTheStoredValue)
{
    // Each position here is the number the type is held to. Reordering the enum, or inserting a
    // member before the end, would give stored numbers another meaning.
    const MapLayerType inOrder[] = {MapLayerType::openStreetMap,  MapLayerType::openTopoMap,   MapLayerType::esriWorldImagery,
                                    MapLayerType::googleHybrid,   MapLayerType::googleRoadmap, MapLayerType::googleTerrain,
                                    MapLayerType::vectorMbtiles};
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(mapLayerTypeIndex(inOrder[index]), index);
        EXPECT_EQ(mapLayerTypeFromIndex(index), inOrder[index]);
    }
    EXPECT_EQ(mapLayerTypeIndex(MapLayerType::esriWorldImagery), 2);
    EXPECT_EQ(mapLayerTypeFromIndex(-1), std::nullopt);
    EXPECT_EQ(mapLayerTypeFromIndex(7), std::nullopt);
    // 2^40 has only zeros in its low 32 bits: narrowed to int before the range check, it would
    // become 0 and come back as openStreetMap.
    EXPECT_EQ(mapLayerTypeFromIndex(qint64(1) << 40), std::nullopt);
}

TEST(MapLayer, OnlineLayerByTypeFallsBackToTheStreetMap)
{
    const MapLayer &terrain = MapLayer::onlineLayer(MapLayerType::googleTerrain);
    EXPECT_EQ(terrain.name, QStringLiteral("Google Terrain"));
    EXPECT_EQ(terrain.maxZoom, 20.0);
    // The very record of the fixed list, so a layer selector can tell the current row by identity.
    EXPECT_EQ(&MapLayer::onlineLayer(MapLayerType::esriWorldImagery), &MapLayer::onlineLayers()[2]);
    // vectorMbtiles has no record in the online list, so the lookup gives the first record, again
    // by reference.
    EXPECT_EQ(&MapLayer::onlineLayer(MapLayerType::vectorMbtiles), &MapLayer::onlineLayers().front());
}

TEST(MapLayer, OfflineLayerFromAnMbtilesFile)
{
    const MapLayer layer = MapLayer::fromMbtilesFile(true, QStringLiteral("/home/sar/Documents/offline_maps/alps.mbtiles"),
                                                     QStringLiteral("Alps"));
    EXPECT_EQ(layer.type, MapLayerType::vectorMbtiles);
    EXPECT_EQ(layer.name, QStringLiteral("Alps"));
    EXPECT_EQ(layer.urlTemplate, QString());
    EXPECT_EQ(layer.attribution, QStringLiteral("MBTiles"));
    EXPECT_EQ(layer.maxZoom, 20.0);
    EXPECT_TRUE(layer.isVector);
    EXPECT_EQ(layer.mbtilesFile, QStringLiteral("/home/sar/Documents/offline_maps/alps.mbtiles"));
    // The value is dereferenced next, so the test has to stop here when it is absent.
    ASSERT_TRUE(layer.styleUrl.has_value());
    const QUrl style(*layer.styleUrl);
    EXPECT_EQ(style.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(style.host().isEmpty());
    EXPECT_EQ(style.path(), QStringLiteral("/styles/bright"));
    EXPECT_EQ(layer.sourceName, QStringLiteral("openmaptiles"));
    EXPECT_EQ(layer.gzipTiles, true);
    // The first argument comes back as gzipTiles, and an empty path does not keep the layer from
    // being built.
    EXPECT_EQ(MapLayer::fromMbtilesFile(false, QString(), QStringLiteral("Alps")).gzipTiles, false);
}

TEST(MapLayer, LocalizedNames)
{
    const MapLayer alps = MapLayer::fromMbtilesFile(true, QStringLiteral("alps.mbtiles"), QStringLiteral("Alps"));
    const MapLayer &street = MapLayer::onlineLayer(MapLayerType::openStreetMap);
    const MapLayer &topo = MapLayer::onlineLayer(MapLayerType::openTopoMap);
    // These three names must read the same under each catalogue; the other online names are
    // checked in English only, further down.
    for (const char *code : allLanguages) {
        const auto l10n = catalogue(code);
        EXPECT_EQ(alps.getLocalizedName(*l10n), QStringLiteral("Alps")) << code;
        EXPECT_EQ(street.getLocalizedName(*l10n), QStringLiteral("OpenStreetMap")) << code;
        EXPECT_EQ(topo.getLocalizedName(*l10n), QStringLiteral("OpenTopoMap")) << code;
    }
    const auto en = catalogue("en");
    const char16_t *const english[] = {u"OpenStreetMap",  u"OpenTopoMap",    u"ESRI Satellite",
                                       u"Google Hybrid", u"Google Roadmap", u"Google Terrain"};
    // The loop runs to the size of the list, so english needs one entry, in list order, for each
    // online layer.
    for (qsizetype i = 0; i < MapLayer::onlineLayers().size(); ++i)
        EXPECT_EQ(MapLayer::onlineLayers()[i].getLocalizedName(*en), QString::fromUtf16(english[i])) << i;
    // An offline map named like an online one still shows its own name.
    EXPECT_EQ(MapLayer::fromMbtilesFile(false, QString(), QStringLiteral("Google Terrain")).getLocalizedName(*en),
              QStringLiteral("Google Terrain"));
}
