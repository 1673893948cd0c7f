#pragma once

#include "tilestore/tile_region.h"
#include "tilestore/tile_store.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <future>
#include <optional>

class QTimer;

namespace bw::net {
class HttpClient;
class NetworkTransport;
} // namespace bw::net

namespace bw::tiles {

class TileHttpConnection;

// One bulk download, living on a thread of its own with its own network access: at most
// `parallelFetches` requests at a time, tiles enumerated lazily, fetched tiles written to the store
// in batches of one transaction (the thread waits for each batch, so memory stays flat however
// large the region). Internal to TileStore.
class BulkDownload : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        DownloadProgress progress;
        QString error; // empty: completed or cancelled
    };

    BulkDownload(TileStore &store, QString storeName, TileRegion region, QString urlTemplate, DownloadOptions options,
                 std::function<void(const DownloadProgress &)> report, std::function<void(const Outcome &)> finished);
    ~BulkDownload() override;

    // On the download thread.
    void begin();
    void cancel();
    // Stops at once without reporting (the store is going away).
    void abandon();

private:
    struct Pending {
        map::TileCoord tile;
        bool isRetry = false;
        bool isSeaReference = false;
        quint64 request = 0; // of the general client
        TileHttpConnection *connection = nullptr;
    };
    struct Answer;

    void fetch(const map::TileCoord &tile, bool isRetry, bool isSeaReference);
    // Through the general client: other schemes, and redirects the tile connections do not follow.
    void fetchWithNetworkAccess(quint64 id);
    TileHttpConnection *connectionFor(const QUrl &url);
    void onAnswer(quint64 id, const Answer &answer);
    void pump();
    void flush();
    void onWritten(qsizetype count);
    void checkDone();
    void finish();
    void report(bool force);
    void abortAll();

    TileStore &m_store;
    QString m_storeName;
    TileRegion m_region;
    TileRegion::Cursor m_cursor;
    bool m_cursorDone = false;
    QString m_urlTemplate;
    DownloadOptions m_options;
    std::function<void(const DownloadProgress &)> m_report;
    std::function<void(const Outcome &)> m_finished;

    net::NetworkTransport *m_transport = nullptr;
    net::HttpClient *m_network = nullptr;
    QTimer *m_heartbeat = nullptr;
    QElapsedTimer m_sinceReport;
    QHash<quint64, Pending> m_pending;
    quint64 m_nextId = 1;
    QList<TileHttpConnection *> m_connections;
    QList<map::TileCoord> m_retryQueue;
    QList<TileWrite> m_buffer;
    std::shared_future<QString> m_write; // the batch being written, if any
    std::optional<QByteArray> m_seaTile;
    bool m_waitingForSeaReference = false;
    DownloadProgress m_progress;
    bool m_cancelled = false;
    bool m_done = false;
    QString m_error;
};

} // namespace bw::tiles
