// Started by startup_bench: the program's own start (the host's window starting the engine with the
// application library), reporting the home screen's first painted frame.
#include "first_frame_report.h"
#include "host/engine_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    FirstFrameReport report("HomeScreen");
    application.installEventFilter(&report);
    auto project = bw::engine::EngineProject::forFolder(QStringLiteral("data"));
    project.applicationLibrary =
        QDir(QCoreApplication::applicationDirPath()).relativeFilePath(QStringLiteral(BW_APP_LIBRARY));
    bw::host::EngineWindow window(project);
    if (!window.open(QStringLiteral("brimwave_sar_app"), 10, 10, 1280, 720))
        return 1;
    return application.exec();
}
