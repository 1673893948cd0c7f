/*
 * Runs TileDatabase against real files in temporary folders. Tiles are written into named stores,
 * read back, updated and deleted, then exported to an archive and imported into other databases.
 * An archive is an SQLite file with the trailer from archive_trailer.h behind it, so the tests can
 * also build their own by appending that trailer to a body. Imports that fail are judged by the
 * exact error text and, for crafted archives, also by the target database and the archive file
 * staying as they were.
 */
#include "tilestore/tile_database.h"

#include "sqlite/database.h"
#include "tilestore/archive_trailer.h"
#include "tilestore/tile_store_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::tiles::TileDatabase;
using bw::tiles::TileWrite;

namespace {

// Content follows from the index, so a test can work out what a tile must hold: tile 3 has the key
// prefix + "3", is filled with 'd' and has the time 1003. The letters repeat after 26 tiles.
QList<TileWrite> tiles(const QString &prefix, int count, int bytes = 100)
{
    QList<TileWrite> list;
    for (int i = 0; i < count; ++i)
        list.append(TileWrite{prefix + QString::number(i), QByteArray(bytes, char('a' + i % 26)), 1000 + i});
    return list;
}

// Returning a fixed text when nothing is thrown lets the callers compare strings directly, and a
// missing error then shows up as "no error" in the test output. Exceptions not derived from
// std::exception pass through.
std::string failureOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

// Comparing a hash from before and after an import shows a change anywhere in the file, even one
// that keeps its size.
QByteArray hashOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A database file with a valid trailer: what a crafted archive looks like.
QString craftArchive(const QString &path, const char *sql)
{
    {
        // The database lives in its own block so that its connection is closed before the file is
        // read back. The trailer goes into a second file, because SQLite works on the ".body" one.
        bw::sqlite::Database db(path + ".body", bw::sqlite::Database::Mode::readWriteCreate);
        db.exec(sql);
    }
    QFile body(path + ".body");
    body.open(QIODevice::ReadOnly);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(body.readAll() + bw::tiles::archive::trailer());
    return path;
}

// The crafted archives start from these tables and add one thing that must not be there. The
// tables and the user_version have to stay in step with what TileDatabase expects, or those cases
// would be refused for the wrong reason.
const char *ourSchema =
    "CREATE TABLE stores (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE tiles (id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL, url TEXT NOT NULL, "
    "bytes BLOB NOT NULL, size INTEGER NOT NULL, last_modified INTEGER NOT NULL, UNIQUE (store_id, url));"
    "PRAGMA user_version = 1;";

} // namespace

TEST(TileDatabase, KeepsNamedStoresWithCountsAndSizes)
{
    QTemporaryDir root;
    TileDatabase db(root.path());
    db.createStore(QStringLiteral("a"));
    // Ten tiles of 2048 bytes are 20480 bytes, which is the 20.0 KiB expected below.
    EXPECT_EQ(db.writeTiles(QStringLiteral("a"), tiles(QStringLiteral("u"), 10, 2048)), 10);
    db.createStore(QStringLiteral("a")); // an existing store stays as it was
    EXPECT_EQ(db.tileCount(QStringLiteral("a")), 10);
    EXPECT_DOUBLE_EQ(db.sizeKiB(QStringLiteral("a")), 20.0);
    // Writing to a store that was not created stores nothing and returns 0. It neither throws nor
    // creates the store.
    EXPECT_EQ(db.writeTiles(QStringLiteral("missing"), tiles(QStringLiteral("u"), 3)), 0);

    const auto stored = db.readTile(QStringLiteral("a"), QStringLiteral("u3"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, QByteArray(2048, 'd'));
    EXPECT_EQ(stored->lastModifiedMs, 1003);
    // The key exists in store "a", so this shows that lookups are bound to the store name.
    EXPECT_FALSE(db.readTile(QStringLiteral("other"), QStringLiteral("u3")));

    // Updating only: tiles not there are not added.
    db.writeTiles(QStringLiteral("a"), {TileWrite{QStringLiteral("u3"), "new", 5}, TileWrite{QStringLiteral("x"), "n", 5}}, false);
    EXPECT_EQ(db.readTile(QStringLiteral("a"), QStringLiteral("u3"))->bytes, QByteArray("new"));
    EXPECT_FALSE(db.readTile(QStringLiteral("a"), QStringLiteral("x")));
    // A second, read-only connection looks at the file itself. The version must be 1, the number
    // the crafted schema above also carries.
    EXPECT_EQ(bw::sqlite::Database(QDir(root.path()).filePath("tiles.db"), bw::sqlite::Database::Mode::readOnly).userVersion(), 1);
}

TEST(TileDatabase, DeletingAStoreGivesTheSpaceBack)
{
    QTemporaryDir root;
    TileDatabase db(root.path());
    db.createStore(QStringLiteral("big"));
    db.writeTiles(QStringLiteral("big"), tiles(QStringLiteral("t"), 500, 16 * 1024));
    // 500 tiles of 16 KiB are 8192000 bytes of content, so the file must be larger than that.
    const qint64 full = db.fileBytes();
    EXPECT_GT(full, 500 * 16 * 1024);
    db.deleteStore(QStringLiteral("big"));
    EXPECT_FALSE(db.storeExists(QStringLiteral("big")));
    // SQLite keeps the pages of deleted rows in the file for reuse unless it is told to compact
    // it. The size check therefore fails if deleteStore() only removes the rows.
    EXPECT_LT(db.fileBytes(), full / 10);
    db.deleteStore(QStringLiteral("big")); // gone already: no error
}

TEST(TileDatabase, RefusesAStoreOfANewerSchema)
{
    QTemporaryDir root;
    {
        // The file is made before TileDatabase sees the folder. It has no tables, so the version
        // number alone must be enough to refuse it.
        bw::sqlite::Database db(QDir(root.path()).filePath("tiles.db"), bw::sqlite::Database::Mode::readWriteCreate);
        db.setUserVersion(99);
    }
    // The constructor itself throws, so no object exists that could change the newer file.
    EXPECT_NE(failureOf([&] { TileDatabase db(root.path()); }).find("newer version"), std::string::npos);
}

TEST(TileDatabase, ExportedStoresImportIntoAnotherDatabase)
{
    QTemporaryDir home;
    TileDatabase source(home.filePath("one"));
    source.createStore(QStringLiteral("brimwave_sar_tiles"));
    source.createStore(QStringLiteral("other"));
    source.writeTiles(QStringLiteral("brimwave_sar_tiles"), tiles(QStringLiteral("s"), 30));
    // This store is left out of the export. If it slipped in, the count would be 35 instead of 30.
    source.writeTiles(QStringLiteral("other"), tiles(QStringLiteral("o"), 5));
    const QString archive = home.filePath("out.qelt");
    EXPECT_EQ(source.exportStores({QStringLiteral("brimwave_sar_tiles")}, archive), 30);
    EXPECT_FALSE(QDir(home.filePath("one/export")).exists()) << "the working folder goes";

    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("SQLite format 3"));
    // The trailer must be the very last bytes, because importing looks for it at the end. In front
    // of it the file is still a normal SQLite database.
    EXPECT_EQ(bytes.right(19), bw::tiles::archive::trailer());

    TileDatabase target(home.filePath("two"));
    EXPECT_EQ(target.listArchiveStores(archive), QStringList{QStringLiteral("brimwave_sar_tiles")});
    target.createStore(QStringLiteral("brimwave_sar_tiles"));
    // One key is the target's own and one, "s1", is also in the archive, so the import meets both
    // a tile to keep and a tile to replace.
    target.writeTiles(QStringLiteral("brimwave_sar_tiles"), {TileWrite{QStringLiteral("mine"), "m", 1}, TileWrite{QStringLiteral("s1"), "old", 1}});
    const bw::tiles::ImportResult result = target.importArchive(archive);
    // The result counts the tiles taken from the archive, including the one that replaced an
    // existing tile. The store then holds 2 + 30 - 1 = 31.
    EXPECT_EQ(result.tileCount, 30);
    ASSERT_EQ(result.storesToStates.size(), 1);
    EXPECT_EQ(result.storesToStates.value(QStringLiteral("brimwave_sar_tiles")),
              (bw::tiles::StoreImportState{true, QStringLiteral("brimwave_sar_tiles")}));
    // Merged: the store's own tile stays, the archive's version of a shared one wins.
    EXPECT_EQ(target.tileCount(QStringLiteral("brimwave_sar_tiles")), 31);
    // Tile 1 of the exported list is filled with 'b', so these 100 bytes can only be the archive's
    // version.
    EXPECT_EQ(target.readTile(QStringLiteral("brimwave_sar_tiles"), QStringLiteral("s1"))->bytes, QByteArray(100, 'b'));

    // Into a database without that store: created, no conflict.
    TileDatabase fresh(home.filePath("three"));
    // The name is free in this database, so hadConflict is false. The tile count that follows
    // shows that the store was really filled.
    EXPECT_EQ(fresh.importArchive(archive).storesToStates.value(QStringLiteral("brimwave_sar_tiles")).hadConflict, false);
    EXPECT_EQ(fresh.tileCount(QStringLiteral("brimwave_sar_tiles")), 30);
    EXPECT_EQ(QDir(home.filePath("three")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{})
        << "working copies are removed";
}

TEST(TileDatabase, ImportFailuresSayWhatIsWrong)
{
    QTemporaryDir home;
    TileDatabase db(home.filePath("root"));
    const QString missing = home.filePath("nothing.qelt");
    EXPECT_EQ(failureOf([&] { db.importArchive(missing); }),
              ("ImportPathNotExists: The specified import file (" + missing + ") did not exist.").toStdString());
    // The path exists but is a folder, which has an error text of its own.
    EXPECT_EQ(failureOf([&] { db.importArchive(home.path()); }),
              "ImportPathNotFile: The specified import/export path existed, but was not a file.");
    QFile text(home.filePath("notes.qelt"));
    text.open(QIODevice::WriteOnly);
    text.write("just some text, no archive");
    text.close();
    // Listing the stores must refuse the file with the same text as importing it, so both calls go
    // through one loop.
    for (const auto &fn : {std::function<void()>([&] { db.importArchive(text.fileName()); }),
                           std::function<void()>([&] { db.listArchiveStores(text.fileName()); })})
        EXPECT_EQ(failureOf(fn), "ImportFileNotQELTStandard: The import file was not of the expected standard.");
    QFile other(home.filePath("other.qelt"));
    other.open(QIODevice::WriteOnly);
    // The mark is complete and the name has the right length of nine letters. Only the name
    // differs, which leads to the backend error instead of the general one.
    other.write(QByteArray("body") + QByteArray(4, char(0xFF)) + "ObjectBox" + QByteArray(2, char(0xFF)) + "QELT");
    other.close();
    EXPECT_EQ(failureOf([&] { db.importArchive(other.fileName()); }),
              "ImportFileNotBackendCompatible: The import file was exported from a different QELT backend, and is "
              "not compatible with the current backend");
}

TEST(TileDatabase, CraftedArchivesAreRefusedWithoutHarm)
{
    QTemporaryDir home;
    TileDatabase db(home.filePath("root"));
    db.createStore(QStringLiteral("brimwave_sar_tiles"));
    // These four tiles are the witness: after each refused import they must still be there with
    // their old content.
    db.writeTiles(QStringLiteral("brimwave_sar_tiles"), tiles(QStringLiteral("k"), 4));
    const std::string refused = "ImportFileNotQELTStandard: The import file was not of the expected standard.";

    // Each body is a database that SQLite can open, followed by a valid trailer, so the trailer
    // check passes and the refusal has to come from looking at the contents. The last case works
    // because SQLite accepts text in a BLOB column. It also reuses the store name and the key
    // "k1", so merging it would overwrite a witness tile.
    const struct {
        const char *name;
        std::string sql;
    } cases[] = {
        {"a trigger that would write on import",
         std::string(ourSchema) + "CREATE TABLE log (x); CREATE TRIGGER t AFTER INSERT ON tiles BEGIN INSERT INTO log VALUES (1); END;"},
        {"tiles as a view that never ends",
         "CREATE TABLE stores (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
         "CREATE VIEW tiles AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS url FROM c;"
         "PRAGMA user_version = 1;"},
        {"another table beside ours", std::string(ourSchema) + "CREATE TABLE extra (x);"},
        {"wrong columns", "CREATE TABLE stores (id, name); CREATE TABLE tiles (a, b); PRAGMA user_version = 1;"},
        {"no schema version", "CREATE TABLE stores (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                              "CREATE TABLE tiles (id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL, url TEXT NOT NULL, "
                              "bytes BLOB NOT NULL, size INTEGER NOT NULL, last_modified INTEGER NOT NULL, UNIQUE (store_id, url));"},
        {"a tile of the wrong type",
         std::string(ourSchema) + "INSERT INTO stores VALUES (1, 'brimwave_sar_tiles');"
                                  "INSERT INTO tiles VALUES (1, 1, 'k1', 'text, not bytes', 3, 5);"},
    };
    for (const auto &c : cases) {
        const QString path = craftArchive(home.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".qelt"), c.sql.c_str());
        const QByteArray before = hashOf(path);
        // All cases share one error text, so the case name in the output is what tells them apart.
        EXPECT_EQ(failureOf([&] { db.importArchive(path); }), refused) << c.name;
        EXPECT_EQ(hashOf(path), before) << c.name << ": the archive itself is never changed";
        EXPECT_EQ(db.tileCount(QStringLiteral("brimwave_sar_tiles")), 4) << c.name;
        // The count alone would miss a tile that was replaced, so the bytes of "k1" are compared
        // as well.
        EXPECT_EQ(db.readTile(QStringLiteral("brimwave_sar_tiles"), QStringLiteral("k1"))->bytes, QByteArray(100, 'b')) << c.name;
    }
    // A body that is no database at all behind a good trailer.
    QFile junk(home.filePath("junk.qelt"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(5000, 'z') + bw::tiles::archive::trailer());
    junk.close();
    // The trailer is in order but SQLite cannot read the body, and the caller must still get the
    // general archive error and not one from SQLite.
    EXPECT_EQ(failureOf([&] { db.listArchiveStores(junk.fileName()); }), refused);
}
