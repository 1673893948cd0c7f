#include "tilestore/bulk_download.h"

#include "core/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    m_network = new QNetworkAccessManager(this);
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(m_options.progressIntervalMs);
    connect(m_heartbeat, &QTimer::timeout, this, [this] { report(true); });
    m_heartbeat->start();
    m_sinceReport.start();
    if (m_options.skipSeaTiles) {
        m_waitingForSeaReference = true;
        fetch(seaReference, false, true);
    } else {
        pump();
    }
}

void BulkDownload::fetch(const map::TileCoord &tile, bool isRetry, bool isSeaReference)
{
    QNetworkRequest request{QUrl(tileUrl(m_urlTemplate, tile))};
    request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    request.setTransferTimeout(m_options.requestTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    m_pending.insert(reply, Pending{tile, isRetry, isSeaReference});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
}

void BulkDownload::pump()
{
    while (!m_cancelled && m_error.isEmpty() && !m_waitingForSeaReference
           && m_pending.size() < m_options.parallelFetches) {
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

void BulkDownload::onReply(QNetworkReply *reply)
{
    const Pending pending = m_pending.take(reply);
    reply->deleteLater();
    if (m_done || m_cancelled || !m_error.isEmpty())
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Read no more than a tile can be: a server that sends more is not sending a tile.
    const QByteArray body = reply->read(TileDatabase::maxTileBytes + 1);
    const bool answered = status.isValid();
    const bool good = answered && status.toInt() == 200 && reply->error() == QNetworkReply::NoError && !body.isEmpty()
                      && body.size() <= TileDatabase::maxTileBytes;

    if (pending.isSeaReference) {
        m_waitingForSeaReference = false;
        if (good)
            m_seaTile = body;
        pump();
        return;
    }
    if (pending.isRetry)
        m_progress.retried -= 1;
    if (good) {
        if (m_seaTile && body == *m_seaTile) {
            m_progress.skipped += 1;
        } else {
            m_buffer.append(TileWrite{tileUrl(m_urlTemplate, pending.tile), body, Clock::instance().nowMs()});
            m_progress.successful += 1;
            m_progress.buffered += 1;
        }
    } else if (!answered && !pending.isRetry) {
        // The request itself failed (connection, time-out): one more try, after the tiles in flight.
        m_progress.retried += 1;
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

void BulkDownload::flush()
{
    if (m_buffer.isEmpty() || !m_error.isEmpty())
        return;
    QList<TileWrite> batch = std::move(m_buffer);
    m_buffer.clear();
    std::promise<QString> written;
    std::future<QString> result = written.get_future();
    // Waiting here holds back new requests while the batch is written, which keeps memory flat.
    m_store.post([&written, &batch, store = m_storeName](TileDatabase *db) {
        try {
            if (!db)
                throw TileStoreError::rootUnavailable();
            db->writeTiles(store, batch);
            written.set_value(QString());
        } catch (const std::exception &error) {
            written.set_value(QString::fromUtf8(error.what()));
        }
    });
    const QString error = result.get();
    m_progress.buffered -= batch.size();
    if (!error.isEmpty()) {
        m_error = QStringLiteral("Could not store the downloaded tiles: ") + error;
        abortAll();
    }
}

void BulkDownload::checkDone()
{
    if (m_done || !m_pending.isEmpty() || m_waitingForSeaReference)
        return;
    const bool exhausted = m_cursorDone && m_retryQueue.isEmpty();
    if (!exhausted && !m_cancelled && m_error.isEmpty())
        return;
    flush();
    finish();
}

void BulkDownload::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_heartbeat->stop();
    m_progress.cancelled = m_cancelled;
    report(true);
    Outcome outcome{m_progress, m_error};
    if (outcome.error.isEmpty() && !m_cancelled && m_progress.failed > 0 && m_progress.successful == 0
        && m_progress.skipped == 0)
        outcome.error = QStringLiteral("All ") + QString::number(m_progress.failed)
                        + QStringLiteral(" tiles failed to download");
    m_finished(outcome);
}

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
    const auto replies = m_pending.keys();
    m_retryQueue.clear();
    m_waitingForSeaReference = false;
    for (QNetworkReply *reply : replies)
        reply->abort(); // finished() runs inside abort(); onReply ignores it once cancelled
    m_pending.clear();
}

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
    if (m_heartbeat)
        m_heartbeat->stop();
    abortAll();
}

} // namespace bw::tiles
