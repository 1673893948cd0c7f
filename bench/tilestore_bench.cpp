// The offline tile store's two hot paths, each beside a peer in the same run:
// - a tile read from an MBTiles file (our reader: prepared statement reused, values bounded)
//   beside a bare sqlite3 C loop on the same file; counter "ratio" = ours / bare, goal <= 1.2;
// - a bulk download of a few thousand tiles from a local HTTP server (on a thread of its own)
//   beside `curl --parallel --parallel-max 5` on the same URL list; counter "ratio" = our rate /
//   curl's, goal >= 0.8; "rss_growth_MiB" is the resident memory gained during our download
//   (the same for 5k and 21k tiles: flat).
#include "bench_main.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "tilestore/mbtiles_reader.h"
#include "tilestore/tile_region.h"
#include "tilestore/tile_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Writes side × side tiles of 20 KiB each at zoom 14, columns from 8800 and rows from 5800 up, and
// returns the path. With side 40 that is 1600 tiles, about 31 MiB. The fixed seed gives the same
// bytes on each run.
QString makeMbtiles(const QString &path, int side)
{
    bw::sqlite::Database db(path, bw::sqlite::Database::Mode::readWriteCreate);
    // The trailing BEGIN puts all the inserts into one transaction, ended by the COMMIT below.
    // Without it SQLite would commit every tile separately.
    db.exec("CREATE TABLE metadata (name TEXT, value TEXT); CREATE TABLE tiles (zoom_level INTEGER, tile_column "
            "INTEGER, tile_row INTEGER, tile_data BLOB); CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, "
            "tile_column, tile_row); BEGIN");
    bw::sqlite::Statement insert = db.prepare("INSERT INTO tiles VALUES (14, ?, ?, ?)");
    std::mt19937 random(7);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            QByteArray tile(20 * 1024, Qt::Uninitialized);
            for (char &c : tile)
                c = char(random());
            insert.reset();
            // MBTiles counts rows from the south, so the row is flipped: y = 5800 is stored as
            // 16383 - 5800 = 10583. The bare loop has to flip the same way to find its tiles.
            insert.bind(1, qint64(8800 + x)).bind(2, qint64((1 << 14) - 1 - (5800 + y))).bindBlob(3, tile).run();
        }
    }
    db.exec("COMMIT");
    return path;
}

// Reads one list of 2000 random tiles through our reader and through the bare loop, in the same
// order. Only our time becomes the iteration time; the bare loop shows in the counters.
void BM_MbtilesTileRead(benchmark::State &state)
{
    QTemporaryDir dir;
    constexpr int side = 40;
    const QString path = makeMbtiles(dir.filePath("bench.mbtiles"), side);
    bw::tiles::MbtilesTileSource ours(path, false);

    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ? LIMIT 1", -1,
                       &stmt, nullptr);

    // The picks stay within 0 to side - 1, so each coordinate names a tile the file holds. 2000
    // reads over 1600 tiles mean that some tiles are read more than once.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, side - 1);
    constexpr int reads = 2000;
    std::vector<bw::map::TileCoord> coords;
    for (int i = 0; i < reads; ++i)
        coords.push_back({14, 8800 + pick(random), 5800 + pick(random)});

    const auto readOurs = [&] {
        qint64 read = 0;
        for (const auto &coord : coords) {
            const std::optional<QByteArray> tile = ours.readTile(coord);
            read += tile ? tile->size() : 0;
        }
        return read;
    };
    const auto readBare = [&] {
        qint64 read = 0;
        for (const auto &coord : coords) {
            // A statement that has been stepped must be reset before SQLite accepts new bindings.
            // On the very first round the reset does nothing.
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, coord.z);
            sqlite3_bind_int64(stmt, 2, coord.x);
            sqlite3_bind_int64(stmt, 3, (1 << coord.z) - 1 - coord.y);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // The blob pointer is valid only until the statement is next stepped or reset, so
                // the bytes are copied out. The bare loop thus also pays for handing over a tile
                // of its own.
                const QByteArray tile(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
                read += tile.size();
            }
        }
        return read;
    };
    double oursTotal = 0, bareTotal = 0;
    qint64 bytes = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Turn about, so neither loop always finds the pages the other just read.
        double o = 0, b = 0;
        for (int pass = 0; pass < 2; ++pass) {
            // With oursFirst true, pass 0 runs ours and pass 1 the bare loop; with it false, pass
            // 0 gives false == false only in pass 1, so ours comes second.
            const bool runOurs = (pass == 0) == oursFirst;
            const auto t0 = Clock::now();
            // Our bytes are added and the bare loop's subtracted, so the sum returns to zero after
            // each iteration if both read the same amount. The check after the loop relies on
            // this.
            bytes += runOurs ? readOurs() : -readBare();
            (runOurs ? o : b) = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        oursFirst = !oursFirst;
        oursTotal += o;
        bareTotal += b;
        state.SetIterationTime(o);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has open
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (bytes != 0)
        state.SkipWithError("the two loops read different bytes");
    state.counters["ratio"] = oursTotal / bareTotal;
    state.counters["ours_us_per_tile"] = oursTotal / double(state.iterations() * reads) * 1e6;
    state.counters["bare_us_per_tile"] = bareTotal / double(state.iterations() * reads) * 1e6;
}
BENCHMARK(BM_MbtilesTileRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// The second field of statm is the resident set in pages, counted here as 4096 bytes each: 2560
// pages give 10 MiB. Returns 0 if the file cannot be opened.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

// The local server on a thread of its own, so it does not compete with the client's loop.
struct ServerThread {
    QThread thread;
    // Made without a parent, since Qt does not move an object with a parent to another thread. The
    // destructor below deletes it.
    bw::test::LocalHttpServer *server = new bw::test::LocalHttpServer;
    QString base;

    ServerThread()
    {
        const QByteArray body(8 * 1024, 'p');
        server->setHandler([body](const bw::test::LocalHttpServer::Request &request) {
            if (request.path.startsWith("/17/0/0"))
                return bw::test::LocalHttpServer::Response{.status = 404};
            return bw::test::LocalHttpServer::Response{.body = body, .contentType = "image/png"};
        });
        server->setRecordRequests(false); // its log would grow in our process and cloud the memory figure
        server->moveToThread(&thread);
        thread.start();
        // start() runs on the server's thread, so what it opens belongs there. The blocking call
        // also ensures that base is filled before the constructor returns.
        QMetaObject::invokeMethod(server, [this] { server->start(); base = server->baseUrl(); },
                                  Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server is deleted on its own thread, and before quit(), because the queued call
        // needs that thread's event loop still running.
        QMetaObject::invokeMethod(server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

void BM_BulkDownload(benchmark::State &state)
{
    ServerThread server;
    const QString urlTemplate = server.base + QStringLiteral("/{z}/{x}/{y}.png");
    const bw::LatLngBounds bounds{bw::LatLng{46.0, 14.3}, bw::LatLng{46.2, 14.7}};
    const int minZoom = 10, maxZoom = int(state.range(0));
    const bw::tiles::TileRegion region(bounds, minZoom, maxZoom);

    // curl's list: the same URLs, bodies thrown away.
    QTemporaryDir dir;
    QFile list(dir.filePath("urls.txt"));
    list.open(QIODevice::WriteOnly);
    // The cursor walks the same region that the download gets, so both sides fetch the same tiles.
    // In curl's config format each url line is paired with its own output line.
    bw::tiles::TileRegion::Cursor cursor(region);
    while (const auto tile = cursor.next())
        list.write("url = \"" + bw::tiles::tileUrl(urlTemplate, *tile).toUtf8() + "\"\noutput = \"/dev/null\"\n");
    list.close();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }

    double oursTotal = 0, curlTotal = 0, rssGrowth = 0;
    int round = 0;
    for (auto _ : state) {
        // A fresh folder and store each round, so every download starts from nothing. Both are set
        // up before the clock starts.
        QTemporaryDir root;
        bw::tiles::TileStore store;
        bw::test::awaitTask(store.start(root.path()));
        bw::test::awaitTask(store.createStore(QStringLiteral("bench")));
        const double before = residentMiB();
        double peak = before;
        const std::function<void(const bw::tiles::DownloadProgress &)> progress =
            [&](const bw::tiles::DownloadProgress &) { peak = std::max(peak, residentMiB()); };
        const auto t0 = Clock::now();
        bw::test::awaitTask(store.download(QStringLiteral("bench"), bounds, minZoom, maxZoom, urlTemplate, progress), 600000);
        const auto t1 = Clock::now();
        peak = std::max(peak, residentMiB());
        // The first round's growth is left out, so one-time allocations do not count; the figure
        // is the largest growth of the later rounds.
        if (round++ > 0)
            rssGrowth = std::max(rssGrowth, peak - before);
        if (bw::test::awaitTask(store.tileCount(QStringLiteral("bench"))) != region.tileCount())
            state.SkipWithError("not every tile was stored");

        QProcess process;
        const auto c0 = Clock::now();
        process.start(curl, {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("5"),
                             QStringLiteral("-s"), QStringLiteral("-K"), list.fileName()});
        // This blocks the calling thread until curl ends; the server can still answer because it
        // runs on its own thread. Curl's time includes starting its process.
        process.waitForFinished(600000);
        const auto c1 = Clock::now();
        if (process.exitCode() != 0)
            state.SkipWithError("curl failed");
        const double o = std::chrono::duration<double>(t1 - t0).count();
        oursTotal += o;
        curlTotal += std::chrono::duration<double>(c1 - c0).count();
        state.SetIterationTime(o);
    }
    const double tiles = double(region.tileCount()) * double(state.iterations());
    state.counters["tiles"] = double(region.tileCount());
    state.counters["ours_tiles_per_s"] = tiles / oursTotal;
    state.counters["curl_tiles_per_s"] = tiles / curlTotal;
    // Both sides fetch the same number of tiles, so the ratio of rates is the inverse ratio of
    // times: 10 s for ours and 8 s for curl give 0.8.
    state.counters["ratio"] = curlTotal / oursTotal;
    state.counters["rss_growth_MiB"] = rssGrowth;
}
// Zoom 16 and 17: four times the tiles, the same memory.
BENCHMARK(BM_BulkDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(16)->Arg(17);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    return bw::bench::runBenchmarks(argc, argv);
}
