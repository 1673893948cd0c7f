/*
 * Downloads the tiles of a region and stores them in batches. pump() starts requests, onAnswer()
 * sorts each result into the buffer, the retry queue or the counters, flush() hands a full buffer
 * to the store, and onWritten() takes the result back on the download's thread; both answer paths
 * lead to pump() again, which ends in checkDone(). The state therefore belongs to that one thread,
 * and the store's job touches just its batch and a promise. begin() has to run first, because
 * finish() uses the timer made there.
 */
#include "tilestore/bulk_download.h"

#include "core/clock.h"
#include "net/network_module.h"
#include "tilestore/tile_http_connection.h"

#include <QTimer>
#include <QUrl>

#include <future>

namespace bw::tiles {

namespace {
// A tile of the open Arctic Ocean: tiles whose bytes equal it are open sea.
constexpr map::TileCoord seaReference{17, 0, 0};
} // namespace

BulkDownload::BulkDownload(TileStore &store, QString storeName, TileRegion region, QString urlTemplate,
                           DownloadOptions options, std::function<void(const DownloadProgress &)> report,
                           std::function<void(const Outcome &)> finished)
    : m_store(store), m_storeName(std::move(storeName)), m_region(region), m_cursor(m_region),
      m_urlTemplate(std::move(urlTemplate)), m_options(std::move(options)), m_report(std::move(report)),
      m_finished(std::move(finished))
{
    m_progress.maxTiles = m_region.tileCount();
}

BulkDownload::~BulkDownload() = default;

void BulkDownload::begin()
{
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(m_options.progressIntervalMs);
    connect(m_heartbeat, &QTimer::timeout, this, [this] { report(true); });
    m_heartbeat->start();
    m_sinceReport.start();
    // Made here, on the download's thread, where they are used.
    QString unavailable;
    m_transport = net::networkTransport(&unavailable);
    if (m_transport)
        m_network = m_transport->createClient({}, this);
    if (!m_network) {
        m_error = QStringLiteral("Cannot download without the network module: ")
                  + (m_transport ? QStringLiteral("it made no client") : unavailable);
        finish();
        return;
    }
    // The reference tile must be known before the first real answer is judged, so pump() starts
    // nothing until it has arrived or failed.
    if (m_options.skipSeaTiles) {
        m_waitingForSeaReference = true;
        fetch(seaReference, false, true);
    } else {
        pump();
    }
}

struct BulkDownload::Answer {
    bool answered = false; // an HTTP response arrived (negative ones too)
    int status = 0;
    QByteArray body;
    bool tooLarge = false;
};

// The entry goes into m_pending before the request starts, and the callback carries just its id.
// An answer that comes after abortAll() finds no entry and is dropped.
void BulkDownload::fetch(const map::TileCoord &tile, bool isRetry, bool isSeaReference)
{
    const quint64 id = m_nextId++;
    Pending &pending = m_pending[id];
    pending = Pending{tile, isRetry, isSeaReference};
    const QUrl url(tileUrl(m_urlTemplate, tile));
    TileHttpConnection *connection = connectionFor(url);
    if (!connection) {
        fetchWithNetworkAccess(id);
        return;
    }
    pending.connection = connection;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    connection->get(target, m_options.userAgent, m_options.requestTimeoutMs,
                    [this, id](const TileHttpConnection::Answer &answer) {
                        onAnswer(id, Answer{answer.answered, answer.status, answer.body, answer.tooLarge});
                    });
}

// Reuses an idle connection to the same scheme, host and port, or opens a new one. Null means the
// URL is not fit for a tile connection and the caller falls back to the general client.
TileHttpConnection *BulkDownload::connectionFor(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!net::isWebUrl(url) || url.host().isEmpty())
        return nullptr;
    const quint16 port = quint16(url.port(scheme == QLatin1String("https") ? 443 : 80));
    for (TileHttpConnection *connection : std::as_const(m_connections)) {
        if (!connection->isBusy() && connection->sameOrigin(scheme, url.host(), port))
            return connection;
    }
    // Idle connections to elsewhere make room; never more than one per request in flight.
    for (qsizetype i = m_connections.size() - 1; i >= 0 && m_connections.size() >= m_options.parallelFetches; --i) {
        // Walks backwards so that takeAt() does not shift entries still to be visited.
        // deleteLater() puts off the deletion to the event loop, as this can run inside a
        // connection's own callback.
        if (!m_connections[i]->isBusy())
            m_connections.takeAt(i)->deleteLater();
    }
    auto *connection = new TileHttpConnection(*m_transport, scheme, url.host(), port, TileDatabase::maxTileBytes, this);
    m_connections.append(connection);
    return connection;
}

// The id must still be in m_pending. After a redirect the same entry is used again, so its retry
// and sea reference flags survive the change of client.
void BulkDownload::fetchWithNetworkAccess(quint64 id)
{
    Pending &pending = m_pending[id];
    pending.connection = nullptr;
    // Read no more than a tile can be: a server that sends more is not sending a tile.
    const net::HttpRequest request{.url = QUrl(tileUrl(m_urlTemplate, pending.tile)),
                                   .userAgent = m_options.userAgent,
                                   .maxBodyBytes = TileDatabase::maxTileBytes,
                                   .timeoutMs = m_options.requestTimeoutMs};
    pending.request = m_network->get(request, [this, id](const net::HttpAnswer &reply) {
        if (!m_pending.contains(id))
            return;
        Answer answer;
        answer.answered = reply.answered;
        answer.status = reply.status;
        answer.body = reply.body;
        answer.tooLarge = answer.body.size() > TileDatabase::maxTileBytes;
        // A 200 with an error text is not a complete tile. Status 0 makes onAnswer() count it as
        // failed, and since it was answered it is not retried.
        if (answer.answered && answer.status == 200 && !reply.error.isEmpty())
            answer.status = 0;
        onAnswer(id, answer);
    });
}

// Fills the free request slots, retries before new tiles. Fetching pauses while a batch is being
// written and the next buffer is full. Requests in flight still land: with 4 parallel fetches and
// a limit of 100, a buffer at 99 can grow to 103.
void BulkDownload::pump()
{
    while (!m_cancelled && m_error.isEmpty() && !m_waitingForSeaReference
           && m_pending.size() < m_options.parallelFetches
           && !(m_write.valid() && m_buffer.size() >= m_options.maxBufferedTiles)) {
        if (!m_retryQueue.isEmpty()) {
            fetch(m_retryQueue.takeFirst(), true, false);
            continue;
        }
        if (m_cursorDone)
            break;
        const std::optional<map::TileCoord> tile = m_cursor.next();
        if (!tile) {
            m_cursorDone = true;
            break;
        }
        fetch(*tile, false, false);
    }
    checkDone();
}

void BulkDownload::onAnswer(quint64 id, const Answer &answer)
{
    if (m_done || m_cancelled || !m_error.isEmpty() || !m_pending.contains(id))
        return;
    // Clearing the connection in fetchWithNetworkAccess() means this branch is taken once per
    // request; a redirect status from the general client counts as a failure.
    if (answer.answered && answer.status >= 300 && answer.status < 400 && m_pending[id].connection) {
        fetchWithNetworkAccess(id); // moved: the general client follows redirects
        return;
    }
    const Pending pending = m_pending.take(id);
    const bool good = answer.answered && answer.status == 200 && !answer.body.isEmpty() && !answer.tooLarge;

    if (pending.isSeaReference) {
        m_waitingForSeaReference = false;
        // Without a usable reference m_seaTile stays empty, and sea tiles are then stored like
        // others. The reference itself enters no counter.
        if (good)
            m_seaTile = answer.body;
        pump();
        return;
    }
    // retried counts tiles waiting for or in their second try. The tile leaves that count here and
    // enters another below, so attempted counts it once.
    if (pending.isRetry)
        m_progress.retried -= 1;
    if (good) {
        if (m_seaTile && answer.body == *m_seaTile) {
            m_progress.skipped += 1;
        } else {
            m_buffer.append(TileWrite{tileUrl(m_urlTemplate, pending.tile), answer.body, Clock::instance().nowMs()});
            m_progress.successful += 1;
            m_progress.buffered += 1;
        }
    } else if (!answer.answered && !pending.isRetry) {
        // The request itself failed (connection, time-out): one more try, after the tiles in flight.
        m_progress.retried += 1;
        // An HTTP error such as 404 is an answer and fails at once; a second failure to get an
        // answer fails too, so a tile has at most two tries.
        m_retryQueue.append(pending.tile);
    } else {
        m_progress.failed += 1;
    }
    m_progress.attempted = m_progress.successful + m_progress.skipped + m_progress.failed + m_progress.retried;
    if (m_buffer.size() >= m_options.maxBufferedTiles)
        flush();
    report(false);
    pump();
}

// One write runs at a time, marked by a valid m_write. After an error the buffer is no longer
// written.
void BulkDownload::flush()
{
    if (m_buffer.isEmpty() || !m_error.isEmpty() || m_write.valid())
        return;
    auto batch = std::make_shared<QList<TileWrite>>(std::move(m_buffer));
    m_buffer.clear();
    auto written = std::make_shared<std::promise<QString>>();
    m_write = written->get_future().share();
    // One batch is written while the next is fetched; a second full buffer waits for it (pump),
    // which keeps memory flat however large the region.
    m_store.post([this, written, batch, store = m_storeName](TileDatabase *db) {
        // Failures travel back as text through the promise; an empty text means the batch was
        // stored.
        QString error;
        try {
            if (!db)
                throw TileStoreError::rootUnavailable();
            db->writeTiles(store, *batch);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        // Posted before the value is set: a download abandoned meanwhile waits for the value, so
        // it is still there to receive (and drop) this.
        QMetaObject::invokeMethod(this, [this, count = batch->size()] { onWritten(count); }, Qt::QueuedConnection);
        written->set_value(error);
    });
}

void BulkDownload::onWritten(qsizetype count)
{
    if (!m_write.valid())
        return;
    // May block for a moment, because this call is queued just before the value is set.
    const QString error = m_write.get();
    m_write = {};
    m_progress.buffered -= count;
    if (!error.isEmpty() && m_error.isEmpty()) {
        m_error = QStringLiteral("Could not store the downloaded tiles: ") + error;
        // With the requests dropped and m_error set, the pump() below starts nothing and goes on
        // to finish().
        abortAll();
    }
    if (m_buffer.size() >= m_options.maxBufferedTiles)
        flush();
    pump();
}

// Ends the download once nothing is in flight and the region is exhausted, cancelled or in error.
// Tiles still buffered are written first, even after a cancel; onWritten() then leads back here.
void BulkDownload::checkDone()
{
    if (m_done || !m_pending.isEmpty() || m_waitingForSeaReference || m_write.valid())
        return;
    const bool exhausted = m_cursorDone && m_retryQueue.isEmpty();
    if (!exhausted && !m_cancelled && m_error.isEmpty())
        return;
    if (!m_buffer.isEmpty() && m_error.isEmpty()) {
        flush(); // finishes once written
        return;
    }
    finish();
}

// Runs once. m_done is set before the last report, which is why that report has to be forced.
void BulkDownload::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_heartbeat->stop();
    m_progress.cancelled = m_cancelled;
    report(true);
    Outcome outcome{m_progress, m_error};
    // 12 failed with none stored or skipped gives "All 12 tiles failed to download"; a single
    // stored or skipped tile leaves the error empty, and the failures show in the counters alone.
    if (outcome.error.isEmpty() && !m_cancelled && m_progress.failed > 0 && m_progress.successful == 0
        && m_progress.skipped == 0)
        outcome.error = QStringLiteral("All ") + QString::number(m_progress.failed)
                        + QStringLiteral(" tiles failed to download");
    m_finished(outcome);
}

// Unforced reports are limited to one per 100 ms so that fast answers do not flood the receiver;
// the heartbeat forces its own.
void BulkDownload::report(bool force)
{
    if (m_done && !force)
        return;
    if (!force && m_sinceReport.elapsed() < 100)
        return;
    m_sinceReport.restart();
    m_report(m_progress);
}

void BulkDownload::abortAll()
{
    // Copied and cleared before anything is aborted, so an answer set off by the abort finds no
    // entry.
    const QList<Pending> pending = m_pending.values();
    m_pending.clear();
    m_retryQueue.clear();
    m_waitingForSeaReference = false;
    for (const Pending &entry : pending) {
        if (entry.connection)
            entry.connection->abort();
        if (entry.request)
            m_network->cancel(entry.request);
    }
}

// The outcome is reported from here if nothing is left to write, otherwise after the last batch.
void BulkDownload::cancel()
{
    if (m_done || m_cancelled)
        return;
    m_cancelled = true;
    // The tiles in flight are dropped from the count of retries waiting.
    m_progress.retried = 0;
    m_progress.attempted = m_progress.successful + m_progress.skipped + m_progress.failed;
    abortAll();
    checkDone();
}

void BulkDownload::abandon()
{
    m_cancelled = true;
    m_done = true;
    // The store's job uses this object until it sets the value, so the object must not be
    // destroyed before then.
    if (m_write.valid())
        m_write.wait(); // its answer, queued to this object, goes with it
    // Null if begin() has not run.
    if (m_heartbeat)
        m_heartbeat->stop();
    abortAll();
}

} // namespace bw::tiles
