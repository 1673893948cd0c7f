#pragma once

#include "sqlite/sqlite_library.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace bw::sqlite {

struct Api;
class Statement;

// One SQLite connection, owned and closed by this object. Not thread-safe: a connection belongs to
// the one thread that uses it.
class Database {
public:
    enum class Mode {
        readOnly,        // outside files: never written, schema not trusted, defensive
        readWriteCreate, // our own files
    };

    // Limits applied to every connection; outside files get the tighter ones.
    struct Limits {
        int maxValueBytes = 64 * 1024 * 1024; // one blob or text
        int maxSqlBytes = 100'000;
        int maxColumns = 100;
        int maxExpressionDepth = 100;
        int maxAttached = 2;
        // VM steps one statement may take before it is interrupted (0: no bound); guards against a
        // crafted view that never ends.
        std::int64_t maxStepsPerStatement = 0;
    };

    // Opens `path` (a plain file name, never a URI). Throws SqliteError with SQLite's message.
    Database(const QString &path, Mode mode);
    Database(const QString &path, Mode mode, const Limits &limits);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const { return m_path; }
    Mode mode() const { return m_mode; }

    // Runs one or more statements without parameters (our own SQL only).
    void exec(const char *sql);
    Statement prepare(const char *sql);
    int changes() const;
    qint64 userVersion();
    void setUserVersion(qint64 version);
    // The connection's last error text.
    QString errorMessage() const;
    // Stops a running statement of this connection from another thread.
    void interrupt();

    // Throws SqliteError(context + ": " + message) for a result code that is not OK/ROW/DONE.
    void check(int rc, const char *context) const;

    sqlite3 *handle() const { return m_db; }
    const Api &api() const { return *m_api; }

private:
    friend class Statement;
    void open(const Limits &limits);
    static int progress(void *self);

    const Api *m_api = nullptr;
    sqlite3 *m_db = nullptr;
    QString m_path;
    Mode m_mode;
    std::int64_t m_stepBudget = 0;
    std::int64_t m_stepsLeft = 0;
};

// A prepared statement; reset and re-bound for reuse. Parameters are numbered from 1, columns
// from 0.
class Statement {
public:
    Statement() = default;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }

    Statement &bind(int index, qint64 value);
    Statement &bind(int index, const QString &text);
    Statement &bindBlob(int index, QByteArrayView blob);
    Statement &bindNull(int index);

    // True while a row is available; false when the statement is done. Throws on errors.
    bool step();
    // Steps to the end (statements that return no rows).
    void run();
    // Ready to run again with new bindings.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    bool isInteger(int column) const;
    bool isBlob(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    QString columnName(int column) const;

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    void release();

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back unless commit() ran.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace bw::sqlite
