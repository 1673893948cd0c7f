/*
 * Tests the SQLite wrapper from finding the library to limiting what a foreign file may cost. Each
 * database test opens a database in its own temporary folder, prepares statements on it, and steps
 * them for rows; failures surface as SqliteError, which errorOf turns into text to search.
 */
#include "sqlite/database.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::sqlite::Database;
using bw::sqlite::SqliteError;
using bw::sqlite::SqliteLibrary;
using bw::sqlite::Statement;
using bw::sqlite::Transaction;

namespace {
// Without an error the result is "no error", which contains none of the searched phrases, so a
// call that wrongly succeeds fails its test. Other exception types pass through.
std::string errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const SqliteError &error) {
        return error.what();
    }
    return "no error";
}
} // namespace

TEST(SqliteLibrary, TriesTheProgramsOwnFolderFirstAndNeverTheCurrentDirectory)
{
    const QStringList absolute = SqliteLibrary::candidates(QStringLiteral("/opt/brimwave/bin"));
#ifdef Q_OS_WIN
    EXPECT_EQ(absolute.first(), QStringLiteral("/opt/brimwave/bin/lib/sqlite3.dll"));
    EXPECT_EQ(absolute.last(), QStringLiteral("winsqlite3.dll"));
#else
    // The bare name in last place leaves the search to the system's loader.
    EXPECT_EQ(absolute, (QStringList{QStringLiteral("/opt/brimwave/bin/lib/libsqlite3.so.0"),
                                     QStringLiteral("libsqlite3.so.0")}));
#endif
    // A folder that is not absolute would resolve against the current directory.
    for (const QString &candidate : SqliteLibrary::candidates(QStringLiteral("bin")))
        EXPECT_FALSE(candidate.contains(u'/')) << candidate.toStdString();
    EXPECT_TRUE(SqliteLibrary::version().startsWith(QStringLiteral("3.")));
}

TEST(SqliteDatabase, BindsStepsAndReadsEveryKindOfValue)
{
    QTemporaryDir dir;
    Database db(dir.filePath("a.db"), Database::Mode::readWriteCreate);
    db.exec("CREATE TABLE t (i INTEGER, s TEXT, b BLOB)");
    Statement insert = db.prepare("INSERT INTO t VALUES (?, ?, ?)");
    // The length is given because the first byte is zero and would end a plain C string at once.
    const QByteArray blob("\x00\x01\xFFz", 4);
    // Parameters are numbered from 1, while the columns read below start at 0. The shifted value
    // needs more than 32 bits, so a narrowing on either way would show.
    insert.bind(1, qint64(1) << 40).bind(2, QStringLiteral("Žale 🗺")).bindBlob(3, blob).run();
    EXPECT_EQ(db.changes(), 1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    insert.reset();
    // A default QByteArray has no content, and SQLite turns a blob bound from a null pointer into
    // NULL. The isBlob check below makes sure that does not happen.
    insert.bind(1, qint64(-1)).bindNull(2).bindBlob(3, QByteArray()).run();

    Statement select = db.prepare("SELECT i, s, b FROM t ORDER BY rowid");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64(0), qint64(1) << 40);
    EXPECT_EQ(select.columnText(1), QStringLiteral("Žale 🗺"));
    EXPECT_EQ(select.columnBlob(2), blob);
    EXPECT_EQ(select.columnName(1), QStringLiteral("s"));
    ASSERT_TRUE(select.step());
    EXPECT_TRUE(select.isNull(1));
    EXPECT_TRUE(select.isBlob(2)) << "an empty blob stays a blob";
    EXPECT_FALSE(select.step());

    db.setUserVersion(7);
    EXPECT_EQ(db.userVersion(), 7);
}

TEST(SqliteDatabase, ATransactionThatIsNotCommittedLeavesNothing)
{
    QTemporaryDir dir;
    Database db(dir.filePath("a.db"), Database::Mode::readWriteCreate);
    db.exec("CREATE TABLE t (i INTEGER)");
    {
        // Leaving the scope without commit() rolls the insert back.
        Transaction transaction(db);
        db.exec("INSERT INTO t VALUES (1)");
    }
    {
        Transaction transaction(db);
        db.exec("INSERT INTO t VALUES (2)");
        transaction.commit();
    }
    // Had the first row survived, this would give both numbers and not just "2".
    Statement count = db.prepare("SELECT group_concat(i) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnText(0), QStringLiteral("2"));
}

TEST(SqliteDatabase, ErrorsCarrySqlitesOwnMessage)
{
    QTemporaryDir dir;
    // Read-only mode must not create the missing file.
    EXPECT_NE(errorOf([&] { Database(dir.filePath("missing.db"), Database::Mode::readOnly); }).find("Cannot open database"),
              std::string::npos);
    Database db(dir.filePath("a.db"), Database::Mode::readWriteCreate);
    EXPECT_NE(errorOf([&] { db.prepare("SELEC 1"); }).find("syntax error"), std::string::npos);
    db.exec("CREATE TABLE t (i INTEGER UNIQUE)");
    db.exec("INSERT INTO t VALUES (1)");
    EXPECT_NE(errorOf([&] { db.exec("INSERT INTO t VALUES (1)"); }).find("UNIQUE constraint failed"), std::string::npos);
}

TEST(SqliteDatabase, OutsideFilesAreReadOnlyAndTheirWorkIsBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("outside.db");
    {
        // The inner scope closes the writing connection before the file is opened again as an
        // outside one.
        Database db(path, Database::Mode::readWriteCreate);
        db.exec("CREATE TABLE t (i INTEGER)");
        // A view that never ends: whoever reads it must not hang.
        db.exec("CREATE VIEW forever AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                "SELECT count(*) FROM c");
    }
    Database::Limits limits;
    // The zeroblob(2000) below is twice this limit.
    limits.maxValueBytes = 1000;
    limits.maxStepsPerStatement = 1'000'000;
    Database db(path, Database::Mode::readOnly, limits);
    EXPECT_NE(errorOf([&] { db.exec("INSERT INTO t VALUES (1)"); }).find("readonly"), std::string::npos);
    EXPECT_NE(errorOf([&] {
                  Statement s = db.prepare("SELECT * FROM forever");
                  // The count needs the end of an endless recursion, so this single step would
                  // never return a row. The step limit therefore has to act inside a running step,
                  // not between rows.
                  s.step();
              }).find("took too long"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  Statement s = db.prepare("SELECT zeroblob(2000)");
                  s.step();
              }).find("too big"),
              std::string::npos);
    // The connection stays usable after a statement was stopped.
    Statement fine = db.prepare("SELECT 42");
    ASSERT_TRUE(fine.step());
    EXPECT_EQ(fine.columnInt64(0), 42);
}
