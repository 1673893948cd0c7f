#pragma once

#include "mapview/tile_provider.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace bw::net {
class HttpClient;
struct HttpAnswer;
} // namespace bw::net

namespace bw::tiles {

class TileStore;

// How a caching provider treats one store.
enum class BrowseStrategy {
    read,             // tiles are only read from the store
    readUpdate,       // tiles in the store are replaced when fetched again
    readUpdateCreate, // and tiles not in it are added as they are fetched
};

// A raster tile provider over one store: cache first (a stored tile younger than `freshForMs` is
// used as it is), otherwise the network, whose answer is written back as the strategy allows; when
// the network fails, a stale stored tile is still shown.
class CachingTileProvider final : public QObject, public map::TileProvider {
    Q_OBJECT
public:
    static constexpr qint64 defaultFreshForMs = 30LL * 24 * 60 * 60 * 1000;

    CachingTileProvider(TileStore &store, QString storeName, BrowseStrategy strategy,
                        qint64 freshForMs = defaultFreshForMs, QObject *parent = nullptr);
    ~CachingTileProvider() override;

    quint64 requestTile(const map::TileRequest &request, Callback done) override;
    void cancel(quint64 ticket) override;

    const QString &storeName() const { return m_storeName; }
    BrowseStrategy strategy() const { return m_strategy; }

    static QByteArray defaultUserAgent() { return "BrimwaveSAR-TileStore/1.0"; }

private:
    struct Request {
        map::TileRequest request;
        QString url;
        Callback done;
        // The store's tile, already decoded, kept for when the network fails; null when none.
        QImage stored;
        quint64 fetch = 0; // the network request in flight, if any
    };
    struct Lookup;

    void onStored(quint64 ticket, const std::shared_ptr<Lookup> &lookup);
    void fetch(quint64 ticket);
    void onFetched(quint64 ticket, const net::HttpAnswer &reply);
    void answer(quint64 ticket, map::TileResult result);
    void noteWritten(const QString &failure);

    TileStore &m_store;
    QString m_storeName;
    BrowseStrategy m_strategy;
    qint64 m_freshForMs;
    net::HttpClient *m_network = nullptr;
    QHash<quint64, Request> m_requests;
    quint64 m_nextTicket = 1;
};

} // namespace bw::tiles
