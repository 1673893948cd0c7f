#pragma once

#include "core/completion.h"
#include "core/geo.h"
#include "tilestore/tile_database.h"
#include "tilestore/tile_store_error.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

namespace bw::tiles {

class BulkDownload;

// Counts of a running bulk download. attempted = successful + skipped + failed + retried, never
// above maxTiles: a tile waiting for its retry counts as retried until its second answer.
struct DownloadProgress {
    qint64 successful = 0;
    qint64 buffered = 0; // fetched, not yet written
    qint64 skipped = 0;  // open sea
    qint64 failed = 0;   // negative answers and requests that failed twice
    qint64 retried = 0;
    qint64 attempted = 0;
    qint64 maxTiles = 0;
    bool cancelled = false;

    friend bool operator==(const DownloadProgress &, const DownloadProgress &) = default;
};

struct DownloadOptions {
    int parallelFetches = 5;
    int maxBufferedTiles = 200;
    int progressIntervalMs = 1000;
    bool skipSeaTiles = true;
    int requestTimeoutMs = 30'000;
    QByteArray userAgent = "BrimwaveSAR-TileStore/1.0";
};

// The offline tile store: one database in a root folder, run by a worker thread of its own (the
// event loop never waits on SQLite), with named stores, bulk downloads and tile archives. Methods
// are called on the thread that made the store; their results come back there.
class TileStore {
public:
    TileStore();
    ~TileStore();
    TileStore(const TileStore &) = delete;
    TileStore &operator=(const TileStore &) = delete;

    // The process-wide store the application uses; it lives for the whole process.
    static TileStore &instance();

    // Opens the database in `rootFolder` on the worker. A second start is refused; a failed start
    // leaves the store unavailable (every operation then fails with RootUnavailable).
    QCoro::Task<void> start(const QString &rootFolder, qint64 maxSizeKiB = TileDatabase::defaultMaxSizeKiB);
    bool isRunning() const { return m_running; }

    QCoro::Task<void> createStore(const QString &name);
    QCoro::Task<void> deleteStore(const QString &name);
    QCoro::Task<qint64> tileCount(const QString &name);
    QCoro::Task<double> sizeKiB(const QString &name);
    QCoro::Task<qint64> exportStores(const QStringList &stores, const QString &path);
    QCoro::Task<ImportResult> importArchive(const QString &path);
    QCoro::Task<QStringList> listArchiveStores(const QString &path);

    // Downloads every tile of the rectangle between the zooms into `store`, reporting progress on
    // this thread; ends when the download completes or is cancelled. Only one download runs in the
    // process at a time. Fails when the region is refused, when writing fails, or when every tile
    // failed.
    QCoro::Task<void> download(const QString &store, const LatLngBounds &bounds, int minZoom, int maxZoom,
                               const QString &urlTemplate,
                               const std::function<void(const DownloadProgress &)> &onProgress);
    // Settings of the downloads that start from now on.
    void setDownloadOptions(const DownloadOptions &options) { m_downloadOptions = options; }
    // Stops this store's running download and returns once it has stopped (at once when none runs).
    QCoro::Task<void> cancelDownload();
    bool isDownloading() const { return m_download != nullptr; }

    // Runs `job` on the worker and hands its result back on this thread. Throws RootUnavailable
    // when the store is not running.
    template <class T>
    QCoro::Task<T> run(std::function<T(TileDatabase &)> job);

    // Runs `job` on the worker (with no database when the store is not running); for callers that
    // post their own answer back, such as tile providers.
    void post(std::function<void(TileDatabase *)> job);
    // From the worker: runs `fn` back on the store's own thread (the store outlives its worker).
    void answerOnHome(std::function<void()> fn);

private:
    friend class BulkDownload;

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;             // lives on m_thread
    std::unique_ptr<QObject> m_home;         // lives on the owner's thread, receives answers
    std::unique_ptr<TileDatabase> m_db;      // touched only on m_thread
    bool m_started = false;
    bool m_running = false;
    BulkDownload *m_download = nullptr;
    DownloadOptions m_downloadOptions;
};

// Note for callers inside coroutines: with g++ 12 a lambda written inside a co_await expression
// (co_await store.download(..., [&](auto &p) {...})) is destroyed twice. Name it first.

namespace detail {
// Queues `fn` to run on `context`'s thread.
void invokeOn(QObject *context, std::function<void()> fn);
} // namespace detail

template <class T>
QCoro::Task<T> TileStore::run(std::function<T(TileDatabase &)> job)
{
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    Completion<bool> done;
    post([this, outcome, done, job = std::move(job)](TileDatabase *db) mutable {
        try {
            if (!db)
                throw TileStoreError::rootUnavailable();
            if constexpr (std::is_void_v<T>)
                job(*db);
            else
                outcome->value = job(*db);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        answerOnHome([done]() mutable { done.complete(true); });
    });
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

} // namespace bw::tiles
