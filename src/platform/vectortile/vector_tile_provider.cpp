/*
 * Turns tile requests into drawn images on worker threads and hands each answer back through the
 * event loop. For a valid tile, requestTile registers a ticket and starts a job, which finds the
 * decoded data in the cache or reads, unpacks and decodes it, then renders it. The set of live
 * tickets decides whether an answer still counts: cancel and the destructor take tickets out of
 * it, and a queued answer calls its callback only if it can still take out its own.
 */
#include "vectortile/vector_tile_provider.h"

#include "vectortile/gzip.h"
#include "vectortile/mvt.h"
#include "vectortile/renderer.h"

#include <QMetaObject>

#include <list>
#include <mutex>
#include <unordered_set>

namespace bw::vt {

namespace {

using bw::map::TileCoord;
using bw::map::TileResult;
using bw::map::TileStatus;

// Decoded tiles kept for the overzoomed children of one ancestor, which all read the same data.
class DecodedCache {
public:
    // A hit moves its entry to the front, so the list runs from the latest used to the longest
    // unused; even a lookup changes the list and needs the lock.
    std::shared_ptr<const Tile> find(const TileCoord &coord)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->first == coord) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->second;
            }
        return nullptr;
    }

    void insert(const TileCoord &coord, std::shared_ptr<const Tile> tile)
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace_front(coord, std::move(tile));
        // The ninth entry pushes out the last one; a worker still drawing from that tile keeps it
        // alive through its own pointer.
        if (m_entries.size() > kCapacity)
            m_entries.pop_back();
    }

private:
    static constexpr std::size_t kCapacity = 8;
    std::mutex m_mutex;
    std::list<std::pair<TileCoord, std::shared_ptr<const Tile>>> m_entries;
};

} // namespace

struct VectorTileProvider::Shared {
    std::mutex mutex;
    std::unordered_set<quint64> live;
    DecodedCache cache;

    // Only a hint for leaving early: a ticket may be cancelled right after the check, so finish
    // has the last word.
    bool isLive(quint64 ticket)
    {
        std::lock_guard lock(mutex);
        return live.count(ticket) != 0;
    }
    // True once for a live ticket: the one answer that may be delivered.
    bool finish(quint64 ticket)
    {
        std::lock_guard lock(mutex);
        return live.erase(ticket) != 0;
    }
};

VectorTileProvider::VectorTileProvider(std::shared_ptr<bw::map::TileBytesSource> source,
                                       std::shared_ptr<const Style> style, Options options)
    : m_source(std::move(source)), m_style(std::move(style)), m_options(std::move(options)),
      m_shared(std::make_shared<Shared>()), m_receiver(std::make_unique<QObject>())
{
    // minZoom is settled first because it is the lower bound for maxZoom: 5 and 3 become 5 and 5.
    // The limit of 30 keeps 1 << z inside an int.
    m_options.minZoom = std::clamp(m_options.minZoom, 0, 30);
    m_options.maxZoom = std::clamp(m_options.maxZoom, m_options.minZoom, 30);
    m_pool.setMaxThreadCount(std::max(1, m_options.threads));
    if (m_style) {
        const QStringList styleSources = m_style->vectorSources();
        QStringList chosen;
        for (const QString &name : m_options.sourceNames)
            if (styleSources.contains(name))
                chosen << name;
        if (chosen.isEmpty())
            chosen = styleSources;
        for (const QString &name : chosen)
            m_sources.push_back(name.toStdString());
    }
}

VectorTileProvider::~VectorTileProvider()
{
    {
        // The lock is released before the wait below; a worker blocked in isLive would otherwise
        // never finish.
        std::lock_guard lock(m_shared->mutex);
        m_shared->live.clear();
    }
    m_pool.clear();
    m_pool.waitForDone();
    // Answers already queued go with their receiver.
    m_receiver.reset();
}

quint64 VectorTileProvider::requestTile(const bw::map::TileRequest &request, Callback done)
{
    const quint64 ticket = m_nextTicket++;
    {
        // The ticket must be live before the job starts, or the worker's first check would drop
        // the request.
        std::lock_guard lock(m_shared->mutex);
        m_shared->live.insert(ticket);
    }
    const TileCoord tile = request.tile;
    const qreal ratio = request.devicePixelRatio > 0 ? request.devicePixelRatio : 1.0;
    auto shared = m_shared;
    // Deleted only after the pool has finished, so workers may post to it freely.
    QObject *receiver = m_receiver.get();
    // finish runs when the queued call is handled, not when it is posted, so a cancel in between
    // still silences the answer.
    auto deliver = [shared, receiver, ticket, done = std::move(done)](TileResult result) mutable {
        QMetaObject::invokeMethod(
            receiver,
            [shared, ticket, done = std::move(done), result = std::move(result)] {
                if (shared->finish(ticket))
                    done(result);
            },
            Qt::QueuedConnection);
    };

    // Zoom z has 2^z columns and rows, so z = 3 allows indices 0 to 7; an out-of-range zoom gives
    // 0 and is never used as a shift.
    const int maxIndex = tile.z >= 0 && tile.z <= 30 ? (1 << tile.z) : 0;
    if (tile.z < m_options.minZoom || tile.z > 30 || tile.x < 0 || tile.y < 0 || tile.x >= maxIndex
        || tile.y >= maxIndex || !m_style) {
        deliver(TileResult{TileStatus::notFound, {}, {}});
        return ticket;
    }

    m_pool.start([shared, ticket, tile, ratio, source = m_source, style = m_style, sources = m_sources,
                  maxZoom = m_options.maxZoom, tileSize = m_options.tileSize, deliver = std::move(deliver)]() mutable {
        if (!shared->isLive(ticket))
            return;
        // With maxZoom 16, tile 18/140001/5 has dz = 2 and reads 16/35000/1; the 4 by 4 tiles
        // under that ancestor share its cache entry.
        const int dataZoom = std::min(tile.z, maxZoom);
        const int dz = tile.z - dataZoom;
        const TileCoord dataTile{dataZoom, tile.x >> dz, tile.y >> dz};
        std::shared_ptr<const Tile> decoded = shared->cache.find(dataTile);
        if (!decoded) {
            const std::optional<QByteArray> stored = source ? source->readTile(dataTile) : std::nullopt;
            if (!stored) {
                deliver(TileResult{TileStatus::notFound, {}, {}});
                return;
            }
            // Checked again so that a tile cancelled during the read is not unpacked and decoded.
            if (!shared->isLive(ticket))
                return;
            QString error;
            const std::optional<QByteArray> bytes = tileBytes(*stored, &error);
            if (!bytes) {
                deliver(TileResult{TileStatus::notFound, {}, error});
                return;
            }
            DecodeResult result = decodeTile(std::string_view(bytes->constData(), std::size_t(bytes->size())));
            if (!result.tile) {
                deliver(TileResult{TileStatus::notFound, {}, result.error});
                return;
            }
            decoded = std::make_shared<const Tile>(std::move(*result.tile));
            shared->cache.insert(dataTile, decoded);
        }
        if (!shared->isLive(ticket))
            return;
        RenderRequest render{tile, dataZoom, tileSize, ratio, sources};
        QImage image = renderTile(*decoded, *style, render);
        if (image.isNull()) {
            deliver(TileResult{TileStatus::failed, {}, QStringLiteral("tile image could not be made")});
            return;
        }
        deliver(TileResult{TileStatus::ok, std::move(image), {}});
    });
    return ticket;
}

// A running job is not interrupted; it leaves at its next isLive check. An unknown or already
// answered ticket changes nothing.
void VectorTileProvider::cancel(quint64 ticket)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->live.erase(ticket);
}

} // namespace bw::vt
