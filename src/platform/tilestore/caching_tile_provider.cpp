/*
 * Answers tile requests from a store first and from the network second. requestTile files each
 * request under a ticket and posts the read to the store; the result comes back to onStored, which
 * answers with a fresh tile or calls fetch, and onFetched ends the request with the new tile, the
 * stale one or an error. The steps share m_requests: an entry lives until answer or cancel removes
 * it, and a late step that finds no entry does nothing. Writing a fetched tile back runs beside
 * this path and reports to noteWritten.
 */
#include "tilestore/caching_tile_provider.h"

#include "core/clock.h"
#include "tilestore/tile_region.h"
#include "tilestore/tile_store.h"
#include "tilestore/tile_store_error.h"

#include "net/network_module.h"

#include <QImage>
#include <QPointer>
#include <QUrl>

namespace bw::tiles {

// Filled on the store's worker and read by onStored after the hand-over, so the two threads do not
// use it at once.
struct CachingTileProvider::Lookup {
    bool found = false;
    qint64 lastModifiedMs = 0;
    QImage image;
};

CachingTileProvider::CachingTileProvider(TileStore &store, QString storeName, BrowseStrategy strategy,
                                         qint64 freshForMs, QObject *parent)
    : QObject(parent), m_store(store), m_storeName(std::move(storeName)), m_strategy(strategy),
      m_freshForMs(freshForMs), m_network(new net::PlatformHttpClient({}, this))
{
}

// Fetches still running are answered as failed (or with their stale stored tile) on the way out.
CachingTileProvider::~CachingTileProvider()
{
    // The ids are collected first because an aborted fetch ends in answer, which erases from
    // m_requests and would break a loop over it.
    QList<quint64> fetching;
    for (const Request &request : std::as_const(m_requests)) {
        if (request.fetch)
            fetching.append(request.fetch);
    }
    for (quint64 fetch : fetching)
        m_network->abort(fetch);
}

quint64 CachingTileProvider::requestTile(const map::TileRequest &request, Callback done)
{
    const quint64 ticket = m_nextTicket++;
    Request &entry = m_requests[ticket];
    entry.request = request;
    entry.url = tileUrl(request.urlTemplate, request.tile);
    entry.done = std::move(done);

    auto lookup = std::make_shared<Lookup>();
    QPointer<CachingTileProvider> self(this);
    // The store's worker reads and decodes, so the event loop never waits on the disk.
    TileStore *tileStore = &m_store;
    m_store.post([tileStore, self, ticket, lookup, store = m_storeName, url = entry.url](TileDatabase *db) {
        if (db) {
            try {
                if (std::optional<StoredTile> tile = db->readTile(store, url)) {
                    lookup->found = true;
                    lookup->lastModifiedMs = tile->lastModifiedMs;
                    lookup->image.loadFromData(tile->bytes);
                }
            } catch (const std::exception &) {
                // Unreadable from the store: the network answers instead.
            }
        }
        // Sent even without a database or after a failed read: found is then false and the request
        // moves on to the network. The provider may be gone by then, so self is tested on the home
        // thread, not on the worker.
        tileStore->answerOnHome([self, ticket, lookup] {
            if (self)
                self->onStored(ticket, lookup);
        });
    });
    return ticket;
}

void CachingTileProvider::cancel(quint64 ticket)
{
    auto found = m_requests.find(ticket);
    if (found == m_requests.end())
        return;
    const quint64 fetch = found->fetch;
    // With the entry gone, a store result or network reply still on its way finds nothing, so done
    // is dropped without a call.
    m_requests.erase(found);
    if (fetch)
        m_network->cancel(fetch);
}

void CachingTileProvider::onStored(quint64 ticket, const std::shared_ptr<Lookup> &lookup)
{
    auto found = m_requests.find(ticket);
    if (found == m_requests.end())
        return;
    const bool usable = lookup->found && !lookup->image.isNull();
    if (usable) {
        const qint64 age = Clock::instance().nowMs() - lookup->lastModifiedMs;
        // With the default of 30 days, a tile 29 days old is answered here; one exactly 30 days
        // old goes to the network and waits in stored as the fallback.
        if (age < m_freshForMs) {
            answer(ticket, map::TileResult{map::TileStatus::ok, lookup->image, {}});
            return;
        }
        found->stored = lookup->image;
    }
    fetch(ticket);
}

void CachingTileProvider::fetch(quint64 ticket)
{
    Request &entry = m_requests[ticket];
    const QUrl url(entry.url);
    // A relative path such as tiles/3/4/5.png parses as a valid QUrl but has no scheme.
    if (!url.isValid() || url.scheme().isEmpty()) {
        answer(ticket, map::TileResult{map::TileStatus::failed, {}, QStringLiteral("Invalid tile URL: ") + entry.url});
        return;
    }
    const net::HttpRequest request{
        .url = url,
        .userAgent = entry.request.userAgent.isEmpty() ? defaultUserAgent() : entry.request.userAgent,
        .maxBodyBytes = TileDatabase::maxTileBytes,
        .timeoutMs = 30'000};
    entry.fetch = m_network->get(request, [this, ticket](const net::HttpAnswer &reply) { onFetched(ticket, reply); });
}

void CachingTileProvider::onFetched(quint64 ticket, const net::HttpAnswer &reply)
{
    auto found = m_requests.find(ticket);
    if (found == m_requests.end())
        return;
    found->fetch = 0;
    const int status = reply.status;
    const QByteArray &body = reply.body;
    QImage image;
    if (status == 200 && reply.error.isEmpty() && body.size() <= TileDatabase::maxTileBytes)
        image.loadFromData(body);

    if (!image.isNull()) {
        // readUpdate needs a decoded stale tile as proof that the store has this one; read writes
        // nothing.
        const bool write = m_strategy == BrowseStrategy::readUpdateCreate
                           || (m_strategy == BrowseStrategy::readUpdate && !found->stored.isNull());
        if (write) {
            // The received bytes are stored as they came, dated now, so freshness counts from this
            // fetch.
            QList<TileWrite> tiles{TileWrite{found->url, body, Clock::instance().nowMs()}};
            const bool createMissing = m_strategy == BrowseStrategy::readUpdateCreate;
            // The tile is shown all the same; one that could not be written would be missing
            // offline, so the outcome comes back to be reported.
            m_store.post([home = &m_store, self = QPointer<CachingTileProvider>(this), store = m_storeName, tiles,
                          createMissing](TileDatabase *db) {
                QString failure;
                try {
                    if (!db)
                        throw TileStoreError::rootUnavailable();
                    db->writeTiles(store, tiles, createMissing);
                } catch (const std::exception &error) {
                    failure = QString::fromUtf8(error.what());
                }
                home->answerOnHome([self, failure] {
                    if (self)
                        self->noteWritten(failure);
                });
            });
        }
        answer(ticket, map::TileResult{map::TileStatus::ok, image, {}});
        return;
    }
    // The network could not help: an old stored tile is better than none.
    if (!found->stored.isNull()) {
        answer(ticket, map::TileResult{map::TileStatus::ok, found->stored, {}});
        return;
    }
    if (status == 404) {
        answer(ticket, map::TileResult{map::TileStatus::notFound, {}, QStringLiteral("Tile not found")});
        return;
    }
    // A 500 gives "HTTP 500" even with an error text; status 0 gives the reply's own error; a 200
    // without an error text whose body is no image ends in the last message.
    const QString error = status != 0 && status != 200 ? QStringLiteral("HTTP ") + QString::number(status)
                          : !reply.error.isEmpty() ? reply.error
                                                                      : QStringLiteral("The tile could not be decoded");
    answer(ticket, map::TileResult{map::TileStatus::failed, {}, error});
}

void CachingTileProvider::answer(quint64 ticket, map::TileResult result)
{
    auto found = m_requests.find(ticket);
    if (found == m_requests.end())
        return;
    // The callback is moved out and the entry erased before the call: done may request or cancel
    // tiles, which changes m_requests, and a second answer for this ticket finds nothing.
    Callback done = std::move(found->done);
    m_requests.erase(found);
    if (done)
        done(result);
}

// `failure` empty: the tile was written.
void CachingTileProvider::noteWritten(const QString &failure)
{
    if (failure.isEmpty())
        noteKept();
    else
        noteNotKept(failure, QStringLiteral("⚠️ [TileStore] Could not keep a map tile: ") + failure);
}

} // namespace bw::tiles
