/*
 * Wraps an SQLite connection, its prepared statements and a transaction scope, and turns SQLite's
 * error codes into SqliteError. Calls go through the function table that the Database holds; a
 * Statement reaches it through its Database, so statements have to be destroyed before the
 * connection. The Database also holds the step budget, which exec() and Statement::step() refill
 * and the progress callback uses up. A Transaction takes the write lock at its start and rolls
 * back on destruction unless commit() succeeded.
 */
#include "sqlite/database.h"

#include "sqlite/sqlite_api.h"

#include <QFile>

#include <limits>
#include <utility>

namespace bw::sqlite {

Database::Database(const QString &path, Mode mode) : Database(path, mode, Limits{}) {}

Database::Database(const QString &path, Mode mode, const Limits &limits)
    : m_api(&SqliteLibrary::api()), m_path(path), m_mode(mode)
{
    open(limits);
}

void Database::open(const Limits &limits)
{
    const int flags = m_mode == Mode::readOnly ? SQLITE_OPEN_READONLY
                                               : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QByteArray name = QFile::encodeName(m_path);
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    const int rc = m_api->open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle that carries the message; without one only
        // the code can be described. The handle is closed here because the constructor throws and
        // the destructor will not run.
        const QString message = m_db ? QString::fromUtf8(m_api->errmsg(m_db)) : QString::fromUtf8(m_api->errstr(rc));
        m_api->close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(QStringLiteral("Cannot open database ") + m_path + QStringLiteral(": ") + message, rc);
    }
    // Schema objects of a file never run functions with side effects, and the file's own schema
    // cannot be changed by SQL: a crafted file's views and triggers stay harmless.
    int unused = 0;
    m_api->db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused);
    m_api->db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused);
    m_api->db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused);
    if (m_mode == Mode::readOnly)
        m_api->db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &unused);
    // SQLite ignores a negative limit and cuts one above its compiled-in maximum down to that
    // maximum.
    m_api->limit(m_db, SQLITE_LIMIT_LENGTH, limits.maxValueBytes);
    m_api->limit(m_db, SQLITE_LIMIT_SQL_LENGTH, limits.maxSqlBytes);
    m_api->limit(m_db, SQLITE_LIMIT_COLUMN, limits.maxColumns);
    m_api->limit(m_db, SQLITE_LIMIT_EXPR_DEPTH, limits.maxExpressionDepth);
    m_api->limit(m_db, SQLITE_LIMIT_ATTACHED, limits.maxAttached);
    m_api->limit(m_db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    // Waits up to about five seconds for another connection's lock before a call fails as busy.
    m_api->busy_timeout(m_db, 5000);
    if (limits.maxStepsPerStatement > 0) {
        m_stepBudget = limits.maxStepsPerStatement;
        // The handler keeps this address, so the object must stay where it is while the connection
        // is open.
        m_api->progress_handler(m_db, 1000, &Database::progress, this);
    }
}

// Called about every 1000 virtual machine instructions; a nonzero result stops the statement with
// SQLITE_INTERRUPT. A budget of 2500 goes to 1500, 500 and then -500, so the third call stops it.
int Database::progress(void *self)
{
    auto *db = static_cast<Database *>(self);
    db->m_stepsLeft -= 1000;
    return db->m_stepsLeft < 0 ? 1 : 0;
}

Database::~Database()
{
    if (m_db)
        m_api->close_v2(m_db);
}

QString Database::errorMessage() const { return QString::fromUtf8(m_api->errmsg(m_db)); }

// Must follow the failed call directly, since the next call on the connection can replace SQLite's
// message. ROW and DONE are the normal results of a step.
void Database::check(int rc, const char *context) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    QString message = errorMessage();
    if (rc == SQLITE_INTERRUPT && m_stepBudget > 0)
        message = QStringLiteral("the statement took too long and was stopped");
    throw SqliteError(QString::fromUtf8(context) + QStringLiteral(": ") + message, rc);
}

// The budget is filled once for the whole string, even when it holds several statements.
void Database::exec(const char *sql)
{
    m_stepsLeft = m_stepBudget;
    char *error = nullptr;
    const int rc = m_api->exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied and freed before the throw;
        // it can be null, and freeing null does nothing.
        const QString message = error ? QString::fromUtf8(error) : errorMessage();
        m_api->free(error);
        throw SqliteError(message, rc);
    }
}

Statement Database::prepare(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    check(m_api->prepare_v2(m_db, sql, -1, &stmt, nullptr), "prepare");
    // SQL that is blank or only a comment compiles without an error but gives no statement. Text
    // after the first statement is not compiled.
    if (!stmt)
        throw SqliteError(QStringLiteral("prepare: empty statement"));
    return Statement(this, stmt);
}

int Database::changes() const { return m_api->changes(m_db); }

qint64 Database::userVersion()
{
    Statement statement = prepare("PRAGMA user_version");
    return statement.step() ? statement.columnInt64(0) : 0;
}

// The temporary text lives until exec() has returned, so passing its pointer is enough.
void Database::setUserVersion(qint64 version)
{
    // PRAGMA takes no parameters; the value is our own integer.
    exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData());
}

// May be called from another thread while a statement runs, as long as the connection stays open.
void Database::interrupt() { m_api->interrupt(m_db); }

// --- Statement ------------------------------------------------------------------------------------

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized before its handle is overwritten, or it would
        // leak. The source is left null, so its destructor finalizes nothing.
        release();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release()
{
    if (m_stmt)
        m_db->m_api->finalize(m_stmt);
    m_stmt = nullptr;
}

// Parameter indexes start at 1, while the column indexes below start at 0.
Statement &Statement::bind(int index, qint64 value)
{
    m_db->check(m_db->m_api->bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // TRANSIENT makes SQLite copy the bytes, which is needed because utf8 ends with this function.
    // A null QString is stored as empty text; NULL takes bindNull().
    m_db->check(m_db->m_api->bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bindBlob(int index, QByteArrayView blob)
{
    // Checked before the cast to int below, which could not hold a larger size.
    if (blob.size() > std::numeric_limits<int>::max())
        throw SqliteError(QStringLiteral("bind: value too large"), SQLITE_TOOBIG);
    // An empty blob is still a blob, not NULL.
    static const char empty = 0;
    // SQLite binds NULL for a null data pointer even when the length is 0.
    const char *data = blob.isEmpty() ? &empty : blob.data();
    m_db->check(m_db->m_api->bind_blob(m_stmt, index, data, int(blob.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    m_db->check(m_db->m_api->bind_null(m_stmt, index), "bind");
    return *this;
}

bool Statement::step()
{
    // Refilled at each step, so the budget bounds the work towards one row, not towards the whole
    // result.
    if (m_db->m_stepBudget > 0)
        m_db->m_stepsLeft = m_db->m_stepBudget;
    const int rc = m_db->m_api->step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db->check(rc, "step");
    return false;
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // The result is ignored because it only repeats the error of the last step, which step() has
    // already thrown. Clearing sets the parameters to NULL, so bind them again before the next
    // run.
    m_db->m_api->reset(m_stmt);
    m_db->m_api->clear_bindings(m_stmt);
}

int Statement::columnCount() const { return m_db->m_api->column_count(m_stmt); }
// Ask for the type before reading the value: a read that converts the value leaves the reported
// type undefined.
bool Statement::isNull(int column) const { return m_db->m_api->column_type(m_stmt, column) == SQLITE_NULL; }
bool Statement::isInteger(int column) const { return m_db->m_api->column_type(m_stmt, column) == SQLITE_INTEGER; }
bool Statement::isBlob(int column) const { return m_db->m_api->column_type(m_stmt, column) == SQLITE_BLOB; }
qint64 Statement::columnInt64(int column) const { return m_db->m_api->column_int64(m_stmt, column); }
double Statement::columnDouble(int column) const { return m_db->m_api->column_double(m_stmt, column); }

QString Statement::columnText(int column) const
{
    // The text is fetched before its length because fetching may convert the value to UTF-8, and
    // the length must be that of the converted form. NULL gives a null QString.
    const auto *text = reinterpret_cast<const char *>(m_db->m_api->column_text(m_stmt, column));
    const int bytes = m_db->m_api->column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

QByteArray Statement::columnBlob(int column) const
{
    // SQLite returns a null pointer for an empty blob as well as for NULL; isNull() tells them
    // apart.
    const auto *data = static_cast<const char *>(m_db->m_api->column_blob(m_stmt, column));
    const int bytes = m_db->m_api->column_bytes(m_stmt, column);
    return data ? QByteArray(data, bytes) : QByteArray();
}

QString Statement::columnName(int column) const
{
    const char *name = m_db->m_api->column_name(m_stmt, column);
    return name ? QString::fromUtf8(name) : QString();
}

// --- Transaction ----------------------------------------------------------------------------------

Transaction::Transaction(Database &db) : m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    if (!m_done) {
        // The exception must not leave the destructor, which may be running while another one
        // unwinds the stack.
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
            // Nothing to roll back when SQLite already did so after the error.
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT went through, so a commit that throws still leads to the rollback.
    m_done = true;
}

} // namespace bw::sqlite
