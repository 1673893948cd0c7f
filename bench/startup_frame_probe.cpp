// Preloaded by startup_bench into the two programs it times, so that the shipped program is timed
// as it is: once a widget of the class named in BW_STARTUP_FRAME_WIDGET (any widget when it is
// empty) has painted in a window that is shown, the frame the user sees, the process prints
// "frame <resident kB>" and ends. Paints of a hidden window (a frame rendered before the window
// shows) do not count. Both programs carry the same probe, so its cost falls on both. With
// BW_STARTUP_FRAME_PNG set, the window as it stands at that frame is also saved to that file, to
// look at what the user first sees.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

long residentKb()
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

class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(QByteArray className) : m_className(std::move(className)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window()->isVisible() &&
            (m_className.isEmpty() || m_className == watched->metaObject()->className())) {
            m_reported = true;
            QPointer<QWidget> window = static_cast<QWidget *>(watched)->window();
            // Reported once the paint (and the flush to the window that follows it) is done.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window] {
                    // The line first: whoever times the start stops there, before the picture.
                    std::printf("frame %ld\n", residentKb());
                    std::fflush(stdout);
                    const QString picture = qEnvironmentVariable("BW_STARTUP_FRAME_PNG");
                    if (!picture.isEmpty() && (!window || !window->grab().save(picture))) {
                        std::fprintf(stderr, "startup_frame_probe: cannot save %s\n", qPrintable(picture));
                        std::_Exit(1);
                    }
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QByteArray m_className;
    bool m_reported = false;
};

void installProbe()
{
    auto *application = QCoreApplication::instance();
    application->installEventFilter(new FirstFrameProbe(qgetenv("BW_STARTUP_FRAME_WIDGET")));
}

} // namespace

// Runs as the application object is made, before the program's own code sees it.
Q_COREAPP_STARTUP_FUNCTION(installProbe)
