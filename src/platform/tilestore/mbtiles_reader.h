#pragma once

#include "mapview/tile_provider.h"
#include "sqlite/database.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace bw::tiles {

// An MBTiles file (tables `metadata` and `tiles`) opened read-only as outside input: its schema is
// not trusted, its values and the work of each statement are bounded. Not thread-safe.
class MbtilesReader {
public:
    static constexpr int maxMetadataRows = 10'000;

    // Throws sqlite::SqliteError when the file cannot be opened as a database.
    explicit MbtilesReader(const QString &path);

    // Every row of `metadata` as (name, value), in table order. Throws SqliteError when the table
    // is missing or has no "name" and "value" columns.
    QList<std::pair<QString, QString>> metadataRows();

    // The stored bytes of tile z/x/y (y from the north; the file counts rows from the south),
    // nullopt when the file has no such tile. Throws SqliteError.
    std::optional<QByteArray> tileData(const map::TileCoord &tile);

private:
    sqlite::Database m_db;
    sqlite::Statement m_tile;
};

// The tiles of an MBTiles file for the vector tile layer: one connection, opened once and reused,
// shared by the threads that read it one at a time.
class MbtilesTileSource final : public map::TileBytesSource {
public:
    // A vector tile that inflates past this is no map tile.
    static constexpr qsizetype maxInflatedBytes = 8 * 1024 * 1024;

    // Throws sqlite::SqliteError when the file cannot be opened.
    MbtilesTileSource(const QString &path, bool gzipTiles);

    std::optional<QByteArray> readTile(const map::TileCoord &tile) override;

    // Tiles that could not be read or inflated so far (answered as missing).
    int failures() const;

private:
    mutable std::mutex m_mutex;
    MbtilesReader m_reader;
    bool m_gzip;
    int m_failures = 0;
};

} // namespace bw::tiles
