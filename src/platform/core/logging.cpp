/*
 * Sends each line to the logging category and to the registered captures, which enter a shared
 * list when constructed and leave it when destroyed.
 */
#include "core/logging.h"

#include <vector>

namespace bw {

Q_LOGGING_CATEGORY(lcBrimwave, "brimwave")

namespace {
std::vector<LogCapture *> &captures()
{
    // Created at first use; it does not own the captures.
    static std::vector<LogCapture *> list;
    return list;
}
} // namespace

void logDebug(const QString &line)
{
    qCDebug(lcBrimwave).noquote() << line;
    for (LogCapture *capture : captures())
        capture->m_lines.append(line);
}

LogCapture::LogCapture() { captures().push_back(this); }

LogCapture::~LogCapture() { std::erase(captures(), this); }

bool LogCapture::containsPrefix(const QString &prefix) const
{
    for (const QString &line : m_lines) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace bw
