/*
 * Keeps decoded images in least-recently-used order under a byte limit. A list holds the entries
 * and a hash maps each key to its list node, so a lookup, a move to the front and an eviction need
 * no scan. List, hash and byte total must change together.
 */
#include "mapview/tile_image_cache.h"

namespace bw::map {

QString TileImageCache::key(const QString &tileSet, const TileCoord &tile, qreal devicePixelRatio)
{
    return tileSet + QLatin1Char('|') + QString::number(tile.z) + QLatin1Char('/') + QString::number(tile.x)
        + QLatin1Char('/') + QString::number(tile.y) + QLatin1Char('@') + QString::number(devicePixelRatio);
}

void TileImageCache::setLimit(qint64 bytes)
{
    m_limit = bytes;
    trim();
}

const QImage *TileImageCache::find(const QString &key)
{
    // The returned pointer refers to the list node, so it dangles once that entry is replaced,
    // evicted or cleared.
    auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    // splice relinks the node without moving the image, so the iterator held in m_index stays
    // valid.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return &m_entries.front().second;
}

void TileImageCache::insert(const QString &key, QImage image)
{
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_bytes -= found.value()->second.sizeInBytes();
        m_entries.erase(found.value());
        m_index.erase(found);
    }
    m_bytes += image.sizeInBytes();
    m_entries.emplace_front(key, std::move(image));
    m_index.insert(key, m_entries.begin());
    trim();
}

void TileImageCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

void TileImageCache::trim()
{
    // The newest entry always stays, so a tile larger than the limit can still be drawn once.
    while (m_bytes > m_limit && m_entries.size() > 1) {
        m_bytes -= m_entries.back().second.sizeInBytes();
        m_index.remove(m_entries.back().first);
        m_entries.pop_back();
    }
}

} // namespace bw::map
