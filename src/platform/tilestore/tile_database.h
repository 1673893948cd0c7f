#pragma once

#include "sqlite/database.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace bw::tiles {

struct StoredTile {
    QByteArray bytes;
    qint64 lastModifiedMs = 0;
};

struct TileWrite {
    QString url;
    QByteArray bytes;
    qint64 lastModifiedMs = 0;
};

// One archive store's outcome of an import.
struct StoreImportState {
    bool hadConflict = false;           // a store of that name existed before
    std::optional<QString> newStoreName; // the store that received its tiles

    friend bool operator==(const StoreImportState &, const StoreImportState &) = default;
};

struct ImportResult {
    qint64 tileCount = 0;
    QMap<QString, StoreImportState> storesToStates;
};

// The tile store's database: named stores of tiles keyed by their URL. Synchronous; it belongs to
// the store's worker thread, which alone calls it.
class TileDatabase {
public:
    static constexpr qint64 schemaVersion = 1;
    static constexpr qint64 defaultMaxSizeKiB = 10'000'000;
    // One tile larger than this is no map tile; archives and downloads holding one are refused.
    static constexpr int maxTileBytes = 8 * 1024 * 1024;

    // Opens (creating when missing) the database in `rootFolder`. Throws SqliteError or
    // TileStoreError when the file cannot be used (for example a newer schema).
    explicit TileDatabase(const QString &rootFolder, qint64 maxSizeKiB = defaultMaxSizeKiB);

    static QString databaseFileName() { return QStringLiteral("tiles.db"); }
    const QString &rootFolder() const { return m_root; }

    // An existing store stays untouched.
    void createStore(const QString &name);
    // Removes the store and its tiles and gives the disk space back; a missing store is no error.
    void deleteStore(const QString &name);
    bool storeExists(const QString &name);
    qint64 tileCount(const QString &store);
    double sizeKiB(const QString &store);

    std::optional<StoredTile> readTile(const QString &store, const QString &url);
    // Writes the tiles in one transaction; `createMissing` false only replaces tiles already there.
    // Returns the number of tiles written; a store that does not exist receives none.
    int writeTiles(const QString &store, const QList<TileWrite> &tiles, bool createMissing = true);

    // Writes the named stores into a new archive at `path`; returns the number of tiles in it.
    qint64 exportStores(const QStringList &stores, const QString &path);
    // Merges every store of the archive at `path` into this database.
    ImportResult importArchive(const QString &path);
    QStringList listArchiveStores(const QString &path);

    // The size of the database file and its write-ahead log, in bytes.
    qint64 fileBytes() const;

private:
    class WorkFolder;
    std::optional<qint64> storeId(const QString &name);
    // Verifies the archive at `path` and opens a working copy of its body in `work`.
    std::unique_ptr<sqlite::Database> openArchive(const QString &path, const QString &work);

    QString m_root;
    std::unique_ptr<sqlite::Database> m_db;
    sqlite::Statement m_readTile;
    sqlite::Statement m_upsertTile;
    sqlite::Statement m_updateTile;
    int m_workCounter = 0;
};

} // namespace bw::tiles
