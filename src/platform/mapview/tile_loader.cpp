/*
 * Takes each wanted tile from queued to loading, and then either out of the table and into the
 * image cache or into a failed or notFound record. setWanted rebuilds the queue from the view's
 * list, pump starts requests while slots are free, and finished records the answer and pumps
 * again. m_inFlight must equal the number of entries in the loading state, so each path out of
 * that state has to lower it. The retry timer only calls m_retryDue; requeueing a failed tile is
 * left to the next setWanted.
 */
#include "mapview/tile_loader.h"

#include <algorithm>
#include <limits>

namespace bw::map {

namespace {
constexpr qint64 firstRetryMs = 1000;
constexpr qint64 lastRetryMs = 60'000;
// Failure and not-found records of tiles out of view are kept for their backoff, up to this many.
constexpr int maxRememberedTiles = 4096;

// Doubles the pause for each earlier failure: 1 attempt gives 1000, 3 give 4000, 6 give 32000, and
// 7 reach 64000, cut to 60000. The loop stops at the cap, so a high attempt count cannot overflow
// the delay.
qint64 retryDelayMs(int attempts)
{
    qint64 delay = firstRetryMs;
    for (int i = 1; i < attempts && delay < lastRetryMs; ++i)
        delay *= 2;
    return std::min(delay, lastRetryMs);
}
} // namespace

TileLoader::TileLoader(TileLayer layer, std::shared_ptr<TileProvider> provider, TileImageCache &cache,
                       std::function<void(const TileCoord &)> arrived, std::function<void()> retryDue)
    : m_layer(std::move(layer)), m_provider(std::move(provider)), m_cache(cache), m_arrived(std::move(arrived)),
      m_retryDue(std::move(retryDue))
{
}

TileLoader::~TileLoader() { cancelAll(); }

void TileLoader::replaceLayer(TileLayer layer, std::shared_ptr<TileProvider> provider)
{
    // Running requests keep the provider stored in their entry; the new one serves what pump
    // starts later. An arriving tile is cached under the key of the current layer, so both layers
    // must share a tileSetKey.
    m_layer = std::move(layer);
    m_provider = std::move(provider);
}

void TileLoader::setMaxParallel(int count)
{
    // At least one slot remains, or the queue would never drain. Lowering the count cancels
    // nothing: pump just starts no request until m_inFlight falls below it.
    m_maxParallel = std::max(1, count);
    pump();
}

quint64 TileLoader::packed(const TileCoord &tile)
{
    // Keys are unique while x and y stay below 2^29 and z below 64, since y fills bits 0 to 28, x
    // bits 29 to 57 and z the rest.
    return (quint64(quint32(tile.z)) << 58) | (quint64(quint32(tile.x)) << 29) | quint64(quint32(tile.y));
}

QString TileLoader::cacheKey(const TileCoord &tile) const
{
    return TileImageCache::key(m_layer.tileSetKey(), tile, m_devicePixelRatio);
}

void TileLoader::cancelAll()
{
    for (Entry &entry : m_entries) {
        // The entry's own provider issued the ticket; m_provider may have been replaced since.
        if (entry.state == State::loading && entry.provider)
            entry.provider->cancel(entry.ticket);
    }
    m_entries.clear();
    m_queue.clear();
    m_wanted.clear();
    m_inFlight = 0;
    m_retryTimer.cancel();
}

void TileLoader::setWanted(const QList<TileCoord> &tiles, qreal devicePixelRatio)
{
    // The ratio is part of both the request and the cache key, so nothing pending for the old one
    // is of use. Failure records go too.
    if (devicePixelRatio != m_devicePixelRatio) {
        cancelAll();
        m_devicePixelRatio = devicePixelRatio;
    }
    QHash<quint64, TileCoord> wanted;
    wanted.reserve(tiles.size());
    for (const TileCoord &tile : tiles)
        wanted.insert(packed(tile), tile);

    // Tiles that left the view: requests are given up, the queue forgets them.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Failed and notFound records outlive the view, so panning away and back neither resets a
        // backoff nor repeats a hopeless request.
        if (wanted.contains(it.key()) || it->state == State::failed || it->state == State::notFound) {
            ++it;
            continue;
        }
        if (it->state == State::loading) {
            if (it->provider)
                it->provider->cancel(it->ticket);
            --m_inFlight;
        }
        it = m_entries.erase(it);
    }

    const qint64 now = Clock::instance().nowMs();
    m_queue.clear();
    for (const TileCoord &tile : tiles) {
        const quint64 id = packed(tile);
        auto found = m_entries.find(id);
        if (found == m_entries.end()) {
            // A cached tile needs no entry. Since finished erases the entry on success, a tile
            // evicted from the cache later is queued afresh here.
            if (m_cache.contains(cacheKey(tile)))
                continue;
            m_entries.insert(id, Entry{});
            m_queue.append(tile);
            continue;
        }
        // Tiles that are loading, notFound or failed with a retry time still ahead are left as
        // they are.
        if (found->state == State::queued
            || (found->state == State::failed && found->retryAtMs <= now && !m_cache.contains(cacheKey(tile)))) {
            found->state = State::queued;
            m_queue.append(tile);
        }
    }
    // Entries still marked queued but no longer wanted are gone above; the queue is in wanted order.
    prune(wanted);
    // Must be set before scheduleRetry, which looks only at failed tiles found in m_wanted.
    m_wanted = std::move(wanted);
    pump();
    scheduleRetry();
}

void TileLoader::prune(const QHash<quint64, TileCoord> &wanted)
{
    if (m_entries.size() <= maxRememberedTiles)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end() && m_entries.size() > maxRememberedTiles;) {
        if (!wanted.contains(it.key()) && (it->state == State::failed || it->state == State::notFound))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void TileLoader::pump()
{
    if (!m_provider)
        return;
    while (m_inFlight < m_maxParallel && !m_queue.isEmpty()) {
        const TileCoord tile = m_queue.takeFirst();
        auto found = m_entries.find(packed(tile));
        // A tile listed twice is queued twice; the second copy is skipped here because the first
        // already made it loading.
        if (found == m_entries.end() || found->state != State::queued)
            continue;
        found->state = State::loading;
        found->provider = m_provider;
        ++m_inFlight;
        const TileRequest request{.tile = tile,
                                  .urlTemplate = m_layer.urlTemplate,
                                  .userAgent = m_layer.userAgent,
                                  .devicePixelRatio = m_devicePixelRatio};
        // The callback may outlive the loader. m_alive goes with the loader, so a failed lock
        // keeps the lambda from touching a dead this.
        std::weak_ptr<bool> alive = m_alive;
        const quint64 ticket = m_provider->requestTile(request, [this, alive, tile](const TileResult &result) {
            if (alive.lock())
                finished(tile, result);
        });
        // The entry may not survive a provider that broke its promise and answered inside requestTile.
        found = m_entries.find(packed(tile));
        if (found != m_entries.end() && found->state == State::loading)
            found->ticket = ticket;
    }
}

void TileLoader::finished(const TileCoord &tile, const TileResult &result)
{
    auto found = m_entries.find(packed(tile));
    // Ignoring answers for entries that are gone or not loading keeps m_inFlight from being
    // lowered twice.
    if (found == m_entries.end() || found->state != State::loading)
        return;
    --m_inFlight;
    switch (result.status) {
    case TileStatus::ok:
        if (!result.image.isNull()) {
            // Erased before m_arrived runs, so the callback sees a settled table, and found is not
            // used after it.
            m_entries.erase(found);
            m_cache.insert(cacheKey(tile), result.image);
            m_arrived(tile);
            break;
        }
        // An ok answer with a null image counts as a failure and backs off, instead of caching an
        // empty tile.
        [[fallthrough]];
    case TileStatus::failed:
        found->state = State::failed;
        found->attempts += 1;
        found->retryAtMs = Clock::instance().nowMs() + retryDelayMs(found->attempts);
        found->provider.reset();
        scheduleRetry();
        break;
    case TileStatus::notFound:
        found->state = State::notFound;
        found->provider.reset();
        break;
    }
    pump();
}

void TileLoader::scheduleRetry()
{
    qint64 earliest = std::numeric_limits<qint64>::max();
    // Only tiles in view are retried; the others keep their record until they come back.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->state == State::failed && m_wanted.contains(it.key()))
            earliest = std::min(earliest, it->retryAtMs);
    }
    // The maximum doubles as the mark that no wanted tile has failed.
    if (earliest == std::numeric_limits<qint64>::max()) {
        m_retryTimer.cancel();
        return;
    }
    m_retryTimer.start(std::max<qint64>(0, earliest - Clock::instance().nowMs()), [this] { m_retryDue(); });
}

} // namespace bw::map
