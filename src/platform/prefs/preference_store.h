#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace bw {

// Raised when the store cannot be used or a stored value has another type than the one asked for.
class PreferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preference store: one JSON object file per user, readable by its owner only. Reads
// come from memory; writes update memory at once and reach the file atomically, at most once per
// flush interval (225 ms by default), so a burst of changes, even one spread over many event-loop
// turns, costs a handful of file writes instead of one per change. Pending changes are written
// when the application quits and when the store goes. Every key is kept in the file under a fixed
// prefix. A file write that fails leaves the previous file whole; the changes stay pending and are
// tried again with the next change, and writeFailed() tells the application.
class PreferenceStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *keyPrefix = "brimwave.";

    // Opens (or starts) the store kept in `filePath`. A file that cannot be read or parsed is
    // moved aside under a time-stamped name, never overwritten.
    // An empty path gives a store held in memory only, which writes nothing (benchmarks, tools).
    explicit PreferenceStore(const QString &filePath, QObject *parent = nullptr);
    ~PreferenceStore() override;

    // The process-wide store; the first call opens the file in the per-user data folder
    // (defaultFilePath()). Throws PreferenceError while made unavailable by setFailing().
    static PreferenceStore &instance();
    // Installs a store as the process-wide one (not owned); nullptr returns to the default.
    static void setInstance(PreferenceStore *store);
    // "<AppDataLocation>/shared_preferences.json"; the application names that folder after the
    // version record's company and product names.
    static QString defaultFilePath();

    // Longest time a change waits in memory before it is written (0: the next event-loop turn).
    // The holders' saves wait the same (CoalescedSave), never on top of it.
    void setFlushIntervalMs(int ms) { m_flushIntervalMs = ms; }
    int flushIntervalMs() const { return m_flushIntervalMs; }
    // A change is on disk within 250 ms: this wait plus the write and sync of the capped lists.
    static constexpr int defaultFlushIntervalMs = 225;

    // Test seam: while failing, every read and write throws PreferenceError.
    void setFailing(bool failing) { m_failing = failing; }

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    // A text value as its UTF-8 bytes, the same value that getString gives. For the large JSON
    // texts of the stored lists, which are parsed from and written as UTF-8 and would otherwise be
    // converted to and from QString on every load and save.
    std::optional<std::string> getUtf8String(const QString &key) const;
    // Any value as its JSON text, whatever its type; nothing when absent.
    std::optional<std::string> getJsonText(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList keys() const;

    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    // Non-finite values are refused (false): JSON has no form for them.
    bool setDouble(const QString &key, double value);
    bool setString(const QString &key, const QString &value);
    bool setStringList(const QString &key, const QStringList &values);
    // Stores a text given as UTF-8 bytes (getString reads it back as text).
    bool setUtf8String(const QString &key, std::string utf8);
    bool remove(const QString &key);
    bool clear();

    // Writes pending changes now. False (and a log line) when the file cannot be written; the
    // changes stay pending and are tried again with the next change (or flush).
    bool flush();
    // Why the latest file write failed; nothing once a write has succeeded.
    std::optional<QString> writeError() const { return m_writeError; }
    QString filePath() const { return m_filePath; }
    // Count of completed file writes (benchmarks and tests).
    int writeCount() const { return m_writeCount; }

signals:
    // A file write failed for `reason` (the file system's own words). Raised once for each reason
    // until a write succeeds again, not on every retry, so the user is told once.
    void writeFailed(const QString &reason);

private:
    void load();
    bool writeFile(QString *problem);
    void reportWriteFailure(const QString &reason);
    void checkUsable() const;
    const nlohmann::json *find(const QString &key) const;
    bool store(const QString &key, nlohmann::json value);
    void scheduleFlush();

    QString m_filePath;
    nlohmann::json m_values = nlohmann::json::object();
    bool m_failing = false;
    bool m_dirty = false;
    bool m_flushScheduled = false;
    int m_flushIntervalMs = defaultFlushIntervalMs;
    int m_writeCount = 0;
    std::optional<QString> m_writeError;
    // Set when the file could not be read nor moved aside: it must never be overwritten.
    QString m_unsavable;
    QStringList m_reportedFailures;
};

} // namespace bw
