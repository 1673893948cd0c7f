#pragma once

#include "core/clock.h"
#include "mapview/map_layers.h"
#include "mapview/tile_image_cache.h"
#include "mapview/tile_provider.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace bw::map {

// The loading side of one tile layer of a view: asks its provider for the tiles the view wants,
// at most `maxParallel` at a time, nearest the centre first; cancels those that left the view;
// puts what arrives into the view's memory cache; retries failed tiles with a growing pause
// (1 s, 2 s, 4 s ... up to a minute) on the process clock, and never asks again for a tile the
// provider does not have.
class TileLoader {
public:
    // `arrived` is called for every tile put into the cache, `retryDue` when failed tiles may be
    // asked for again (the view then hands in its wanted tiles anew).
    TileLoader(TileLayer layer, std::shared_ptr<TileProvider> provider, TileImageCache &cache,
               std::function<void(const TileCoord &)> arrived, std::function<void()> retryDue);
    ~TileLoader();
    TileLoader(const TileLoader &) = delete;
    TileLoader &operator=(const TileLoader &) = delete;

    const TileLayer &layer() const { return m_layer; }
    // The same tile set with new settings or a new provider: loaded tiles and failures stay.
    void replaceLayer(TileLayer layer, std::shared_ptr<TileProvider> provider);
    void setMaxParallel(int count);

    // The tiles the view shows now, nearest the centre first.
    void setWanted(const QList<TileCoord> &tiles, qreal devicePixelRatio);

    QString cacheKey(const TileCoord &tile) const;
    int queuedCount() const { return int(m_queue.size()); }
    int inFlightCount() const { return m_inFlight; }

private:
    enum class State { queued, loading, failed, notFound };
    struct Entry {
        State state = State::queued;
        quint64 ticket = 0;
        std::shared_ptr<TileProvider> provider; // the one asked, kept for its cancel
        int attempts = 0;
        qint64 retryAtMs = 0;
    };

    static quint64 packed(const TileCoord &tile);
    void pump();
    void finished(const TileCoord &tile, const TileResult &result);
    void scheduleRetry();
    void cancelAll();
    void prune(const QHash<quint64, TileCoord> &wanted);

    TileLayer m_layer;
    std::shared_ptr<TileProvider> m_provider;
    TileImageCache &m_cache;
    std::function<void(const TileCoord &)> m_arrived;
    std::function<void()> m_retryDue;
    qreal m_devicePixelRatio = 1.0;
    int m_maxParallel = 6;
    int m_inFlight = 0;
    QHash<quint64, Entry> m_entries;
    QHash<quint64, TileCoord> m_wanted;
    QList<TileCoord> m_queue;
    OneShotTimer m_retryTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace bw::map
