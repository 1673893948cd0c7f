/*
 * Loads SQLite at run time and hands out its entry points. The first api() call goes through
 * load(), which tries the candidates in order, fills the function table by symbol name and keeps
 * table, library and error text together in one static object. Later calls reuse that object,
 * whether loading worked or not. An empty error text is what marks the table as usable.
 */
#include "sqlite/sqlite_library.h"

#include "sqlite/sqlite_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <mutex>
#include <optional>

namespace bw::sqlite {

namespace {

struct Loaded {
    Api api{};
    QString error;
    QLibrary library;
};

// F is deduced from the slot, so the cast follows the field's declared signature and nothing
// checks it against the library. Only the first missing symbol is recorded, as later ones find the
// error text already set.
template <class F>
bool resolve(QLibrary &library, const char *name, F &slot, QString &error)
{
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot && error.isEmpty())
        error = QStringLiteral("SQLite library %1 has no symbol %2").arg(library.fileName(), QLatin1String(name));
    return slot != nullptr;
}

// Must cover each field of Api: one added there without a line here stays null and crashes when
// called. &= does not short-circuit, so the remaining slots are still filled after a miss.
bool resolveAll(Loaded &loaded)
{
    QLibrary &l = loaded.library;
    Api &a = loaded.api;
    QString &e = loaded.error;
    bool ok = true;
    ok &= resolve(l, "sqlite3_libversion", a.libversion, e);
    ok &= resolve(l, "sqlite3_open_v2", a.open_v2, e);
    ok &= resolve(l, "sqlite3_close_v2", a.close_v2, e);
    ok &= resolve(l, "sqlite3_errmsg", a.errmsg, e);
    ok &= resolve(l, "sqlite3_errstr", a.errstr, e);
    ok &= resolve(l, "sqlite3_extended_errcode", a.extended_errcode, e);
    ok &= resolve(l, "sqlite3_exec", a.exec, e);
    ok &= resolve(l, "sqlite3_free", a.free, e);
    ok &= resolve(l, "sqlite3_prepare_v2", a.prepare_v2, e);
    ok &= resolve(l, "sqlite3_finalize", a.finalize, e);
    ok &= resolve(l, "sqlite3_reset", a.reset, e);
    ok &= resolve(l, "sqlite3_clear_bindings", a.clear_bindings, e);
    ok &= resolve(l, "sqlite3_bind_int64", a.bind_int64, e);
    ok &= resolve(l, "sqlite3_bind_text", a.bind_text, e);
    ok &= resolve(l, "sqlite3_bind_blob", a.bind_blob, e);
    ok &= resolve(l, "sqlite3_bind_null", a.bind_null, e);
    ok &= resolve(l, "sqlite3_step", a.step, e);
    ok &= resolve(l, "sqlite3_column_count", a.column_count, e);
    ok &= resolve(l, "sqlite3_column_type", a.column_type, e);
    ok &= resolve(l, "sqlite3_column_name", a.column_name, e);
    ok &= resolve(l, "sqlite3_column_int64", a.column_int64, e);
    ok &= resolve(l, "sqlite3_column_double", a.column_double, e);
    ok &= resolve(l, "sqlite3_column_text", a.column_text, e);
    ok &= resolve(l, "sqlite3_column_blob", a.column_blob, e);
    ok &= resolve(l, "sqlite3_column_bytes", a.column_bytes, e);
    ok &= resolve(l, "sqlite3_changes", a.changes, e);
    ok &= resolve(l, "sqlite3_db_config", a.db_config, e);
    ok &= resolve(l, "sqlite3_limit", a.limit, e);
    ok &= resolve(l, "sqlite3_busy_timeout", a.busy_timeout, e);
    ok &= resolve(l, "sqlite3_progress_handler", a.progress_handler, e);
    ok &= resolve(l, "sqlite3_interrupt", a.interrupt, e);
    return ok;
}

Loaded &load()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // Without an application object the program folder is unknown and just the system names
        // are tried. As this runs once, a first call made before the application exists settles
        // that for the whole process.
        const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        QStringList failures;
        for (const QString &candidate : SqliteLibrary::candidates(programDir)) {
            loaded.library.setFileName(candidate);
            // The first file that loads ends the search. If it then lacks a symbol, that is the
            // final error and no further candidate is tried.
            if (loaded.library.load())
                break;
            failures << loaded.library.errorString();
        }
        if (!loaded.library.isLoaded()) {
            loaded.error = QStringLiteral("SQLite library could not be loaded: ") + failures.join(QStringLiteral("; "));
            return;
        }
        // After unloading, the resolved pointers dangle; the error set by resolve() keeps api()
        // from handing them out.
        if (!resolveAll(loaded))
            loaded.library.unload();
    });
    return loaded;
}

} // namespace

// On Linux "/opt/app" gives "/opt/app/lib/libsqlite3.so.0", then "libsqlite3.so.0"; an empty or
// relative folder gives the second name alone.
QStringList SqliteLibrary::candidates(const QString &programDir)
{
    QStringList names;
#ifdef Q_OS_WIN
    const QStringList local = {QStringLiteral("sqlite3.dll")};
    const QStringList system = {QStringLiteral("sqlite3.dll"), QStringLiteral("winsqlite3.dll")};
#else
    const QStringList local = {QStringLiteral("libsqlite3.so.0")};
    const QStringList system = {QStringLiteral("libsqlite3.so.0")};
#endif
    // Absolute paths only for the program's own copy: a bare name would let the loader search the
    // current directory on some platforms.
    if (!programDir.isEmpty() && QDir::isAbsolutePath(programDir)) {
        for (const QString &name : local)
            names << QDir(programDir).absoluteFilePath(QStringLiteral("lib/") + name);
    }
    names << system;
    return names;
}

const Api &SqliteLibrary::api()
{
    Loaded &loaded = load();
    if (!loaded.error.isEmpty())
        throw SqliteError(loaded.error);
    return loaded.api;
}

QString SqliteLibrary::version() { return QString::fromUtf8(api().libversion()); }

} // namespace bw::sqlite
