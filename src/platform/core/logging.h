#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <exception>

namespace bw {

Q_DECLARE_LOGGING_CATEGORY(lcBrimwave)

// One diagnostic line, written exactly as given. Lines go to the "brimwave" logging category and to
// every live LogCapture, whether or not the category is enabled.
void logDebug(const QString &line);

// The text of an error, as log lines and user messages show it.
inline QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Collects the log lines written while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    bool containsPrefix(const QString &prefix) const;
    void clear() { m_lines.clear(); }

private:
    friend void logDebug(const QString &line);

    QStringList m_lines;
};

} // namespace bw
