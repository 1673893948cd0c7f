#include "host/engine_window.h"

#include <QApplication>
#include <QSocketNotifier>

#if !defined(_WIN32)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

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
    QApplication application(argc, argv);

    auto project = bw::engine::EngineProject::forFolder(QStringLiteral("data"));
    const QStringList arguments = QApplication::arguments();
    project.entryPointArguments = arguments.mid(1);

    bw::host::EngineWindow window(project);
    if (!window.open(QStringLiteral("brimwave_sar_app"), 10, 10, 1280, 720))
        return 1;
    window.setExitOnClose(true);
#if !defined(_WIN32)
    closeOnTerminationSignals(window);
#endif
    return application.exec();
}
