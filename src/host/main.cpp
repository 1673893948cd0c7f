#include "host/engine_window.h"
#include "host/host_arguments.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Until the window is open, a platform that cannot make windows (no display, no platform plugin)
// ends the program with code 1, as a window that cannot be created does, instead of an abort.
void exitOnFatalDuringStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\nThe window could not be created.\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

#if !defined(_WIN32)
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[0], &byte, 1);
}

// Ctrl+C or a termination request closes the window as the user would, so the application
// saves its state and the program ends with code 0.
void closeOnTerminationSignals(QWidget &window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] auto got = ::read(g_signalPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    g_previousHandler = qInstallMessageHandler(exitOnFatalDuringStart);
    auto project = bw::engine::EngineProject::forFolder(QStringLiteral("data"));
    project.entryPointArguments = bw::host::argumentsUtf8(argc, argv);

    QApplication application(argc, argv);
    bw::host::EngineWindow window(project);
    if (!window.open(QStringLiteral("brimwave_sar_app"), 10, 10, 1280, 720))
        return 1;
    qInstallMessageHandler(g_previousHandler);
    window.setExitOnClose(true);
#if !defined(_WIN32)
    closeOnTerminationSignals(window);
#endif
    return application.exec();
}
