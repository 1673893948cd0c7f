#pragma once

#include "tilestore/tile_region.h"
#include "tilestore/tile_store.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace bw::tiles {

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
    };

    void fetch(const map::TileCoord &tile, bool isRetry, bool isSeaReference);
    void onReply(QNetworkReply *reply);
    void pump();
    void flush();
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

    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_heartbeat = nullptr;
    QElapsedTimer m_sinceReport;
    QHash<QNetworkReply *, Pending> m_pending;
    QList<map::TileCoord> m_retryQueue;
    QList<TileWrite> m_buffer;
    std::optional<QByteArray> m_seaTile;
    bool m_waitingForSeaReference = false;
    DownloadProgress m_progress;
    bool m_cancelled = false;
    bool m_done = false;
    QString m_error;
};

} // namespace bw::tiles
