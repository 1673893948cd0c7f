/*
 * The table through which the rest of the code calls SQLite once the library is loaded at run
 * time. Including sqlite3.h supplies types and constants, while the calls themselves go through
 * these pointers, so the program needs no link-time dependency on SQLite.
 */
#pragma once

// Private to bw_sqlite: the entry points taken from the loaded library.
#include <sqlite3.h>

namespace bw::sqlite {

struct Api {
    const char *(*libversion)();
    int (*open_v2)(const char *, sqlite3 **, int, const char *);
    int (*close_v2)(sqlite3 *);
    const char *(*errmsg)(sqlite3 *);
    const char *(*errstr)(int);
    int (*extended_errcode)(sqlite3 *);
    int (*exec)(sqlite3 *, const char *, int (*)(void *, int, char **, char **), void *, char **);
    void (*free)(void *);
    int (*prepare_v2)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
    int (*finalize)(sqlite3_stmt *);
    int (*reset)(sqlite3_stmt *);
    int (*clear_bindings)(sqlite3_stmt *);
    int (*bind_int64)(sqlite3_stmt *, int, sqlite3_int64);
    int (*bind_text)(sqlite3_stmt *, int, const char *, int, void (*)(void *));
    int (*bind_blob)(sqlite3_stmt *, int, const void *, int, void (*)(void *));
    int (*bind_null)(sqlite3_stmt *, int);
    int (*step)(sqlite3_stmt *);
    int (*column_count)(sqlite3_stmt *);
    int (*column_type)(sqlite3_stmt *, int);
    const char *(*column_name)(sqlite3_stmt *, int);
    sqlite3_int64 (*column_int64)(sqlite3_stmt *, int);
    double (*column_double)(sqlite3_stmt *, int);
    const unsigned char *(*column_text)(sqlite3_stmt *, int);
    const void *(*column_blob)(sqlite3_stmt *, int);
    // Ask for the size after column_text or column_blob: fetching the value may convert it and
    // change its byte count.
    int (*column_bytes)(sqlite3_stmt *, int);
    int (*changes)(sqlite3 *);
    // Variadic as in SQLite: the compiler does not convert the trailing arguments, so their types
    // must match exactly what the chosen option reads.
    int (*db_config)(sqlite3 *, int, ...);
    int (*limit)(sqlite3 *, int, int);
    int (*busy_timeout)(sqlite3 *, int);
    void (*progress_handler)(sqlite3 *, int, int (*)(void *), void *);
    void (*interrupt)(sqlite3 *);
};

} // namespace bw::sqlite
