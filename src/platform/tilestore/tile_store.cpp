/*
 * Keeps database work off the caller's thread: a job is queued to one worker thread, and its
 * result is queued back to the thread that made the store, where the waiting coroutine resumes.
 * start() has to succeed first, because it creates the database on the worker. A bulk download
 * gets a thread of its own and reports back the same way. The download flag, the table of waiting
 * coroutines and m_download are changed together when a download starts and ends.
 */
#include "tilestore/tile_store.h"

#include "tilestore/bulk_download.h"

#include <QCoreApplication>
#include <QThread>

#include <unordered_map>
#include <vector>

namespace bw::tiles {

namespace detail {
// Always queued, even when the caller is already on that thread, so `fn` never runs inside the
// calling function. Qt drops the call if `context` is destroyed first.
void invokeOn(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
} // namespace detail

namespace {
// One bulk download in the whole process, whichever store runs it.
bool s_downloadRunning = false;

// The coroutines waiting for one download: download() itself on `finished`, and one entry in
// `cancels` per waiting cancelDownload().
struct DownloadWaits {
    Completion<BulkDownload::Outcome> finished;
    std::vector<Completion<bool>> cancels;
};
std::unordered_map<const TileStore *, std::shared_ptr<DownloadWaits>> &downloadWaits()
{
    static std::unordered_map<const TileStore *, std::shared_ptr<DownloadWaits>> waits;
    return waits;
}
} // namespace

// m_home is created here and stays on the constructing thread, which is what brings the answers
// back to it. That thread needs a running event loop to receive them.
TileStore::TileStore() : m_thread(new QThread), m_worker(new QObject), m_home(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("tile store"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

// The download goes first because it still uses this store, then the database, then the worker
// thread. The blocking calls wait for the other threads' event loops, so running this on one of
// those threads would deadlock.
TileStore::~TileStore()
{
    if (m_download) {
        BulkDownload *download = m_download;
        QThread *thread = download->thread();
        // Removes the connection that deletes the thread when it finishes; it is deleted by hand
        // below, after wait().
        thread->disconnect(thread);
        QMetaObject::invokeMethod(download, [download] { download->abandon(); }, Qt::BlockingQueuedConnection);
        // Deleted on its own thread, as Qt requires for an object whose thread is still running.
        QMetaObject::invokeMethod(download, [download] { delete download; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
        s_downloadRunning = false;
        downloadWaits().erase(this);
    }
    // Being queued, this runs after the jobs posted earlier. Left to the member's destructor, the
    // database would be closed on the wrong thread.
    QMetaObject::invokeMethod(m_worker, [this] { m_db.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

TileStore &TileStore::instance()
{
    // Never destroyed while the process runs; its worker is stopped when the application object
    // goes, so the database is closed cleanly.
    static TileStore *store = [] {
        auto *made = new TileStore;
        qAddPostRoutine([] {
            TileStore &s = TileStore::instance();
            // Only the database goes here; the worker thread keeps running, and a job that reaches
            // it later is given a null database.
            QMetaObject::invokeMethod(s.m_worker, [&s] { s.m_db.reset(); }, Qt::BlockingQueuedConnection);
        });
        return made;
    }();
    return *store;
}

void TileStore::post(std::function<void(TileDatabase *)> job)
{
    // m_db is read when the job runs, not when it is posted, so a job queued behind start()
    // already sees the opened database. One thread runs all jobs in the order they were posted.
    QMetaObject::invokeMethod(
        m_worker, [this, job = std::move(job)] { job(m_db.get()); }, Qt::QueuedConnection);
}

void TileStore::answerOnHome(std::function<void()> fn) { detail::invokeOn(m_home.get(), std::move(fn)); }

QCoro::Task<void> TileStore::start(const QString &rootFolder, qint64 maxSizeKiB)
{
    if (m_started)
        throw TileStoreError(QStringLiteral("RootAlreadyInitialised: The tile store is already started"));
    // Set before the first suspension, so a second call made while the database is still opening
    // is refused too. It stays set after a failure.
    m_started = true;
    auto error = std::make_shared<QString>();
    Completion<bool> done;
    QMetaObject::invokeMethod(
        m_worker,
        [this, rootFolder, maxSizeKiB, error, done] {
            try {
                m_db = std::make_unique<TileDatabase>(rootFolder, maxSizeKiB);
            } catch (const std::exception &failure) {
                *error = QString::fromUtf8(failure.what());
            }
            answerOnHome([done]() mutable { done.complete(true); });
        },
        Qt::QueuedConnection);
    co_await done;
    if (!error->isEmpty())
        throw TileStoreError(*error);
    // Reached only after a successful open; download() depends on this flag.
    m_running = true;
}

// Plain functions, not coroutines: the job is handed to run() whole, with no temporary living
// across a suspension.
QCoro::Task<void> TileStore::createStore(const QString &name)
{
    // The name is captured by value because the job runs later, when the caller's string may be
    // gone. What the database throws comes back through run() to whoever awaits the task.
    return run<void>([name](TileDatabase &db) { db.createStore(name); });
}

QCoro::Task<void> TileStore::deleteStore(const QString &name)
{
    return run<void>([name](TileDatabase &db) { db.deleteStore(name); });
}

QCoro::Task<qint64> TileStore::tileCount(const QString &name)
{
    return run<qint64>([name](TileDatabase &db) { return db.tileCount(name); });
}

QCoro::Task<double> TileStore::sizeKiB(const QString &name)
{
    return run<double>([name](TileDatabase &db) { return db.sizeKiB(name); });
}

QCoro::Task<qint64> TileStore::exportStores(const QStringList &stores, const QString &path)
{
    return run<qint64>([stores, path](TileDatabase &db) { return db.exportStores(stores, path); });
}

QCoro::Task<ImportResult> TileStore::importArchive(const QString &path)
{
    // A long import or export occupies the one worker, so tile reads and other jobs posted after
    // it wait until it is done.
    return run<ImportResult>([path](TileDatabase &db) { return db.importArchive(path); });
}

QCoro::Task<QStringList> TileStore::listArchiveStores(const QString &path)
{
    return run<QStringList>([path](TileDatabase &db) { return db.listArchiveStores(path); });
}

QCoro::Task<void> TileStore::download(const QString &store, const LatLngBounds &bounds, int minZoom, int maxZoom,
                                      const QString &urlTemplate,
                                      const std::function<void(const DownloadProgress &)> &onProgress)
{
    // Built before the process-wide flag is taken, so a refused region does not block later
    // downloads.
    const TileRegion region(bounds, minZoom, maxZoom);
    if (!m_running)
        throw TileStoreError::rootUnavailable();
    if (s_downloadRunning)
        throw TileStoreError(QStringLiteral("A bulk download is already running in this process"));
    s_downloadRunning = true;

    auto waits = std::make_shared<DownloadWaits>();
    // Registered before the download starts, so that cancelDownload() finds an entry as soon as
    // m_download is set.
    downloadWaits()[this] = waits;
    // Both run on the download thread; the store abandons its download before it goes.
    auto report = [this, onProgress](const DownloadProgress &progress) {
        if (onProgress)
            answerOnHome([onProgress, progress] { onProgress(progress); });
    };
    auto finished = [this, waits](const BulkDownload::Outcome &outcome) {
        answerOnHome([this, waits, outcome] {
            BulkDownload *download = m_download;
            // The state is cleared before the completions below, so that code resumed by them can
            // start another download at once.
            m_download = nullptr;
            s_downloadRunning = false;
            downloadWaits().erase(this);
            // Queued behind any cancel sent before, so the object is gone only after it.
            QMetaObject::invokeMethod(download, [download] {
                // Runs on the download thread. The pending deletion is carried out at the latest
                // when that thread finishes, and its finished signal then deletes the thread
                // object.
                QThread *thread = download->thread();
                download->deleteLater();
                thread->quit();
            }, Qt::QueuedConnection);
            for (Completion<bool> &cancel : waits->cancels)
                cancel.complete(true);
            waits->finished.complete(outcome);
        });
    };

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("tile download"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_download = new BulkDownload(*this, store, region, urlTemplate, m_downloadOptions, report, finished);
    // Must come before begin() is queued, so that the download's work runs on the new thread and
    // not on this one.
    m_download->moveToThread(thread);
    thread->start();
    BulkDownload *download = m_download;
    QMetaObject::invokeMethod(download, [download] { download->begin(); }, Qt::QueuedConnection);

    // The local `waits` keeps the completion alive although its table entry is erased before it
    // completes. A download that ends with an empty error text returns normally.
    const BulkDownload::Outcome outcome = co_await waits->finished;
    if (!outcome.error.isEmpty())
        throw TileStoreError(outcome.error);
}

QCoro::Task<void> TileStore::cancelDownload()
{
    if (!m_download)
        co_return;
    const auto found = downloadWaits().find(this);
    if (found == downloadWaits().end())
        co_return;
    Completion<bool> stopped;
    // The pushed copy and the local one share their state, so completing the copy resumes this
    // coroutine. It is stored before cancel() is queued; should the download end by itself first,
    // its finishing step still completes the entry.
    found->second->cancels.push_back(stopped);
    BulkDownload *download = m_download;
    QMetaObject::invokeMethod(download, [download] { download->cancel(); }, Qt::QueuedConnection);
    co_await stopped;
}

} // namespace bw::tiles
