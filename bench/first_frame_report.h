#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// Shared by the two programs that the start-up benchmark starts: once a widget of the class named
// (any widget when none is) has painted in a window that is shown, the frame the user sees,
// prints "frame <resident kB>" and ends the process. Paints of a hidden window (an off-screen
// render before the window shows) do not count.
class FirstFrameReport : public QObject {
public:
    explicit FirstFrameReport(QByteArray className = {}) : m_className(std::move(className)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window()->isVisible() &&
            (m_className.isEmpty() || m_className == watched->metaObject()->className())) {
            m_reported = true;
            // Reported once the paint (and the flush to the window that follows it) is done.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    std::printf("frame %ld\n", residentKb());
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static long residentKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
        return -1;
    }

    QByteArray m_className;
    bool m_reported = false;
};
