#pragma once

#include "mapview/tile_provider.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <utility>

namespace bw::map {

// Decoded tiles kept in memory for one view, across its layers and their rebuilds; the least
// recently used ones go first once the images pass the byte limit.
class TileImageCache {
public:
    explicit TileImageCache(qint64 limitBytes = 96ll * 1024 * 1024) : m_limit(limitBytes) {}

    static QString key(const QString &tileSet, const TileCoord &tile, qreal devicePixelRatio);

    void setLimit(qint64 bytes);
    qint64 limit() const { return m_limit; }
    qint64 bytes() const { return m_bytes; }
    int count() const { return int(m_index.size()); }

    // Marks the entry as just used.
    const QImage *find(const QString &key);
    bool contains(const QString &key) const { return m_index.contains(key); }
    void insert(const QString &key, QImage image);
    void clear();

private:
    using Entry = std::pair<QString, QImage>;
    void trim();

    qint64 m_limit;
    qint64 m_bytes = 0;
    std::list<Entry> m_entries; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace bw::map
