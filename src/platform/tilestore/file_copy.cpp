/*
 * Copies a file in 1 MiB pieces on a pool thread while the calling coroutine waits, then throws on
 * the caller's side if the copy returned an error text.
 */
#include "tilestore/file_copy.h"

#include "core/completion.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <stdexcept>

namespace bw::tiles {

namespace {
QString copy(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read ") + from + QStringLiteral(": ") + in.errorString();
    QFile out(to);
    // Opening truncates, so an existing target is lost even when the copy fails later.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot write ") + to + QStringLiteral(": ") + out.errorString();
    for (;;) {
        // An empty chunk means the end of the file or a read error; in.error() after the loop
        // tells them apart.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size()) {
            const QString error = QStringLiteral("Cannot write ") + to + QStringLiteral(": ") + out.errorString();
            out.close();
            QFile::remove(to);
            return error;
        }
    }
    // Buffered bytes may fail to reach the file as late as this flush.
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        const QString error = QStringLiteral("Cannot copy ") + from + QStringLiteral(": ")
                              + (in.error() != QFileDevice::NoError ? in.errorString() : out.errorString());
        out.close();
        QFile::remove(to);
        return error;
    }
    return QString();
}
} // namespace

QCoro::Task<void> copyFileInBackground(const QString &from, const QString &to)
{
    auto error = std::make_shared<QString>();
    Completion<bool> done;
    // The answer comes back through an object of the caller's thread, which lives in this frame
    // until the copy has answered.
    QObject home;
    QObject *back = &home;
    // The paths are captured by value, so the pool thread has its own strings. error is written
    // before the queued call and read after the co_await, so it needs no lock.
    QThreadPool::globalInstance()->start([from, to, error, done, back]() mutable {
        *error = copy(from, to);
        QMetaObject::invokeMethod(back, [done]() mutable { done.complete(true); }, Qt::QueuedConnection);
    });
    co_await done;
    if (!error->isEmpty())
        throw std::runtime_error(error->toStdString());
}

} // namespace bw::tiles
