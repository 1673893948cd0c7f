#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace bw::sqlite {

// A failure of SQLite or of loading it, with the library's own message where it gave one.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString &message, int code = 1)
        : std::runtime_error(message.toStdString()), m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

struct Api;

// SQLite is loaded at run time: first from the folder "lib" beside the program (resolved against
// the program's own folder, never the current directory), then the system's library by name.
class SqliteLibrary {
public:
    // The loaded entry points; throws SqliteError naming what was tried or the missing symbol.
    // Loads once per process; a failure is remembered and thrown again.
    static const Api &api();
    // The file names tried, in order, for the program folder `programDir`.
    static QStringList candidates(const QString &programDir);
    // The SQLite version text of the loaded library ("3.40.1"); throws like api().
    static QString version();
};

} // namespace bw::sqlite
