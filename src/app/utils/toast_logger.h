#pragma once

#include <QObject>
#include <QString>

// Reports the results of user actions as system entries of the message list, so that they stay
// visible in the messages tab. `context` is any object of the page; the message holder is found in
// the dependency scope above it. Without one the text goes to the debug log only. Never throws.
class ToastLogger {
public:
    ToastLogger() = delete;

    static void success(const QObject *context, const QString &message);
    static void error(const QObject *context, const QString &message);
    static void warning(const QObject *context, const QString &message);
    static void info(const QObject *context, const QString &message);

private:
    static void _log(const QObject *context, const QString &message, const QString &level);
};
