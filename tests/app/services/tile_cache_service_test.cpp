/*
 * Runs the tile cache service against working parts: tiles come from an HTTP server inside the
 * test, go into the store that the process shares, and leave and return through archive files. The
 * fixture starts the server, points a layer at it, initialises one service and empties the store,
 * so tile counts begin at zero. Coroutine calls are driven to their end by awaitTask, and refused
 * calls are compared by exception text. The vector provider tests use neither server nor store;
 * they open MBTiles files in a temporary folder and check zoom ranges, drawn pixels or logged
 * errors.
 */
#include "services/tile_cache_service.h"

#include "core/logging.h"
#include "mapview/tile_provider.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/mbtiles_fixture.h"
#include "support/tile_png.h"
#include "tilestore/archive_trailer.h"
#include "tilestore/tile_store.h"
#include "vectortile/style.h"
#include "vectortile/vector_tile_provider.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using bw::test::awaitTask;
using bw::test::LocalHttpServer;

namespace {

const LatLngBounds ljubljana{LatLng{46.0, 14.4}, LatLng{46.1, 14.6}};

QByteArray pngFor(const QByteArray &path) { return bw::test::tilePng(path, 2); }

// Turns the outcome of a task into text, so that a test can compare it in one line. A task that
// succeeds gives "no error", which matches none of the expected messages and shows up in the
// failure output. Exceptions not derived from std::exception pass through.
template <class T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task), 30000);
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

// Compared whole, so wording and punctuation count. As this side is a std::string, == against
// what() compares the characters and not the pointers.
const std::string notInitialized = "Bad state: TileCacheService not initialized. Call initialize() first.";

// Both instances over the process's one store, which each test starts empty.
struct TileCacheFixture : ::testing::Test {
    TileCacheService appWide;
    LocalHttpServer server;
    MapLayer layer;

    // A failed assertion here makes GoogleTest skip the test body. The server has to start before
    // its base URL goes into the layer, and initialize() has to come before clearCache(), because
    // an uninitialised service accepts a clear without complaint and the tiles of an earlier test
    // could stay.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setHandler([](const LocalHttpServer::Request &request) {
            if (request.path.startsWith("/17/0/0"))
                return LocalHttpServer::Response{.status = 404};
            return LocalHttpServer::Response{.body = pngFor(request.path), .contentType = "image/png"};
        });
        layer = MapLayer::onlineLayer(MapLayerType::openStreetMap);
        // The service fills in the placeholders, so a tile is requested under a path such as
        // /10/552/364.png, which is what the handler sees.
        layer.urlTemplate = server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
        awaitTask(appWide.initialize());
        awaitTask(appWide.clearCache());
    }

    // Downloads the fixture's box and returns when the download has ended. The callback holds a
    // plain pointer to the list; that is enough because the list belongs to the caller, who is
    // blocked here while progress arrives. Without a list the percentages are dropped.
    void download(int minZoom, int maxZoom, QList<double> *percentages = nullptr)
    {
        awaitTask(appWide.downloadRegion(ljubljana, layer, minZoom, maxZoom,
                                         [percentages](double p) {
                                             if (percentages)
                                                 percentages->append(p);
                                         }),
                  30000);
    }
};

} // namespace

// Before initialize() the calls fall into two groups: questions, clearing and cancelling answer as
// for an empty store, while calls that need the backend throw.
TEST(TileCacheServiceUninitialized, AnswersEmptyOrRefuses)
{
    TileCacheService service;
    EXPECT_TRUE(awaitTask(service.getStoreStats()).isEmpty());
    EXPECT_EQ(awaitTask(service.getCachedTileCount()), 0);
    awaitTask(service.clearCache());
    awaitTask(service.cancelDownload());
    try {
        // This call is no coroutine, so its exception comes straight out and is caught here
        // instead of through failureOf.
        service.getTileProvider();
        FAIL();
    } catch (const std::exception &error) {
        EXPECT_EQ(error.what(), notInitialized);
    }
    // The exception has to travel inside the task. The call is evaluated before failureOf enters
    // its try block, so one thrown directly would escape from the test.
    EXPECT_EQ(failureOf(service.downloadRegion(ljubljana, MapLayer::onlineLayer(MapLayerType::openStreetMap), 10, 11, {})),
              notInitialized);
    // The message is about the missing initialisation and not about the path, so the state is
    // checked before the file is looked at.
    EXPECT_EQ(failureOf(service.exportStore(QStringLiteral("/tmp/x.qelt"))), notInitialized);
    EXPECT_EQ(failureOf(service.importStore(QStringLiteral("/tmp/x.qelt"))), notInitialized);
    EXPECT_FALSE(service.isDownloading());
}

TEST_F(TileCacheFixture, BothInstancesShareOneBackendAndOneStore)
{
    // A second instance initialising while the first is (the first is done already here; a
    // third joins while a second is still waiting).
    TileCacheService mapTab;
    TileCacheService another;
    // Both tasks are created before either is awaited. A QCoro task runs at once up to its first
    // suspension, so the two initialisations can overlap.
    auto tab = mapTab.initialize();
    auto other = another.initialize();
    awaitTask(std::move(tab));
    awaitTask(std::move(other));
    EXPECT_TRUE(bw::tiles::TileStore::instance().isRunning());
    EXPECT_TRUE(QFileInfo(TileCacheService::storeRootFolder()).isDir());
    EXPECT_TRUE(TileCacheService::storeRootFolder().endsWith(QStringLiteral("/qelt")));

    download(10, 11);
    const qint64 tiles = awaitTask(appWide.getCachedTileCount());
    EXPECT_GT(tiles, 0);
    // Another instance's create leaves the store as it is; it sees the same tiles.
    TileCacheService late;
    awaitTask(late.initialize());
    EXPECT_EQ(awaitTask(late.getCachedTileCount()), tiles);

    const QVariantMap stats = awaitTask(mapTab.getStoreStats());
    EXPECT_EQ(stats.value("tileCount").toLongLong(), tiles);
    EXPECT_EQ(stats.value("storeName").toString(), QStringLiteral("brimwave_sar_tiles"));
    // The bounds pin the unit: a handful of tiny tiles is more than nothing but below 0.01 MB,
    // about ten kilobytes. A size given in bytes or kilobytes would break the upper one.
    EXPECT_GT(stats.value("sizeMB").toDouble(), 0.0);
    EXPECT_LT(stats.value("sizeMB").toDouble(), 0.01);

    // Disposing one instance leaves the other working.
    mapTab.dispose();
    EXPECT_FALSE(mapTab.isInitialized());
    EXPECT_THROW(mapTab.getTileProvider(), std::exception);
    EXPECT_TRUE(appWide.getTileProvider() != nullptr);
    // Disposing is not final: the same object can be initialised again and then hands out
    // providers as before.
    awaitTask(mapTab.initialize());
    EXPECT_TRUE(mapTab.getTileProvider() != nullptr);
}

TEST_F(TileCacheFixture, TheRasterProviderCachesIntoTheStore)
{
    std::unique_ptr<bw::map::TileProvider> provider = appWide.getTileProvider();
    QEventLoop loop;
    bw::map::TileResult result;
    // The tile is given as zoom, column, row. Longitude 14.5 gives (14.5 + 180) / 360 * 64 = 34.58
    // at zoom 6, hence column 34.
    provider->requestTile(bw::map::TileRequest{.tile = {6, 34, 22}, .urlTemplate = layer.urlTemplate},
                          [&](const bw::map::TileResult &answer) {
                              result = answer;
                              loop.quit();
                          });
    // Bounds the wait to ten seconds, so a request that gets no answer fails in the checks below
    // and does not hang the run.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(result.status, bw::map::TileStatus::ok);
    // Exactly one, since the fixture emptied the store and a single tile was requested. The
    // provider has written it by the time it can be counted.
    EXPECT_EQ(awaitTask(appWide.getCachedTileCount()), 1);
}

TEST_F(TileCacheFixture, ProgressIsLoggedAndReportedAsAPercentage)
{
    bw::LogCapture log;
    QList<double> seen;
    // The percentage comes from the attempted tiles: 10 / 40 = 25.0. The successful ones alone
    // would give 8 / 40 = 20. Here 8 successful, 1 skipped and 1 failed make up the 10 attempts,
    // and the 3 buffered are not added on top.
    TileCacheService::handleProgress(bw::tiles::DownloadProgress{.successful = 8, .buffered = 3, .skipped = 1,
                                                                 .failed = 1, .attempted = 10, .maxTiles = 40},
                                     [&](double p) { seen.append(p); });
    EXPECT_EQ(seen, QList<double>{25.0});
    EXPECT_TRUE(log.contains("Download progress: 10/40 = 25.0% (successful: 8, buffered: 3, skipped: 1)"));
    // With maxTiles at zero there is nothing to divide by, so the call returns without a callback
    // and without a log line; the count of one below is the line from the first call.
    TileCacheService::handleProgress(bw::tiles::DownloadProgress{.maxTiles = 0}, [&](double p) { seen.append(p); });
    EXPECT_EQ(seen.size(), 1) << "a region without tiles gives no callback";
    EXPECT_EQ(log.lines().size(), 1);

    QList<double> percentages;
    download(10, 12, &percentages);
    // Asserted because last() must not be called on an empty list.
    ASSERT_FALSE(percentages.isEmpty());
    EXPECT_DOUBLE_EQ(percentages.last(), 100.0);
    for (double p : percentages)
        EXPECT_LE(p, 100.0);
    EXPECT_FALSE(appWide.isDownloading());
}

TEST_F(TileCacheFixture, OneDownloadAtATimeAndRefusalsLeaveNoDownloadRunning)
{
    // The delay keeps the first download busy while the refusals are tried. Zoom 16 alone has
    // about a thousand tiles in the box, roughly 37 columns by 27 rows.
    server.setHandler([](const LocalHttpServer::Request &request) {
        return LocalHttpServer::Response{.body = pngFor(request.path), .contentType = "image/png", .delayMs = 20};
    });
    // An empty function, meaning that no progress is wanted. Calling it would throw
    // std::bad_function_call, so the service has to test it first.
    const std::function<void(double)> none;
    bool firstEnded = false;
    // A coroutine lambda reads its captures from the closure object, so body and the captured
    // locals must live until the task has ended. The flag is set only if the download returns
    // without throwing.
    auto body = [&]() -> QCoro::Task<void> {
        co_await appWide.downloadRegion(ljubljana, layer, 10, 16, none);
        firstEnded = true;
    };
    auto first = body();
    // True straight after the call, without a turn of the event loop, because the coroutine has
    // already run up to its first suspension.
    EXPECT_TRUE(appWide.isDownloading());
    EXPECT_EQ(failureOf(appWide.downloadRegion(ljubljana, layer, 10, 10, none)),
              "Bad state: A download is already in progress. Cancel it first.");
    EXPECT_TRUE(appWide.isDownloading()) << "the running one is untouched";
    // Cancelled before it is awaited, otherwise the next line would sit through the whole region.
    // The flag and isDownloading() are read only after the first task has been awaited.
    awaitTask(appWide.cancelDownload());
    awaitTask(std::move(first));
    EXPECT_TRUE(firstEnded) << "a cancel ends the download normally";
    EXPECT_FALSE(appWide.isDownloading());

    EXPECT_EQ(failureOf(appWide.downloadRegion(ljubljana, layer, 12, 11, none)),
              "`minZoom` must be less than or equal to `maxZoom`");
    EXPECT_FALSE(appWide.isDownloading());
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.status = 500}; });
    // A part of the message is enough here. Had the download succeeded, "no error" would not
    // contain it and find would return npos.
    EXPECT_NE(failureOf(appWide.downloadRegion(ljubljana, layer, 10, 10, none)).find("tiles failed to download"),
              std::string::npos);
    EXPECT_FALSE(appWide.isDownloading()) << "a failed download frees the guard";
}

TEST_F(TileCacheFixture, ExportsAndImportsArchivesAndClears)
{
    bw::LogCapture log;
    download(10, 11);
    const qint64 tiles = awaitTask(appWide.getCachedTileCount());
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("brimwave_tiles_1.qelt"));
    EXPECT_EQ(awaitTask(appWide.exportStore(archive)), tiles);
    EXPECT_TRUE(log.contains(QStringLiteral("Export completed: ") + QString::number(tiles) + " tiles exported to " + archive));

    EXPECT_EQ(awaitTask(appWide.listArchiveStores(archive)), QStringList{QStringLiteral("brimwave_sar_tiles")});
    EXPECT_TRUE(log.contains("Archive contains 1 stores: [brimwave_sar_tiles]"));

    // The store is emptied first, so the tiles counted after the import can only have come from
    // the archive.
    awaitTask(appWide.clearCache());
    EXPECT_EQ(awaitTask(appWide.getCachedTileCount()), 0);
    const QVariantMap result = awaitTask(appWide.importStore(archive));
    EXPECT_EQ(result.value("successfulStores").toLongLong(), 1);
    EXPECT_EQ(result.value("tileCount").toLongLong(), tiles);
    const QVariantMap state = result.value("storesToStates").toMap().value("brimwave_sar_tiles").toMap();
    EXPECT_TRUE(state.value("hadConflict").toBool()) << "the store exists (empty) after the clear";
    // The conflict is settled by importing into the existing store under its own name, not under a
    // new one.
    EXPECT_EQ(state.value("newStoreName").toString(), QStringLiteral("brimwave_sar_tiles"));
    EXPECT_TRUE(log.contains(QStringLiteral("Import completed: ") + QString::number(tiles) + " tiles imported, 1 stores"));
    EXPECT_EQ(awaitTask(appWide.getCachedTileCount()), tiles);

    // An archive whose mark is wrong is refused by both.
    QFile file(archive);
    // ReadWrite keeps the contents, while WriteOnly alone would truncate the file. Overwriting the
    // last byte leaves the length as it was and damages just the mark at the end.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 1);
    file.write("X");
    file.close();
    const std::string refused = "ImportFileNotQELTStandard: The import file was not of the expected standard.";
    // Empties the capture, so the checks below see lines from the refused calls alone.
    log.clear();
    EXPECT_EQ(failureOf(appWide.listArchiveStores(archive)), refused);
    EXPECT_EQ(failureOf(appWide.importStore(archive)), refused);
    EXPECT_TRUE(log.contains(QStringLiteral("Error listing archive stores: ") + QString::fromStdString(refused)));
    EXPECT_TRUE(log.contains(QStringLiteral("Error importing store: ") + QString::fromStdString(refused)));
    EXPECT_EQ(awaitTask(appWide.getCachedTileCount()), tiles) << "nothing changed";

    // The folder exists, so this is refused for its kind and not for being absent.
    EXPECT_EQ(failureOf(appWide.exportStore(dir.path())), "ImportPathNotFile: The specified import/export path existed, but was not a file.");
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error exporting store: ")));
}

namespace {

// The building and road of the tilemaker fixture in two colours that nothing else has.
std::shared_ptr<const bw::vt::Style> fixtureStyle()
{
    bw::vt::StyleReadResult read = bw::vt::readStyle(QByteArray(R"({"version": 8,
      "sources": {"openmaptiles": {"type": "vector"}},
      "layers": [
        {"id": "background", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "road", "type": "line", "source": "openmaptiles", "source-layer": "transportation",
         "paint": {"line-color": "#ff0000", "line-width": 12}},
        {"id": "building", "type": "fill", "source": "openmaptiles", "source-layer": "building",
         "paint": {"fill-color": "#0000ff"}}]})"));
    EXPECT_TRUE(read.style) << read.error.toStdString();
    return std::make_shared<const bw::vt::Style>(std::move(*read.style));
}

// Waits up to twenty seconds for one tile. The optional tells "no answer yet" from an answer with
// an error, and an answer given during the request itself ends the wait at once. After a timeout
// the failure is recorded and a default result is returned.
bw::map::TileResult drawTile(bw::map::TileProvider &provider, const bw::map::TileCoord &tile)
{
    std::optional<bw::map::TileResult> answer;
    provider.requestTile({.tile = tile}, [&](const bw::map::TileResult &result) { answer = result; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    return answer.value_or(bw::map::TileResult{});
}

// Counts exact matches with the alpha byte masked off. Blended pixels along edges match neither
// colour, so callers compare with a lower bound and not an exact number. The inner parentheses are
// needed because == binds tighter than &.
int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

} // namespace

TEST(TileCacheServiceVectorProvider, DrawsATileOfARealMapWithItsZoomRange)
{
    QTemporaryDir dir;
    const bw::test::TilemakerMap map = bw::test::makeTilemakerMap(dir.path());
    // The map cannot be made on every machine; the reason given then skips the test instead of
    // failing it.
    if (!map.skipReason.isEmpty())
        GTEST_SKIP() << map.skipReason.toStdString();
    ASSERT_FALSE(map.path.isEmpty());
    TileCacheService service;
    // The map tab's layer for a "pbf" file: gzip tiles, the style's source "openmaptiles".
    const MapLayer layer = MapLayer::fromMbtilesFile(true, map.path, QStringLiteral("Testna vas"));
    // The service is not initialised here: a vector provider reads the map file and needs no
    // store.
    std::unique_ptr<bw::map::TileProvider> provider = service.getVectorTileProvider(layer, fixtureStyle());
    ASSERT_NE(provider, nullptr);
    // The zoom range is read through the concrete class. The cast pointer only borrows; provider
    // stays the owner.
    auto *vector = dynamic_cast<bw::vt::VectorTileProvider *>(provider.get());
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->minZoom(), 0);
    EXPECT_EQ(vector->maxZoom(), 14);

    // Zoom 14 tile holding 46.05 N, 14.50 E: the road and the building are drawn on white.
    const bw::map::TileResult result = drawTile(*provider, {14, 8851, 5825});
    ASSERT_EQ(result.status, bw::map::TileStatus::ok) << result.error.toStdString();
    EXPECT_GT(pixelsOf(result.image, qRgb(255, 0, 0)), 100) << "road";
    EXPECT_GT(pixelsOf(result.image, qRgb(0, 0, 255)), 40) << "building";
    EXPECT_GT(pixelsOf(result.image, qRgb(255, 255, 255)), 10000) << "background";
}

TEST(TileCacheServiceVectorProvider, AFileWithoutZoomsIsDrawnFromZeroToSixteen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.mbtiles"));
    // The metadata names the format but gives no zoom limits, so the range checked below is the
    // service's fallback.
    bw::test::writeMbtiles(path, {{QStringLiteral("name"), QStringLiteral("Plain")}, {QStringLiteral("format"), QStringLiteral("pbf")}});
    TileCacheService service;
    std::unique_ptr<bw::map::TileProvider> provider =
        service.getVectorTileProvider(MapLayer::fromMbtilesFile(true, path, QStringLiteral("Plain")), fixtureStyle());
    auto *vector = dynamic_cast<bw::vt::VectorTileProvider *>(provider.get());
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->minZoom(), 0);
    EXPECT_EQ(vector->maxZoom(), 16);
}

TEST(TileCacheServiceVectorProvider, AnswersNoneForRasterLayersAndLogsFailures)
{
    TileCacheService service;
    // A raster layer is a normal case with a null answer; the log capture starts after it, for the
    // failures that follow.
    EXPECT_EQ(service.getVectorTileProvider(MapLayer::onlineLayer(MapLayerType::openStreetMap), fixtureStyle()), nullptr);
    bw::LogCapture log;
    const MapLayer missing = MapLayer::fromMbtilesFile(true, QStringLiteral("/nonexistent/map.mbtiles"), QStringLiteral("Map"));
    EXPECT_EQ(service.getVectorTileProvider(missing, fixtureStyle()), nullptr);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error creating vector tile provider: ")));

    // A file that is no map, and a map without a style.
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.mbtiles"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write() returns the number of bytes taken; 67 is the length of the text, so a short write
    // stops the test here.
    ASSERT_EQ(file.write("not a database, just some bytes that are long enough to be a header"), 67);
    file.close();
    // Needed because the previous failure logged the same prefix, and its line would satisfy the
    // next check.
    log.clear();
    EXPECT_EQ(service.getVectorTileProvider(MapLayer::fromMbtilesFile(true, junk, QStringLiteral("Junk")), fixtureStyle()), nullptr);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error creating vector tile provider: ")));
    const QString plain = dir.filePath(QStringLiteral("plain.mbtiles"));
    // The same metadata yields a provider when a style is given, so the missing style is the sole
    // reason for the refusal below.
    bw::test::writeMbtiles(plain, {{QStringLiteral("name"), QStringLiteral("Plain")}, {QStringLiteral("format"), QStringLiteral("pbf")}});
    log.clear();
    EXPECT_EQ(service.getVectorTileProvider(MapLayer::fromMbtilesFile(true, plain, QStringLiteral("Plain")), nullptr), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating vector tile provider: No map style to draw the layer with")));
}
