/*
 * Writes the outcome of a user action into the message list, with a fallback to the debug log. The
 * four public methods differ only in the level word they hand to _log, which looks for the holder
 * above `context`.
 */
#include "utils/toast_logger.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "providers/messages_provider.h"

void ToastLogger::success(const QObject *context, const QString &message)
{
    _log(context, message, QStringLiteral("success"));
}

void ToastLogger::error(const QObject *context, const QString &message)
{
    _log(context, message, QStringLiteral("error"));
}

void ToastLogger::warning(const QObject *context, const QString &message)
{
    _log(context, message, QStringLiteral("warning"));
}

void ToastLogger::info(const QObject *context, const QString &message)
{
    _log(context, message, QStringLiteral("info"));
}

// The return after logSystemMessage keeps a delivered entry out of the debug log. A missing scope
// and an exception both end at the last line.
void ToastLogger::_log(const QObject *context, const QString &message, const QString &level)
{
    try {
        if (bw::DependencyScope *scope = bw::findScope(context)) {
            scope->read<MessagesProvider>().logSystemMessage(level, message);
            return;
        }
    } catch (...) {
        // A scope without a message holder, or one that fails to create it: the debug log below.
    }
    bw::logDebug(QLatin1Char('[') + level + QStringLiteral("] ") + message);
}
