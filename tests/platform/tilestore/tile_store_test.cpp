/*
 * Tests browsing and bulk downloading against a TileStore in a temporary folder and an HTTP server
 * inside the test. CachingTileProvider answers single map tiles from the store or the network, and
 * its BrowseStrategy decides what it may write back. TileStore::download() walks a region, reports
 * progress and stores what it fetched. Store calls return tasks that awaitTask() waits for. The
 * server's handler decides how each request is answered, and its request counts show whether a
 * tile came from the store or the network.
 */
#include "tilestore/tile_store.h"

#include "core/clock.h"
#include "core/logging.h"
#include "net/network_module.h"
#include "sqlite/database.h"
#include "tilestore/caching_tile_provider.h"
#include "tilestore/tile_region.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/tile_png.h"

#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using bw::test::awaitTask;
using bw::test::LocalHttpServer;
using bw::tiles::BrowseStrategy;
using bw::tiles::CachingTileProvider;
using bw::tiles::DownloadOptions;
using bw::tiles::DownloadProgress;
using bw::tiles::TileStore;

namespace {

// At zoom 10 these bounds cover columns 552 and 553 and rows 363 and 364, which is where the fixed
// paths such as /10/552/363.png come from.
const bw::LatLngBounds ljubljana{bw::LatLng{46.0, 14.4}, bw::LatLng{46.1, 14.6}};

// The path decides the image, so a test can rebuild the bytes a given tile must have.
QByteArray pngFor(const QByteArray &path) { return bw::test::tilePng(path); }

// The default handler. Downloads ask for a reference tile under /17/0/0 to recognise open sea. The
// 404 leaves them without one, so no tile is skipped and the counts in the tests stay simple.
LocalHttpServer::Response tile(const LocalHttpServer::Request &request)
{
    if (request.path.startsWith("/17/0/0"))
        return LocalHttpServer::Response{.status = 404}; // no sea reference unless a test gives one
    return LocalHttpServer::Response{.body = pngFor(request.path), .contentType = "image/png"};
}

// Tiles answered `ms` later, so a download is still running when the test acts.
LocalHttpServer::Handler slowTiles(int ms)
{
    // ms is captured by value because the handler is called long after slowTiles() has returned.
    return [ms](const LocalHttpServer::Request &request) {
        LocalHttpServer::Response response = tile(request);
        response.delayMs = ms;
        return response;
    };
}

// Both test suites share this setup: a started store with one empty store named "s" and a server
// that answers with PNG tiles. Members are destroyed in reverse order, so the temporary folder
// declared first is removed after the store object is gone.
struct StoreFixture : ::testing::Test {
    QTemporaryDir root;
    TileStore store;
    LocalHttpServer server;
    QString urlTemplate;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The base address is read after start(), since the server has to be listening before it
        // can be reached.
        urlTemplate = server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
        server.setHandler(tile);
        awaitTask(store.start(root.path()));
        awaitTask(store.createStore(QStringLiteral("s")));
    }

    // Turns the provider's callback into a plain return value by running an event loop until the
    // answer arrives. After ten seconds without one it returns a result with the error "no
    // answer", so a lost callback fails the test instead of hanging it.
    bw::map::TileResult fetch(bw::map::TileProvider &provider, bw::map::TileCoord coord)
    {
        std::optional<bw::map::TileResult> result;
        QEventLoop loop;
        provider.requestTile(bw::map::TileRequest{.tile = coord, .urlTemplate = urlTemplate, .userAgent = "brimwave-test"},
                             [&](const bw::map::TileResult &answer) {
                                 result = answer;
                                 loop.quit();
                             });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // The provider may answer inside requestTile(). The loop is not running then and the
        // quit() has no effect, so entering it anyway would wait for the timer.
        if (!result)
            loop.exec();
        return result.value_or(bw::map::TileResult{.error = QStringLiteral("no answer")});
    }

    // Also used as a barrier: when the count has come back, the store has dealt with the writes
    // that were queued before it.
    qint64 count() { return awaitTask(store.tileCount(QStringLiteral("s"))); }
};

} // namespace

using CachingTileProviderTest = StoreFixture;

TEST_F(CachingTileProviderTest, StoresFetchedTilesAndServesThemFromTheStoreWhileFresh)
{
    // The manual clock lets the test pass weeks at once. It is put in place before the provider
    // fetches, so the stored time comes from it too.
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::readUpdateCreate);
    const bw::map::TileResult first = fetch(provider, {5, 17, 11});
    ASSERT_EQ(first.status, bw::map::TileStatus::ok) << first.error.toStdString();
    EXPECT_EQ(first.image.size(), QSize(4, 4));
    EXPECT_EQ(server.requests().last().headers.value("user-agent"), "brimwave-test");
    EXPECT_EQ(count(), 1);

    // The LL matters: 29 days are 2505600000 ms, more than a 32-bit int can hold.
    clock.advance(29LL * 24 * 3600 * 1000);
    EXPECT_EQ(fetch(provider, {5, 17, 11}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(server.requestCount("/5/17/11.png"), 1) << "fresh for 30 days: no second request";

    // The tile is now 31 days old. The second request stores it again, so its age starts over from
    // here.
    clock.advance(2LL * 24 * 3600 * 1000);
    EXPECT_EQ(fetch(provider, {5, 17, 11}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(server.requestCount("/5/17/11.png"), 2) << "older than 30 days: fetched again";

    // A stale tile still shows when the network cannot help.
    clock.advance(31LL * 24 * 3600 * 1000);
    // Another 31 days have passed since the refresh, so the provider tries the network, loses the
    // connection and falls back to the stored tile.
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.dropConnection = true}; });
    EXPECT_EQ(fetch(provider, {5, 17, 11}).status, bw::map::TileStatus::ok);
}

TEST_F(CachingTileProviderTest, AnswersMissingAndFailedTilesAndForgetsCancelledOnes)
{
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::readUpdateCreate);
    server.setHandler([](const LocalHttpServer::Request &request) {
        if (request.path == "/1/0/0.png")
            return LocalHttpServer::Response{.status = 404};
        // The status is a success but the body is no image, which counts as failed and not as
        // missing.
        if (request.path == "/1/1/0.png")
            return LocalHttpServer::Response{.body = "not an image"};
        return LocalHttpServer::Response{.status = 503};
    });
    EXPECT_EQ(fetch(provider, {1, 0, 0}).status, bw::map::TileStatus::notFound);
    EXPECT_EQ(fetch(provider, {1, 1, 0}).status, bw::map::TileStatus::failed);
    const bw::map::TileResult unavailable = fetch(provider, {1, 1, 1});
    EXPECT_EQ(unavailable.status, bw::map::TileStatus::failed);
    EXPECT_EQ(unavailable.error, QStringLiteral("HTTP 503"));
    EXPECT_EQ(count(), 0) << "nothing that is no tile is stored";

    server.setHandler(tile);
    bool called = false;
    // The ticket is what cancel() needs. No event loop runs between the two calls, so the answer
    // cannot slip in from the network before the cancel.
    const quint64 ticket = provider.requestTile(bw::map::TileRequest{.tile = {2, 1, 1}, .urlTemplate = urlTemplate},
                                                [&](const bw::map::TileResult &) { called = true; });
    provider.cancel(ticket);
    fetch(provider, {2, 0, 0}); // runs the loop past the cancelled one's answers
    EXPECT_FALSE(called);
}

TEST_F(CachingTileProviderTest, AReadOnlyStrategyNeverWrites)
{
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::read);
    // The store is empty, so the tile has to come from the server, and it is shown although it is
    // not kept.
    EXPECT_EQ(fetch(provider, {3, 1, 1}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(count(), 0);
}

TEST_F(CachingTileProviderTest, AnUpdateStrategyRefreshesStoredTilesButAddsNone)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    // A second provider on the same store puts in the tile, since readUpdate may not add it.
    CachingTileProvider seeding(store, QStringLiteral("s"), BrowseStrategy::readUpdateCreate);
    ASSERT_EQ(fetch(seeding, {5, 17, 11}).status, bw::map::TileStatus::ok);
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::readUpdate);
    EXPECT_EQ(fetch(provider, {5, 17, 12}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(count(), 1) << "a tile the store lacks is not added";

    clock.advance(31LL * 24 * 3600 * 1000);
    EXPECT_EQ(fetch(provider, {5, 17, 11}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(fetch(provider, {5, 17, 11}).status, bw::map::TileStatus::ok);
    // The two requests are the seeding one and one refresh. The last fetch was served from the
    // store, which shows that the refresh was written back with a new time.
    EXPECT_EQ(server.requestCount("/5/17/11.png"), 2) << "the stale tile was fetched once and stored fresh";
}

// A full disk makes every write fail: the tiles still show, and whoever set the handler hears of
// it once for the run of failures, again only after a tile was written in between.
TEST_F(CachingTileProviderTest, ATileTheStoreCannotWriteIsShownAndReportedOncePerRunOfFailures)
{
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::readUpdateCreate);
    QStringList reasons;
    provider.setNotKeptHandler([&](const QString &reason) { reasons.append(reason); });
    // A second connection to the store's own file plants a trigger that aborts every insert, so
    // the writes fail with a real SQLite error while reading still works.
    bw::sqlite::Database file(QDir(root.path()).filePath(QStringLiteral("tiles.db")), bw::sqlite::Database::Mode::readWriteCreate);
    file.exec("CREATE TRIGGER full BEFORE INSERT ON tiles BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    bw::LogCapture log;
    EXPECT_EQ(fetch(provider, {6, 1, 1}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(fetch(provider, {6, 1, 2}).status, bw::map::TileStatus::ok);
    EXPECT_EQ(count(), 0) << "the store's worker has taken the writes and answered them";
    // Two tiles failed but there is one report, because no tile was kept in between.
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].endsWith(QStringLiteral("database or disk is full"))) << reasons[0].toStdString();
    EXPECT_EQ(log.lines().count(QStringLiteral("⚠️ [TileStore] Could not keep a map tile: ") + reasons[0]), 1);

    file.exec("DROP TRIGGER full");
    EXPECT_EQ(fetch(provider, {6, 1, 3}).status, bw::map::TileStatus::ok);
    // This wait has to come before the trigger returns. It makes sure the good write is done and
    // the run of failures has ended.
    EXPECT_EQ(count(), 1);
    file.exec("CREATE TRIGGER full BEFORE INSERT ON tiles BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    EXPECT_EQ(fetch(provider, {6, 1, 4}).status, bw::map::TileStatus::ok);
    // The value is not needed. The call waits until the failed write has been answered, so that
    // the handler has run before the check.
    count();
    EXPECT_EQ(reasons.size(), 2) << "a new run of failures after a tile was kept";
}

using BulkDownloadTest = StoreFixture;

TEST_F(BulkDownloadTest, DownloadsEveryTileWithProgressAndAtMostFiveRequestsAtOnce)
{
    server.setHandler(slowTiles(2)); // lets requests overlap
    QList<DownloadProgress> events;
    const int minZoom = 10, maxZoom = 14;
    awaitTask(store.download(QStringLiteral("s"), ljubljana, minZoom, maxZoom, urlTemplate,
                             [&](const DownloadProgress &p) { events.append(p); }),
              60000);
    // The expected total comes from TileRegion and not from the progress events, so a wrong
    // maxTiles would be noticed.
    const qint64 total = bw::tiles::TileRegion(ljubljana, minZoom, maxZoom).tileCount();
    ASSERT_FALSE(events.isEmpty());
    const DownloadProgress last = events.last();
    EXPECT_EQ(last.maxTiles, total);
    EXPECT_EQ(last.attempted, total);
    EXPECT_EQ(last.successful, total);
    // Nothing may be left in the buffer when the last event is sent, and the store's own count
    // below confirms that the tiles were written.
    EXPECT_EQ(last.buffered, 0);
    EXPECT_FALSE(last.cancelled);
    for (qsizetype i = 1; i < events.size(); ++i) {
        EXPECT_LE(events[i].attempted, events[i].maxTiles);
        // A progress display relies on this: attempted does not go backwards.
        EXPECT_GE(events[i].attempted, events[i - 1].attempted);
    }
    EXPECT_EQ(count(), total);
    EXPECT_LE(server.maxInFlight(), 5);
    // The lower bound proves that requests did overlap. Without it the limit of five would also
    // hold for a download that fetches one tile at a time.
    EXPECT_GE(server.maxInFlight(), 2);
    EXPECT_FALSE(store.isDownloading());

    // Tiles already stored are fetched again.
    awaitTask(store.download(QStringLiteral("s"), ljubljana, 10, 10, urlTemplate, {}));
    // One request is from the first download and one from the second, so a bulk download does not
    // skip tiles it already has.
    EXPECT_EQ(server.requestCount("/10/552/363.png"), 2);
}

TEST_F(BulkDownloadTest, RetriesFailedRequestsOnceAndCountsNegativeAnswersAsFailed)
{
    QHash<QByteArray, int> asked;
    server.setHandler([&](const LocalHttpServer::Request &request) {
        // Counted per path, so each zoom 11 tile loses its first connection and gets an answer on
        // the second. The /17/ path is left out of the drops and zoom 12 answers 404 each time.
        const int n = ++asked[request.path];
        if (request.path.startsWith("/12/"))
            return LocalHttpServer::Response{.status = 404};
        if (n == 1 && !request.path.startsWith("/17/"))
            return LocalHttpServer::Response{.dropConnection = true};
        return tile(request);
    });
    DownloadProgress last;
    awaitTask(store.download(QStringLiteral("s"), ljubljana, 11, 12, urlTemplate,
                             [&](const DownloadProgress &p) { last = p; }));
    const qint64 z11 = bw::tiles::TileRegion(ljubljana, 11, 11).tileCount();
    const qint64 z12 = bw::tiles::TileRegion(ljubljana, 12, 12).tileCount();
    EXPECT_EQ(last.successful, z11) << "each dropped request succeeded on its retry";
    EXPECT_EQ(last.failed, z12);
    // The field is 0 at the end although every zoom 11 tile was retried, so it must not be read as
    // a total of retries.
    EXPECT_EQ(last.retried, 0);
    // attempted counts tiles and not requests: a tile that needed two requests adds one.
    EXPECT_EQ(last.attempted, z11 + z12);
    EXPECT_EQ(count(), z11);
    EXPECT_EQ(asked.value("/11/1105/727.png"), 2);
}

TEST_F(BulkDownloadTest, ReadsChunkedAndCloseDelimitedAnswersAndFollowsRedirects)
{
    int n = 0;
    QSet<QString> dropped;
    server.setHandler([&](const LocalHttpServer::Request &request) {
        // The new path starts with /moved, so it does not match this test again and the redirect
        // ends after one step.
        if (request.path.startsWith("/10/"))
            return LocalHttpServer::Response{.status = 302, .location = "/moved" + request.path};
        LocalHttpServer::Response response = tile(request);
        response.body += QByteArray(2500, 'x'); // several chunks
        // The answers rotate through chunked, ended by closing the connection, plain, and dropped.
        // Which tile gets which depends on the order of arrival, so the checks must hold for any
        // mix.
        switch (n++ % 4) {
        case 0: response.chunked = true; break;
        case 1: response.closeAfter = true; break;
        case 2: break;
        case 3: // Retried once; a second drop of the same tile would make it fail, whatever the order.
            response.dropConnection = request.path.startsWith("/11/") && !dropped.contains(request.path);
            if (response.dropConnection)
                dropped.insert(request.path);
            break;
        }
        return response;
    });
    DownloadProgress last;
    awaitTask(store.download(QStringLiteral("s"), ljubljana, 10, 13, urlTemplate, [&](const DownloadProgress &p) { last = p; }));
    EXPECT_EQ(last.successful, last.maxTiles);
    EXPECT_EQ(count(), last.maxTiles);
    const QString url = bw::tiles::tileUrl(urlTemplate, {13, 4423, 2911});
    // run() hands the function the TileDatabase behind the store. The URL is captured by value, so
    // the function does not depend on a local of the caller.
    const auto stored = awaitTask(store.run<std::optional<bw::tiles::StoredTile>>(
        [url](bw::tiles::TileDatabase &db) { return db.readTile(QStringLiteral("s"), url); }));
    ASSERT_TRUE(stored);
    // An exact match shows that the body arrived whole, with no chunk sizes left in it and nothing
    // cut off at the end.
    EXPECT_EQ(stored->bytes, pngFor("/13/4423/2911.png") + QByteArray(2500, 'x'));
    // Redirects are followed; the tile is kept under the URL that was asked for.
    EXPECT_GE(server.requestCount("/moved/10/552/363.png"), 1);
    const QString moved = bw::tiles::tileUrl(urlTemplate, {10, 552, 363});
    EXPECT_TRUE(awaitTask(store.run<bool>([moved](bw::tiles::TileDatabase &db) {
        return db.readTile(QStringLiteral("s"), moved).has_value();
    })));
}

TEST_F(BulkDownloadTest, ADownloadInWhichEveryTileFailedFails)
{
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.dropConnection = true}; });
    DownloadProgress last;
    try {
        awaitTask(store.download(QStringLiteral("s"), ljubljana, 10, 11, urlTemplate, [&](const DownloadProgress &p) { last = p; }));
        FAIL() << "reported as a success";
    } catch (const bw::tiles::TileStoreError &error) {
        // The text is built from the last progress event, so progress has to be reported before
        // the error is thrown. A download with only some failures, as in the retry test, ends
        // normally.
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("All ") + QString::number(last.maxTiles)
                                                       + QStringLiteral(" tiles failed to download"));
    }
    EXPECT_EQ(last.failed, last.maxTiles);
    // A failed download must release its running state, or the store could not start another one.
    EXPECT_FALSE(store.isDownloading());
    // Refusals come before anything starts.
    try {
        awaitTask(store.download(QStringLiteral("s"), ljubljana, 12, 11, urlTemplate, {}));
        FAIL() << "no refusal";
    } catch (const bw::tiles::TileStoreError &error) {
        EXPECT_STREQ(error.what(), "`minZoom` must be less than or equal to `maxZoom`");
    }
}

TEST_F(BulkDownloadTest, WithoutItsNetworkModuleADownloadFailsWithTheReasonAndTheMapStillAnswers)
{
    const QString missing = root.filePath(QStringLiteral("qt_network.so"));
    // Points the module lookup at a file that does not exist, for as long as this object lives. It
    // therefore covers both the download and the map tile below.
    const bw::net::ScopedNetworkModule scope(missing);
    try {
        awaitTask(store.download(QStringLiteral("s"), ljubljana, 10, 11, urlTemplate, {}));
        FAIL() << "reported as a success";
    } catch (const bw::tiles::TileStoreError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Cannot download without the network module: Program module not found: ") + missing);
    }
    EXPECT_FALSE(store.isDownloading());
    // The download gave up before sending anything, not even the request for the sea reference.
    EXPECT_EQ(server.requestCount(), 0);
    CachingTileProvider provider(store, QStringLiteral("s"), BrowseStrategy::readUpdateCreate);
    const bw::map::TileResult tile = fetch(provider, {3, 1, 1});
    EXPECT_EQ(tile.status, bw::map::TileStatus::failed);
    // The provider passes on the bare reason, while the download puts its own words in front of
    // it.
    EXPECT_EQ(tile.error, QStringLiteral("Program module not found: ") + missing);
}

TEST_F(BulkDownloadTest, SkipsOpenSeaTiles)
{
    server.setHandler([](const LocalHttpServer::Request &request) {
        // Every tile in column 552 at zoom 10 is "sea", like the reference tile.
        if (request.path.startsWith("/17/0/0") || request.path.startsWith("/10/552/"))
            return LocalHttpServer::Response{.body = pngFor("sea")};
        return tile(request);
    });
    DownloadProgress last;
    awaitTask(store.download(QStringLiteral("s"), ljubljana, 10, 11, urlTemplate, [&](const DownloadProgress &p) { last = p; }));
    const bw::tiles::TileRegion::Range z10 = bw::tiles::TileRegion(ljubljana, 10, 10).range(10);
    // Rows 363 and 364 of the one column make 2 sea tiles. They are part of maxTiles but are not
    // stored.
    const qint64 sea = z10.y1 - z10.y0 + 1;
    EXPECT_EQ(last.skipped, sea);
    EXPECT_EQ(count(), last.maxTiles - sea);
}

TEST_F(BulkDownloadTest, CancelStopsTheDownloadKeepsItsTilesAndReturnsFirst)
{
    server.setHandler(slowTiles(20));
    QStringList order;
    DownloadProgress last;
    QObject::connect(&server, &LocalHttpServer::requestReceived, &server, [&] {
        // Testing for exactly 12 starts the cancel once, in the middle of a running download.
        if (server.requestCount() == 12) {
            // The lambda object is gone after this statement while the coroutine may still be
            // suspended. That is why it captures nothing and takes the store and the list as
            // parameters, which refer to objects that outlive it.
            [](TileStore &s, QStringList &o) -> QCoro::Task<void> {
                co_await s.cancelDownload();
                o << QStringLiteral("cancel returned");
            }(store, order);
        }
    });
    // A named function that lives until the end of the test, because the coroutine below refers to
    // it while it is suspended.
    const std::function<void(const DownloadProgress &)> record = [&](const DownloadProgress &p) { last = p; };
    auto body = [&]() -> QCoro::Task<void> {
        co_await store.download(QStringLiteral("s"), ljubljana, 10, 16, urlTemplate, record);
        order << QStringLiteral("download ended");
    };
    awaitTask(body(), 30000);
    // cancelDownload() has to return before the download's own task ends, so code waiting for the
    // cancel runs first.
    EXPECT_EQ(order, (QStringList{QStringLiteral("cancel returned"), QStringLiteral("download ended")}));
    EXPECT_TRUE(last.cancelled);
    EXPECT_LT(last.attempted, last.maxTiles);
    EXPECT_EQ(count(), last.successful) << "tiles fetched before the cancel stay";
    // Up to five requests can already be on their way when the cancel comes, so at most 17 may
    // reach the server.
    EXPECT_LE(server.requestCount(), 12 + 5);
    awaitTask(store.cancelDownload()); // none running: returns at once
}

TEST_F(BulkDownloadTest, OnlyOneDownloadRunsInTheProcess)
{
    server.setHandler(slowTiles(20));
    QTemporaryDir otherRoot;
    // A separate store with its own folder, so the refusal below can only come from a limit shared
    // by the whole process.
    TileStore other;
    awaitTask(other.start(otherRoot.path()));
    awaitTask(other.createStore(QStringLiteral("s")));
    bool firstEnded = false;
    // The closure outlives the coroutine that reads its captures.
    const std::function<void(const DownloadProgress &)> none;
    auto body = [&]() -> QCoro::Task<void> {
        co_await store.download(QStringLiteral("s"), ljubljana, 10, 16, urlTemplate, none);
        firstEnded = true;
    };
    // The coroutine runs at once up to its first suspension, so the download is already under way
    // before the second one is tried.
    auto first = body();
    try {
        awaitTask(other.download(QStringLiteral("s"), ljubljana, 10, 10, urlTemplate, {}));
        FAIL() << "a second download started";
    } catch (const bw::tiles::TileStoreError &error) {
        EXPECT_STREQ(error.what(), "A bulk download is already running in this process");
    }
    // The refused attempt must not disturb the download that is running.
    EXPECT_TRUE(store.isDownloading());
    awaitTask(store.cancelDownload());
    // A cancelled download ends without throwing, so the line after the co_await is reached and
    // sets firstEnded.
    awaitTask(std::move(first));
    EXPECT_TRUE(firstEnded);
    // Once the first has ended the place is free again, and the same call that was refused now
    // succeeds.
    awaitTask(other.download(QStringLiteral("s"), ljubljana, 10, 10, urlTemplate, {}));
}

// start() was not called, so there is no database behind the store. The call must fail with an
// error through its task instead of waiting for an answer.
TEST(TileStoreWithoutRoot, AnswersRootUnavailable)
{
    TileStore store;
    try {
        awaitTask(store.tileCount(QStringLiteral("s")));
        FAIL();
    } catch (const bw::tiles::TileStoreError &error) {
        EXPECT_STREQ(error.what(), "RootUnavailable: The requested backend/root was unavailable");
    }
}
