#include "tilestore/tile_database.h"

#include "tilestore/archive_trailer.h"
#include "tilestore/tile_store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <utility>

namespace bw::tiles {

using sqlite::Database;
using sqlite::SqliteError;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

// The schema, as SQLite keeps its text in sqlite_master: an archive is accepted only when its
// schema is exactly this (no views, triggers or other objects that could run on our side).
constexpr const char *storesSql = "CREATE TABLE stores (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)";
// Archives are compared with this text character by character, so even a changed space makes
// archives written before it be refused. The two UNIQUE rules give the automatic indexes that
// openArchive expects.
constexpr const char *tilesSql =
    "CREATE TABLE tiles (id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL, url TEXT NOT NULL, "
    "bytes BLOB NOT NULL, size INTEGER NOT NULL, last_modified INTEGER NOT NULL, UNIQUE (store_id, url))";

constexpr int maxStoreNameLength = 1000;
constexpr int maxUrlLength = 8192;

QStringList storeNamesIn(Database &db)
{
    QStringList names;
    Statement statement = db.prepare("SELECT name FROM stores ORDER BY id");
    while (statement.step())
        names << statement.columnText(0);
    return names;
}

void createSchema(Database &db)
{
    db.exec(storesSql);
    db.exec(tilesSql);
    db.setUserVersion(TileDatabase::schemaVersion);
}

// A crafted archive must not keep a worker busy for ever.
Database::Limits archiveLimits()
{
    Database::Limits limits;
    limits.maxValueBytes = TileDatabase::maxTileBytes + 1024;
    limits.maxStepsPerStatement = 50'000'000;
    return limits;
}

bool copyBody(const QString &from, qint64 bytes, const QString &to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    qint64 left = bytes;
    while (left > 0) {
        chunk = in.read(std::min<qint64>(left, 1 << 20));
        // Running out of input early is a failure, not a short copy. The partial file stays here;
        // the caller's WorkFolder removes it.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
        left -= chunk.size();
    }
    return out.flush();
}

} // namespace

// A folder of the store's root used by one export, import or listing, removed when done however
// the operation ended.
class TileDatabase::WorkFolder {
public:
    WorkFolder(const QString &root, const QString &name) : m_path(QDir(root).filePath(name))
    {
        // Files left by a run that was cut off go first; an old archive.db would make createSchema
        // fail because its tables exist.
        QDir(m_path).removeRecursively();
        if (!QDir().mkpath(m_path))
            throw TileStoreError(QStringLiteral("Cannot create the working folder ") + m_path);
    }
    // A Database on a file in here must be closed before this runs, since some platforms do not
    // remove open files; callers declare the WorkFolder first so that it is destroyed last.
    ~WorkFolder() { QDir(m_path).removeRecursively(); }
    QString file(const QString &name) const { return QDir(m_path).filePath(name); }

private:
    QString m_path;
};

TileDatabase::TileDatabase(const QString &rootFolder, qint64 maxSizeKiB) : m_root(rootFolder)
{
    if (!QDir().mkpath(rootFolder))
        throw TileStoreError(QStringLiteral("Cannot create the tile store folder ") + rootFolder);
    m_db = std::make_unique<Database>(QDir(rootFolder).filePath(databaseFileName()), Database::Mode::readWriteCreate);
    const qint64 version = m_db->userVersion();
    if (version > schemaVersion)
        throw TileStoreError(QStringLiteral("The tile store was written by a newer version (schema ")
                             + QString::number(version) + QStringLiteral(")"));
    if (version == 0) {
        // auto_vacuum must be chosen before the first table exists.
        m_db->exec("PRAGMA auto_vacuum = INCREMENTAL");
        // Tables and version are committed together: an interrupted start leaves version 0, and
        // the next one creates them again.
        Transaction transaction(*m_db);
        createSchema(*m_db);
        transaction.commit();
    }
    m_db->exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL syncs at checkpoints, not at commits: a power cut may lose the latest
    // commits but does not corrupt the file.
    m_db->exec("PRAGMA synchronous = NORMAL");
    // Bulk downloads write tens of megabytes: checkpoint (and sync) every 16 MiB, not every 4.
    m_db->exec("PRAGMA wal_autocheckpoint = 4096");
    Statement pageSize = m_db->prepare("PRAGMA page_size");
    const qint64 page = pageSize.step() ? pageSize.columnInt64(0) : 4096;
    // The limit is in pages: 1,048,576 KiB at 4096 bytes a page gives 262,144. It is not kept in
    // the file, so it is set at each open; 512 is SQLite's smallest page size and rules out
    // dividing by zero.
    const QByteArray maxPages = QByteArray::number(maxSizeKiB * 1024 / std::max<qint64>(page, 512));
    m_db->exec(("PRAGMA max_page_count = " + maxPages).constData());
    m_readTile = m_db->prepare("SELECT tiles.bytes, tiles.last_modified FROM tiles JOIN stores ON stores.id = tiles.store_id "
                               "WHERE stores.name = ? AND tiles.url = ?");
    m_upsertTile = m_db->prepare("INSERT INTO tiles (store_id, url, bytes, size, last_modified) VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT (store_id, url) DO UPDATE SET bytes = excluded.bytes, "
                                 "size = excluded.size, last_modified = excluded.last_modified");
    // Numbered to match the order of the upsert's values, so writeTiles binds both statements the
    // same way.
    m_updateTile = m_db->prepare("UPDATE tiles SET bytes = ?3, size = ?4, last_modified = ?5 WHERE store_id = ?1 AND url = ?2");
}

std::optional<qint64> TileDatabase::storeId(const QString &name)
{
    Statement statement = m_db->prepare("SELECT id FROM stores WHERE name = ?");
    statement.bind(1, name);
    if (!statement.step())
        return std::nullopt;
    return statement.columnInt64(0);
}

void TileDatabase::createStore(const QString &name)
{
    Statement statement = m_db->prepare("INSERT OR IGNORE INTO stores (name) VALUES (?)");
    statement.bind(1, name).run();
}

void TileDatabase::deleteStore(const QString &name)
{
    const std::optional<qint64> id = storeId(name);
    if (!id)
        return;
    {
        // The block ends the transaction first, because a checkpoint cannot run inside one. Tiles
        // have no foreign key to their store, so they are deleted explicitly, and both deletes
        // take effect together.
        Transaction transaction(*m_db);
        Statement tiles = m_db->prepare("DELETE FROM tiles WHERE store_id = ?");
        tiles.bind(1, *id).run();
        Statement store = m_db->prepare("DELETE FROM stores WHERE id = ?");
        store.bind(1, *id).run();
        transaction.commit();
    }
    // Free pages go back to the file system: first out of the log, then off the file's end.
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Depends on auto_vacuum having been set to INCREMENTAL before the first table; without a page
    // count it works through the whole free list.
    m_db->exec("PRAGMA incremental_vacuum");
    // The vacuum is itself written to the log, so the file shrinks at this second checkpoint.
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool TileDatabase::storeExists(const QString &name) { return storeId(name).has_value(); }


qint64 TileDatabase::tileCount(const QString &store)
{
    Statement statement =
        m_db->prepare("SELECT count(*) FROM tiles JOIN stores ON stores.id = tiles.store_id WHERE stores.name = ?");
    statement.bind(1, store);
    return statement.step() ? statement.columnInt64(0) : 0;
}

double TileDatabase::sizeKiB(const QString &store)
{
    // sum over no rows is NULL, hence coalesce. Tiles of 1024 and 512 bytes give 1.5; URLs and
    // indexes are not counted.
    Statement statement = m_db->prepare(
        "SELECT coalesce(sum(size), 0) FROM tiles JOIN stores ON stores.id = tiles.store_id WHERE stores.name = ?");
    statement.bind(1, store);
    return statement.step() ? double(statement.columnInt64(0)) / 1024.0 : 0.0;
}

std::optional<StoredTile> TileDatabase::readTile(const QString &store, const QString &url)
{
    m_readTile.reset();
    m_readTile.bind(1, store).bind(2, url);
    if (!m_readTile.step())
        return std::nullopt;
    StoredTile tile{m_readTile.columnBlob(0), m_readTile.columnInt64(1)};
    // The values are read out before this reset, which ends the row. A statement left open would
    // hold a read transaction and keep checkpoints from emptying the log.
    m_readTile.reset();
    return tile;
}

int TileDatabase::writeTiles(const QString &store, const QList<TileWrite> &tiles, bool createMissing)
{
    if (tiles.isEmpty())
        return 0;
    Transaction transaction(*m_db);
    const std::optional<qint64> id = storeId(store);
    if (!id)
        return 0;
    Statement &statement = createMissing ? m_upsertTile : m_updateTile;
    int written = 0;
    for (const TileWrite &tile : tiles) {
        statement.reset();
        statement.bind(1, *id).bind(2, tile.url).bindBlob(3, tile.bytes).bind(4, qint64(tile.bytes.size()))
            .bind(5, tile.lastModifiedMs);
        statement.run();
        // An update that finds no row adds 0: of three tiles with two stored, m_updateTile gives 2
        // and m_upsertTile 3.
        written += m_db->changes();
    }
    statement.reset();
    transaction.commit();
    return written;
}

qint64 TileDatabase::exportStores(const QStringList &stores, const QString &path)
{
    WorkFolder work(m_root, QStringLiteral("export"));
    const QString body = work.file(QStringLiteral("archive.db"));
    {
        Database archiveDb(body, Database::Mode::readWriteCreate);
        Transaction transaction(archiveDb);
        createSchema(archiveDb);
        transaction.commit();
    }
    qint64 exported = 0;
    Statement attach = m_db->prepare("ATTACH DATABASE ? AS archive");
    attach.bind(1, body).run();
    try {
        Transaction transaction(*m_db);
        Statement addStore = m_db->prepare("INSERT INTO archive.stores (name) VALUES (?)");
        // Ids are looked up by name because the archive numbers its stores anew: exporting the
        // store with id 7 alone gives it id 1.
        Statement copyTiles = m_db->prepare(
            "INSERT INTO archive.tiles (store_id, url, bytes, size, last_modified) "
            "SELECT (SELECT id FROM archive.stores WHERE name = ?1), url, bytes, size, last_modified "
            "FROM main.tiles WHERE store_id = (SELECT id FROM main.stores WHERE name = ?1)");
        for (const QString &store : stores) {
            if (!storeExists(store))
                continue;
            // A name listed twice breaks the UNIQUE rule and ends the export with an error; an
            // unknown one was skipped above.
            addStore.reset();
            addStore.bind(1, store).run();
            copyTiles.reset();
            copyTiles.bind(1, store).run();
            exported += m_db->changes();
        }
        transaction.commit();
    } catch (...) {
        // The transaction and both statements are gone by now, as locals of the try block; DETACH
        // fails while the archive is still in use.
        m_db->exec("DETACH DATABASE archive");
        throw;
    }
    m_db->exec("DETACH DATABASE archive");

    QFile file(body);
    const QByteArray trailer = archive::trailer();
    // Appended after DETACH, once SQLite no longer has the file open; the flush brings a failed
    // write to light here.
    if (!file.open(QIODevice::Append) || file.write(trailer) != trailer.size() || !file.flush())
        throw TileStoreError(QStringLiteral("Cannot write the archive: ") + file.errorString());
    file.close();
    if (QFileInfo(path).isDir())
        throw TileStoreError::importPathNotFile();
    // QFile::rename does not overwrite, so the old file goes first, after the archive is complete.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw TileStoreError(QStringLiteral("Cannot replace ") + path);
    if (!QFile::rename(body, path) && !QFile::copy(body, path))
        throw TileStoreError(QStringLiteral("Cannot write the archive to ") + path);
    return exported;
}

// The returned database reads workFile, so the caller's WorkFolder must outlive it.
std::unique_ptr<Database> TileDatabase::openArchive(const QString &path, const QString &workFile)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw TileStoreError::importPathNotExists(path);
    if (!info.isFile())
        throw TileStoreError::importPathNotFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TileStoreError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    const qint64 size = file.size();
    // A file shorter than the trailer is read whole and left to checkTrailer to judge.
    const qint64 tailSize = std::min<qint64>(size, archive::trailerSize);
    if (!file.seek(size - tailSize))
        throw TileStoreError(QStringLiteral("Cannot read ") + path);
    const QByteArray tail = file.read(tailSize);
    file.close();
    switch (archive::checkTrailer(tail, size)) {
    case archive::TrailerCheck::ok: break;
    case archive::TrailerCheck::notQeltStandard: throw TileStoreError::notQeltStandard();
    case archive::TrailerCheck::notBackendCompatible: throw TileStoreError::notBackendCompatible();
    }
    if (!copyBody(path, size - archive::trailerSize, workFile))
        throw TileStoreError(QStringLiteral("Cannot copy the archive ") + path);

    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(workFile, Database::Mode::readOnly, archiveLimits());
        // Exactly our tables and their own indexes; anything else is no archive of ours.
        QSet<QString> objects;
        // The automatic indexes have a NULL sql, which becomes an empty last part.
        Statement schema = db->prepare("SELECT type, name, coalesce(sql, '') FROM sqlite_master");
        while (schema.step())
            objects.insert(schema.columnText(0) + u'|' + schema.columnText(1) + u'|' + schema.columnText(2));
        const QSet<QString> expected = {
            QStringLiteral("table|stores|") + QString::fromLatin1(storesSql),
            QStringLiteral("table|tiles|") + QString::fromLatin1(tilesSql),
            QStringLiteral("index|sqlite_autoindex_stores_1|"),
            QStringLiteral("index|sqlite_autoindex_tiles_1|"),
        };
        const qint64 version = db->userVersion();
        // Set equality refuses a missing object as well as an extra one; version 0 is what SQLite
        // reports when none was set.
        if (objects != expected || version < 1 || version > schemaVersion)
            throw TileStoreError::notQeltStandard();
    } catch (const SqliteError &) {
        throw TileStoreError::notQeltStandard();
    }
    return db;
}

QStringList TileDatabase::listArchiveStores(const QString &path)
{
    WorkFolder work(m_root, QStringLiteral("list_") + QString::number(++m_workCounter));
    std::unique_ptr<Database> archiveDb = openArchive(path, work.file(QStringLiteral("archive.db")));
    return storeNamesIn(*archiveDb);
}

ImportResult TileDatabase::importArchive(const QString &path)
{
    WorkFolder work(m_root, QStringLiteral("import_") + QString::number(++m_workCounter));
    std::unique_ptr<Database> archiveDb = openArchive(path, work.file(QStringLiteral("archive.db")));

    QList<std::pair<qint64, QString>> archiveStores;
    Statement stores = archiveDb->prepare("SELECT id, name FROM stores ORDER BY id");
    while (stores.step()) {
        const QString name = stores.columnText(1);
        if (!stores.isInteger(0) || name.isEmpty() || name.size() > maxStoreNameLength)
            throw TileStoreError::notQeltStandard();
        archiveStores.append({stores.columnInt64(0), name});
    }

    ImportResult result;
    // One transaction for the whole archive: a bad row halfway throws and leaves our stores as
    // they were.
    Transaction transaction(*m_db);
    Statement tiles = archiveDb->prepare("SELECT url, bytes, last_modified FROM tiles WHERE store_id = ?");
    for (const auto &[archiveId, name] : archiveStores) {
        // A store that exists is merged into: tiles with the same URL are replaced, others stay.
        std::optional<qint64> id = storeId(name);
        const bool existed = id.has_value();
        if (!existed) {
            createStore(name);
            id = storeId(name);
        }
        tiles.reset();
        tiles.bind(1, archiveId);
        while (tiles.step()) {
            const QString url = tiles.columnText(0);
            // SQLite column types are not binding, so a BLOB column may hold text; the values are
            // checked row by row.
            if (!tiles.isBlob(1) || !tiles.isInteger(2) || url.isEmpty() || url.size() > maxUrlLength)
                throw TileStoreError::notQeltStandard();
            const QByteArray bytes = tiles.columnBlob(1);
            m_upsertTile.reset();
            // The size is taken from the bytes, not from the archive's size column; last_modified
            // is kept, so an old tile stays old.
            m_upsertTile.bind(1, *id).bind(2, url).bindBlob(3, bytes).bind(4, qint64(bytes.size())).bind(5, tiles.columnInt64(2));
            m_upsertTile.run();
            result.tileCount += 1;
        }
        result.storesToStates.insert(name, StoreImportState{existed, name});
    }
    m_upsertTile.reset();
    transaction.commit();
    return result;
}

qint64 TileDatabase::fileBytes() const
{
    const QString file = m_db->path();
    // Recent writes sit in the log until a checkpoint, so it is counted too; QFileInfo gives size
    // 0 when there is none.
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

} // namespace bw::tiles
