/*
 * Keeps preferences in one in-memory JSON object, loaded from a file at construction and written
 * back as a whole. Getters read the object through find(), setters change it through store(), and
 * changes mark it dirty and start a timer that ends in flush(). A failed write leaves it dirty, so
 * a later change, an explicit flush, application exit or destruction tries again. A file that
 * can't be read is renamed out of the way, or, if that fails, saving is blocked for the life of
 * the store.
 */
#include "prefs/preference_store.h"

#include "core/clock.h"
#include "core/json_depth.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>

namespace bw {

namespace {

// Not owned: whoever installs a store must reset this before destroying it.
PreferenceStore *g_override = nullptr;

std::string fullKey(const QString &key) { return std::string(PreferenceStore::keyPrefix) + key.toStdString(); }

// Files larger than this are not preferences of ours; they are moved aside rather than parsed.
constexpr qint64 maxFileBytes = 256ll * 1024 * 1024;

} // namespace

PreferenceStore::PreferenceStore(const QString &filePath, QObject *parent) : QObject(parent), m_filePath(filePath)
{
    load();
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flush(); });
    }
}

PreferenceStore::~PreferenceStore() { flush(); }

PreferenceStore &PreferenceStore::instance()
{
    if (g_override) {
        g_override->checkUsable();
        return *g_override;
    }
    static std::unique_ptr<PreferenceStore> store;
    if (!store)
        store = std::make_unique<PreferenceStore>(defaultFilePath());
    store->checkUsable();
    return *store;
}

void PreferenceStore::setInstance(PreferenceStore *store) { g_override = store; }

QString PreferenceStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("shared_preferences.json"));
}

void PreferenceStore::load()
{
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    QString problem;
    if (file.size() > maxFileBytes) {
        problem = QStringLiteral("file too large");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        // A read error can leave a shortened buffer, so both the length and the error state are
        // checked before the text counts as the file's content.
        const bool readWhole = bytes.size() == file.size() && file.error() == QFileDevice::NoError;
        file.close();
        if (!readWhole) {
            problem = QStringLiteral("read failed: ") + file.errorString();
        } else if (jsonDeeperThan(std::string_view(bytes.constData(), size_t(bytes.size())))) {
            problem = QStringLiteral("nested deeper than ") + QString::number(maxStoredJsonDepth) + QStringLiteral(" levels");
        } else {
            try {
                auto parsed = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
                if (parsed.is_object()) {
                    // The only path that takes over file content; every other outcome falls
                    // through to the move aside, with m_values still empty.
                    m_values = std::move(parsed);
                    return;
                }
                problem = QStringLiteral("not a JSON object");
            } catch (const nlohmann::json::exception &error) {
                problem = bw::errorText(error);
            }
        }
    }
    // Keep the unreadable file for the user to recover; the store starts empty.
    const QString aside = m_filePath + QStringLiteral(".unreadable-") +
                          Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Closed before renaming, since Windows may refuse to rename a file that is still open.
    file.close();
    const bool moved = QFile::rename(m_filePath, aside);
    logDebug(QStringLiteral("⚠️ [Preferences] Unreadable preference file (") + problem +
             (moved ? QStringLiteral("), moved aside to ") + aside
                    : QStringLiteral("), could not move it aside; it is left untouched")));
    if (!moved) {
        // Never overwrite what we could not read: keep the store in memory only, and say so at
        // every write, for nothing is saved.
        m_unsavable = QStringLiteral("the unreadable preference file ") + m_filePath +
                      QStringLiteral(" could not be moved aside; changes are kept in memory only");
    }
}

void PreferenceStore::checkUsable() const
{
    if (m_failing)
        throw PreferenceError("Preference store is unavailable");
}

const nlohmann::json *PreferenceStore::find(const QString &key) const
{
    checkUsable();
    auto it = m_values.find(fullKey(key));
    // The pointer refers into m_values and is valid only until the entry is changed or removed, so
    // the getters copy from it at once.
    return it == m_values.end() ? nullptr : &*it;
}

namespace {
[[noreturn]] void typeMismatch(const QString &key, const char *wanted)
{
    throw PreferenceError("Preference \"" + key.toStdString() + "\" is not a " + wanted);
}
} // namespace

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        typeMismatch(key, "bool");
    return value->get<bool>();
}

// Parsed non-negative integers are held as unsigned, while setInt() stores signed ones, so the
// same 42 can change form after a reload and both are accepted. 9223372036854775807 is the largest
// value returned; 9223372036854775808 throws instead of wrapping to a negative number.
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            typeMismatch(key, "64-bit int");
        return static_cast<qint64>(u);
    }
    if (!value->is_number_integer())
        typeMismatch(key, "int");
    return value->get<qint64>();
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    // Integers are not converted: a stored 3 throws, while setDouble() with 3.0 is written as 3.0
    // and stays a float after a reload.
    if (!value->is_number_float())
        typeMismatch(key, "double");
    return value->get<double>();
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        typeMismatch(key, "string");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<std::string> PreferenceStore::getUtf8String(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        typeMismatch(key, "string");
    return value->get<std::string>();
}

std::optional<std::string> PreferenceStore::getJsonText(const QString &key) const
{
    const auto *value = find(key);
    if (!value)
        return std::nullopt;
    // A stored null gives the text "null" here, where the typed getters treat it as absent.
    // Invalid UTF-8 is replaced rather than throwing.
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_array())
        typeMismatch(key, "string list");
    QStringList out;
    for (const auto &item : *value) {
        // One item of another type rejects the whole list; no partial list is returned.
        if (!item.is_string())
            typeMismatch(key, "string list");
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

bool PreferenceStore::containsKey(const QString &key) const { return find(key) != nullptr; }

QStringList PreferenceStore::keys() const
{
    checkUsable();
    QStringList out;
    const std::string prefix = keyPrefix;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        // rfind() from position 0 can match only at the start, so this tests the prefix.
        // "brimwave.theme" is listed as "theme", and keys without the prefix are left out.
        if (it.key().rfind(prefix, 0) == 0)
            out.append(QString::fromStdString(it.key().substr(prefix.size())));
    }
    return out;
}

// Every setter ends here. True means the value is in memory, not that it has reached the disk; a
// failed write shows up later through writeFailed().
bool PreferenceStore::store(const QString &key, nlohmann::json value)
{
    checkUsable();
    m_values[fullKey(key)] = std::move(value);
    scheduleFlush();
    return true;
}

bool PreferenceStore::setBool(const QString &key, bool value) { return store(key, value); }
bool PreferenceStore::setInt(const QString &key, qint64 value) { return store(key, value); }

bool PreferenceStore::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value))
        return false;
    return store(key, value);
}

bool PreferenceStore::setString(const QString &key, const QString &value) { return store(key, value.toStdString()); }

bool PreferenceStore::setUtf8String(const QString &key, std::string utf8) { return store(key, std::move(utf8)); }

bool PreferenceStore::setStringList(const QString &key, const QStringList &values)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString &value : values)
        list.push_back(value.toStdString());
    return store(key, std::move(list));
}

bool PreferenceStore::remove(const QString &key)
{
    checkUsable();
    // Removing an absent key still succeeds but causes no write.
    if (m_values.erase(fullKey(key)) > 0)
        scheduleFlush();
    return true;
}

// Removes only prefixed keys, so other entries found in the file survive and are written back with
// the rest.
bool PreferenceStore::clear()
{
    checkUsable();
    const std::string prefix = keyPrefix;
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key().rfind(prefix, 0) == 0)
            it = m_values.erase(it);
        else
            ++it;
    }
    scheduleFlush();
    return true;
}

// The first change starts the timer and later ones don't restart it, so steady changes can't
// postpone the write. At 225 ms, changes at 0, 100 and 200 share the write at 225, and one at 300
// is written at about 525.
void PreferenceStore::scheduleFlush()
{
    m_dirty = true;
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Real time, not the application clock: this paces disk writes, it is not application timing.
    QTimer::singleShot(m_flushIntervalMs, Qt::PreciseTimer, this, [this] {
        // Cleared before the write, so whatever its result the next change can start a new timer.
        m_flushScheduled = false;
        flush();
    });
}

bool PreferenceStore::flush()
{
    if (!m_dirty)
        return true;
    // A memory-only store has nowhere to write, so its changes count as settled and no write is
    // counted.
    if (m_filePath.isEmpty()) {
        m_dirty = false;
        return true;
    }
    QString problem = m_unsavable;
    // A reason in m_unsavable skips writeFile() altogether, which keeps the file that could not be
    // read from being overwritten.
    if (!problem.isEmpty() || !writeFile(&problem)) {
        logDebug(QStringLiteral("❌ [Preferences] Error saving preferences: ") + problem);
        reportWriteFailure(problem);
        return false;
    }
    // Reached only after a complete write. Emptying the list of reported reasons lets the same
    // failure be announced again if it returns later.
    m_dirty = false;
    m_writeError.reset();
    m_reportedFailures.clear();
    ++m_writeCount;
    return true;
}

// Writes to a temporary file that replaces the old one only in commit(); each earlier return
// leaves the old file as it was. On failure `problem` receives the reason for flush() to log and
// report.
bool PreferenceStore::writeFile(QString *problem)
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        *problem = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString();
        return false;
    }
    // Messages, positions and room logins are nobody else's business on a shared machine.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *problem = file.errorString();
        file.cancelWriting();
        return false;
    }
    // Invalid UTF-8 in a stored text becomes the replacement character, so one bad string can't
    // make the whole save throw.
    const std::string text = m_values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A short write (a full disk) must not be committed: the old file stays until a whole new one
    // has been written.
    errno = 0;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        // QSaveFile reports a short write as success with no reason of its own; the system's is
        // in errno (ENOSPC for a full disk).
        const int code = errno;
        *problem = file.error() != QFileDevice::NoError ? file.errorString()
                   : code != 0                          ? qt_error_string(code)
                                                        : QStringLiteral("the file was written only in part");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

void PreferenceStore::reportWriteFailure(const QString &reason)
{
    // The latest reason is kept even when it was already announced, so writeError() stays current
    // while the signal isn't repeated.
    m_writeError = reason;
    if (m_reportedFailures.contains(reason))
        return;
    m_reportedFailures.append(reason);
    emit writeFailed(reason);
}

} // namespace bw
