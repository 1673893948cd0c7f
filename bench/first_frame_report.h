#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Shared by the two programs that the start-up benchmark starts: on the first paint of a widget
// of the class named (any widget when none is), prints "frame <resident kB>" and ends the process.
class FirstFrameReport : public QObject {
public:
    explicit FirstFrameReport(QByteArray className = {}) : m_className(std::move(className)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported && watched->isWidgetType() &&
            (m_className.isEmpty() || m_className == watched->metaObject()->className())) {
            m_reported = true;
            std::printf("frame %ld\n", residentKb());
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { std::_Exit(0); }, Qt::QueuedConnection);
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
