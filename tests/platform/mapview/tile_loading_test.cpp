/*
 * Runs a shown map view and its tile provider against a local HTTP server and watches both ends:
 * what the server was asked for and which colour was drawn. Tests give the server an answer
 * function that serves, holds, fails or drops tiles, then set the layers, which starts the
 * loading. Tile colours depend on the zoom level, so one pixel tells which level is on screen. The
 * later tests call the provider directly to follow its disk cache, its sorting of failures and its
 * cancelling. Answers arrive through the event loop, so results have to be waited for.
 */
#include "map_test_support.h"

#include "core/clock.h"
#include "core/logging.h"
#include "mapview/network_tile_provider.h"
#include "mapview/web_mercator.h"
#include "net/network_module.h"

#include <gtest/gtest.h>

using namespace bw::map;
using namespace bw::map::test;
using bw::test::LocalHttpServer;

namespace {
// Zoom 1 over a 512 × 512 view centred on (0, 0): the four tiles of the level fill it exactly.
MapOptions worldAtZoom(double zoom) { return MapOptions{.initialCenter = {0, 0}, .initialZoom = zoom}; }

// Layers built for the same server share their address template and, by default, their user agent.
// The test of rebuilt layers relies on this: only the provider differs there.
TileLayer layerOf(const TileServer &server, QByteArray agent = "brimwave-test/1.0")
{
    return TileLayer{.urlTemplate = server.urlTemplate(), .userAgent = std::move(agent)};
}

// Lets the event loop run a little, for checks that something does not happen.
void settle(int ms = 150) { QTest::qWait(ms); }
} // namespace

TEST(TileLoading, FetchesTheVisibleTilesWithTheUserAgentAndDrawsThem)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    ShownView shown(worldAtZoom(1));
    shown.view.setLayers({layerOf(server)});
    ASSERT_TRUE(shown.waitForTiles());
    // Four requests in total and one for each path together rule out both a repeated tile and a
    // tile outside the view.
    EXPECT_EQ(server.http.requestCount(), 4);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(server.http.requestCount(TileServer::path(1, x, y)), 1);
    }
    for (const LocalHttpServer::Request &request : server.http.requests())
        EXPECT_EQ(request.headers.value("user-agent"), "brimwave-test/1.0");
    const QImage image = shown.image();
    // The two points lie in opposite tiles, (0, 0) and (1, 1), since each tile covers 256 px at
    // zoom 1.
    EXPECT_TRUE(sameColor(image.pixelColor(100, 100), tileColor(1)));
    EXPECT_TRUE(sameColor(image.pixelColor(400, 400), tileColor(1)));
}

TEST(TileLoading, KeepsToTheParallelCap)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    server.answer = [](const TileCoord &tile) {
        // The second argument makes the server hold its answer, so requests stay in flight until
        // releaseHeld().
        return tileAnswer(tile, true);
    };
    // The zoom 3 world is 2048 px wide and the view covers pixels 512 to 1536 of it, exactly tiles
    // 2 to 5 on each axis.
    ShownView shown(worldAtZoom(3), QSize(1024, 1024)); // 16 tiles in view
    // The cap has to be set before the layers, because setting those starts the requests.
    shown.view.setMaxParallelTileRequests(3);
    shown.view.setLayers({layerOf(server)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.inFlight() == 3; }));
    // Reaching three is not enough: the pause gives a fourth request time to show up if the cap
    // did not hold.
    settle();
    EXPECT_EQ(server.http.requestCount(), 3);
    // Each answer lets the next request go, never more than three at once.
    while (shown.view.pendingTileCount() > 0) {
        server.http.releaseHeld();
        QTest::qWait(20);
        ASSERT_LE(server.http.inFlight(), 3);
    }
    // The count in the loop is only sampled every 20 ms; the server's own maximum also covers the
    // moments in between.
    EXPECT_EQ(server.http.maxInFlight(), 3);
    EXPECT_EQ(server.http.requestCount(), 16);
}

TEST(TileLoading, CancelsTilesThatLeftTheView)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    bool holding = true;
    // The flag is captured by reference, so clearing it below changes the answers to later
    // requests while those already held stay held.
    server.answer = [&](const TileCoord &tile) {
        return tileAnswer(tile, holding);
    };
    ShownView shown(MapOptions{.initialCenter = {46.05, 14.5}, .initialZoom = 10}, QSize(256, 256));
    shown.view.setLayers({layerOf(server)});
    // Waiting until both counts agree makes sure that each pending tile has reached the server.
    // Otherwise a tile could be cancelled before it was sent, and the count of abandoned requests
    // would fall short of first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.inFlight() > 0 && shown.view.pendingTileCount() == server.http.inFlight(); }));
    const int first = server.http.requestCount();
    holding = false;
    // Far away: nothing asked for at the first place is still wanted.
    shown.view.controller()->move({-33.8688, 151.2093}, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.abandoned() == first; }));
    ASSERT_TRUE(shown.waitForTiles());
    EXPECT_GT(server.http.requestCount(), first);
    EXPECT_EQ(server.http.releaseHeld(), 0) << "no client waits for the tiles it gave up";
}

TEST(TileLoading, RetriesFailedTilesWithGrowingPausesAndNeverDrawsThemBroken)
{
    bw::ManualClock clock;
    // Put in place before the view exists, so that retry pauses run on the manual clock and the
    // test decides when they end.
    bw::ScopedClock scoped(clock);
    TileServer server;
    ASSERT_TRUE(server.start());
    int failuresLeft = 2;
    server.answer = [&](const TileCoord &tile) {
        if (failuresLeft > 0) {
            --failuresLeft;
            return LocalHttpServer::Response{.status = 503};
        }
        return tileAnswer(tile);
    };
    ShownView shown(MapOptions{.initialCenter = {0, 0}, .initialZoom = 0}, QSize(256, 256)); // one tile
    shown.view.setLayers({layerOf(server)});
    // The wait ends although the tile failed: a tile resting until its next try does not count as
    // pending.
    ASSERT_TRUE(shown.waitForTiles());
    EXPECT_EQ(server.http.requestCount(), 1);
    EXPECT_TRUE(sameColor(shown.image().pixelColor(128, 128), QColor(0xE0, 0xE0, 0xE0))) << "background, no broken tile";

    // The first pause is 1000 ms. 999 ms must not trigger a request, and the one millisecond added
    // afterwards must.
    clock.advance(999);
    settle();
    EXPECT_EQ(server.http.requestCount(), 1) << "not before a second";
    clock.advance(1);
    // The pending count has to fall to zero as well, which shows that the second failure has been
    // handled. Only then has the next pause begun, and the clock may move on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.requestCount() == 2 && shown.view.pendingTileCount() == 0; }));
    // The second pause has doubled to 2000 ms, tested at the same edge: 1999 and then 1 more.
    clock.advance(1999);
    settle();
    EXPECT_EQ(server.http.requestCount(), 2) << "the second pause is longer";
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.requestCount() == 3 && shown.view.pendingTileCount() == 0; }));
    EXPECT_TRUE(sameColor(shown.image().pixelColor(128, 128), tileColor(0)));
    // Two minutes later a tile that arrived must not be fetched again, so success ends the
    // retries.
    clock.advance(120'000);
    settle();
    EXPECT_EQ(server.http.requestCount(), 3);
}

TEST(TileLoading, MissingTilesAreNotAskedForAgain)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    TileServer server;
    ASSERT_TRUE(server.start());
    server.answer = [](const TileCoord &) { return LocalHttpServer::Response{.status = 404}; };
    ShownView shown(MapOptions{.initialCenter = {0, 0}, .initialZoom = 0}, QSize(256, 256));
    shown.view.setLayers({layerOf(server)});
    ASSERT_TRUE(shown.waitForTiles());
    // Five minutes is far beyond the pauses of one and two seconds after a 503, so a 404 treated
    // like a failure would be asked for again here.
    clock.advance(300'000);
    // Moving makes the view look at its tiles anew. Zoom 0 has a single tile, so the one it could
    // want is the missing one.
    shown.view.controller()->move({0, 1}, 0);
    settle();
    EXPECT_EQ(server.http.requestCount(), 1);
}

TEST(TileLoading, ParentTilesStandInWhileChildrenLoad)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    ShownView shown(worldAtZoom(1));
    shown.view.setLayers({layerOf(server)});
    ASSERT_TRUE(shown.waitForTiles());
    // From here on answers are held, so the zoom 2 tiles stay outstanding while the picture is
    // checked. The zoom 1 tiles are already loaded.
    server.answer = [](const TileCoord &tile) {
        return tileAnswer(tile, true);
    };
    shown.view.controller()->move({0, 0}, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.inFlight() > 0; }));
    EXPECT_TRUE(sameColor(shown.image().pixelColor(100, 100), tileColor(1))) << "zoom 1 tile scaled up";
    server.http.releaseHeld();
    // Requests that come in after the release must be answered at once; with the holding function
    // still set they would keep the wait below from ending.
    server.answer = [](const TileCoord &tile) { return tileAnswer(tile); };
    ASSERT_TRUE(shown.waitForTiles());
    EXPECT_TRUE(sameColor(shown.image().pixelColor(100, 100), tileColor(2)));
    // Zooming back out, the level's own tiles come from memory and nothing new is fetched.
    const int requests = server.http.requestCount();
    shown.view.controller()->move({0, 0}, 1);
    ASSERT_TRUE(shown.waitForTiles());
    EXPECT_EQ(server.http.requestCount(), requests);
    EXPECT_TRUE(sameColor(shown.image().pixelColor(100, 100), tileColor(1)));
}

TEST(TileLoading, RebuiltLayersKeepTheirTilesAndTheCamera)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    ShownView shown(worldAtZoom(1));
    shown.view.setLayers({layerOf(server)});
    ASSERT_TRUE(shown.waitForTiles());
    // Zoom 1.4 still draws level 1 tiles, as the colour check at the end shows. The place and zoom
    // differ from the initial options, so a camera reset by the rebuild would be noticed.
    shown.view.controller()->move({10, 20}, 1.4);
    ASSERT_TRUE(shown.waitForTiles());
    const int requests = server.http.requestCount();
    const MapCamera camera = shown.view.camera();
    // The app builds a new layer (and a new provider) at every rebuild.
    for (int i = 0; i < 3; ++i) {
        TileLayer layer = layerOf(server);
        // The new provider has another cache folder without these tiles. If the view dropped its
        // loaded tiles and asked this provider, the request count would rise.
        layer.provider = std::make_shared<NetworkTileProvider>(shown.cache.path() + "/other");
        shown.view.setLayers({layer, MarkerLayer{}});
    }
    settle();
    EXPECT_EQ(server.http.requestCount(), requests);
    EXPECT_EQ(shown.view.camera(), camera);
    EXPECT_TRUE(sameColor(shown.image().pixelColor(256, 256), tileColor(1)));
}

TEST(TileLoading, TilesAboveTheLayersMaximumZoomAreTheLastLevelScaled)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    ShownView shown(worldAtZoom(3.6));
    TileLayer layer = layerOf(server);
    // The limit is rounded down: 2.5 allows level 2, not 3. At zoom 3.6 those tiles are drawn
    // 2^1.6, about three times, as large.
    layer.maxZoom = 2.5;
    shown.view.setLayers({layer});
    ASSERT_TRUE(shown.waitForTiles());
    for (const LocalHttpServer::Request &request : server.http.requests())
        EXPECT_TRUE(request.path.startsWith("/tiles/2/")) << request.path.toStdString();
    EXPECT_TRUE(sameColor(shown.image().pixelColor(300, 300), tileColor(2)));
}

TEST(NetworkTileProvider, ServesTilesFromItsDiskCacheWithoutTheServer)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir folder;
    const TileRequest request{.tile = {3, 4, 2}, .urlTemplate = server.urlTemplate(), .userAgent = "agent"};
    // Turns the callback into a plain return value by running the event loop until the answer is
    // there. After a timeout it returns a default result, so the test reports a failure instead of
    // reading an empty optional.
    const auto fetch = [&](NetworkTileProvider &provider) {
        std::optional<TileResult> result;
        provider.requestTile(request, [&](const TileResult &answer) { result = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        return result.value_or(TileResult{});
    };
    {
        // The first provider lives only in this block. Its successor shares nothing with it but
        // the folder, so what it finds must come from disk.
        NetworkTileProvider first(folder.path());
        EXPECT_EQ(fetch(first).status, TileStatus::ok);
    }
    // From now on a request to the server would end as failed, which makes an ok status proof that
    // the disk copy was used.
    server.answer = [](const TileCoord &) { return LocalHttpServer::Response{.dropConnection = true}; };
    NetworkTileProvider second(folder.path());
    const TileResult again = fetch(second);
    EXPECT_EQ(again.status, TileStatus::ok);
    EXPECT_EQ(again.image.size(), QSize(256, 256));
    EXPECT_EQ(server.http.requestCount(), 1);
}

// A tile the disk cache cannot take is still shown; the provider says why tiles are not kept
// until one is kept again.
TEST(NetworkTileProvider, ATileTheDiskCannotTakeIsShownAndTheReasonStandsUntilOneIsKept)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir folder;
    const QString cache = folder.filePath(QStringLiteral("tiles"));
    NetworkTileProvider provider(cache);
    QStringList reported;
    provider.setNotKeptHandler([&](const QString &reason) { reported.append(reason); });
    // Each call is given another number and so asks for a new tile. A repeated one could be
    // answered from the cache and would not test writing.
    const auto fetchWith = [&](NetworkTileProvider &from, int x) {
        std::optional<TileResult> result;
        from.requestTile({.tile = {x, 4, 3}, .urlTemplate = server.urlTemplate(), .userAgent = "agent"},
                         [&](const TileResult &answer) { result = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        return result.value_or(TileResult{}).status;
    };
    const auto fetch = [&](int x) { return fetchWith(provider, x); };
    EXPECT_EQ(fetch(1), TileStatus::ok);
    EXPECT_TRUE(provider.diskCacheError().isEmpty());
    // The cache folder gives way to a file: nothing can be written below it.
    ASSERT_TRUE(QDir(cache).removeRecursively());
    QFile blocker(cache);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bw::LogCapture log;
    // The download succeeds and only the keeping fails, so the status stays ok. The second tile
    // fails the same way, but the reason is logged and reported once, not per tile.
    EXPECT_EQ(fetch(2), TileStatus::ok);
    EXPECT_EQ(fetch(3), TileStatus::ok);
    EXPECT_EQ(provider.diskCacheError(), QStringLiteral("Could not keep map tiles in ") + cache);
    EXPECT_EQ(log.lines().count(QStringLiteral("⚠️ [Map] Could not keep map tiles in ") + cache), 1);
    EXPECT_EQ(reported, QStringList{provider.diskCacheError()});
    // The folder back as the cache lays it out: the next tile is kept.
    ASSERT_TRUE(QFile::remove(cache));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/prepared")));
    EXPECT_EQ(fetch(4), TileStatus::ok);
    EXPECT_TRUE(provider.diskCacheError().isEmpty());
    // Recovery clears the error text without calling the handler, which is told of reasons only.
    EXPECT_EQ(reported.size(), 1);

    // A cache folder that cannot even be made is reported with the first tile, which still shows.
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path below a plain file cannot be created by any user, even one whom folder permissions do
    // not stop.
    const QString unmakeable = plain.fileName() + QStringLiteral("/tiles");
    NetworkTileProvider folderless(unmakeable);
    QStringList folderReasons;
    folderless.setNotKeptHandler([&](const QString &reason) { folderReasons.append(reason); });
    EXPECT_EQ(fetchWith(folderless, 5), TileStatus::ok);
    EXPECT_EQ(fetchWith(folderless, 6), TileStatus::ok);
    EXPECT_EQ(folderReasons, QStringList{QStringLiteral("Could not create the tile cache folder ") + unmakeable});
}

TEST(NetworkTileProvider, SortsFailuresAndNeverAnswersCancelledTickets)
{
    TileServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir folder;
    NetworkTileProvider provider(folder.path());
    struct Case {
        LocalHttpServer::Response response;
        TileStatus status;
    };
    // notFound means the server has no such tile, and an empty 204 counts as that too. Server
    // errors, undecodable images and lost connections are failed, the kind the view tries again
    // later.
    const Case cases[] = {
        {{.status = 404}, TileStatus::notFound},
        {{.status = 204}, TileStatus::notFound},
        {{.status = 500}, TileStatus::failed},
        {{.body = "not an image", .contentType = "image/png"}, TileStatus::failed},
        {{.dropConnection = true}, TileStatus::failed},
    };
    int y = 0;
    for (const Case &c : cases) {
        server.answer = [&](const TileCoord &) { return c.response; };
        std::optional<TileResult> result;
        // The row rises with each case, so every response is met by a fresh tile.
        provider.requestTile({.tile = {5, 1, y++}, .urlTemplate = server.urlTemplate()},
                             [&](const TileResult &answer) { result = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, c.status) << c.response.status;
        EXPECT_TRUE(result->image.isNull());
    }
    server.answer = [](const TileCoord &tile) { return LocalHttpServer::Response{.body = tilePng(tile), .delayMs = 50}; };
    bool called = false;
    const quint64 ticket = provider.requestTile({.tile = {5, 2, 2}, .urlTemplate = server.urlTemplate()},
                                                [&](const TileResult &) { called = true; });
    // The request must have reached the server before the cancel, so that an answer is really on
    // its way. It is due after 50 ms, well within the 200 ms waited below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.http.requestCount(TileServer::path(5, 2, 2)) == 1; }));
    provider.cancel(ticket);
    settle(200);
    EXPECT_FALSE(called);
    EXPECT_EQ(provider.pendingCount(), 0);
    // Only web addresses are fetched.
    std::optional<TileResult> local;
    // Even an address refused without any network traffic is answered through the event loop, so
    // callers need not expect their callback while requestTile still runs.
    provider.requestTile({.tile = {1, 0, 0}, .urlTemplate = QStringLiteral("file:///etc/{z}/{x}/{y}")},
                         [&](const TileResult &answer) { local = answer; });
    EXPECT_FALSE(local.has_value()) << "answers come later, never inside requestTile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.has_value(); }));
    EXPECT_EQ(local->status, TileStatus::notFound);
}

TEST(NetworkTileProvider, WithoutItsNetworkModuleATileFailsWithTheReason)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("qt_network.so"));
    // Points the program at a module file that does not exist. The provider can still be made; the
    // lack shows with the first request, as a failed tile carrying the loader's message.
    const bw::net::ScopedNetworkModule scope(missing);
    NetworkTileProvider provider(folder.path());
    std::optional<TileResult> result;
    provider.requestTile({.tile = {1, 0, 0}, .urlTemplate = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")},
                         [&](const TileResult &answer) { result = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, TileStatus::failed) << "asked again later, like any network failure";
    EXPECT_EQ(result->error, QStringLiteral("Program module not found: ") + missing);
}
