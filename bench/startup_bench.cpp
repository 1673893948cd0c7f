// Time from process start to the first frame the user sees of the home screen, beside a bare Qt
// Widgets program that shows one window, and the resident memory of both at that frame. Each
// iteration starts both programs, one after the other, the order turning every iteration so that
// neither gains from the other's warm caches or a busy machine:
//   brimwave_sar_app     the shipped program as it is, from the build's bin folder: the host's
//                        window, the engine, the application library and the program's modules;
//   startup_bare_window  one plain window with a label.
// Both carry the preloaded startup_frame_probe, which prints "frame <resident kB>" at the first
// paint of the home screen (of any widget in the bare program) in the shown window and ends the
// process; a start's time runs from starting the process to reading that line. The iteration time
// is the program's; counters: bare_ms (the bare program's mean), ratio (program over bare, of the
// means), app_rss_kb, bare_rss_kb. Both run in a home folder of their own that lives for the whole
// benchmark, so the first start is a first start and the others are ordinary ones. Goal: ratio at
// most 1.5.
// Two platforms: "offscreen", which needs no display (CI) but also spares both programs the display
// connection and the window system's round trips that every start on a desktop pays, and "xcb", an
// X display as a user's desktop has (run under xvfb-run; without a display it reports an error).
#include "bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>

namespace {

struct Start {
    double seconds = 0;
    double residentKb = 0;
};

class Programs {
public:
    explicit Programs(const char *platform)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        const QString preload = m_environment.value(QStringLiteral("LD_PRELOAD"));
        m_environment.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? QStringLiteral(BW_FRAME_PROBE)
                                                                            : preload + u' ' + QStringLiteral(BW_FRAME_PROBE));
    }

    // `widget`: the class whose first shown paint is the frame; empty: any widget.
    std::optional<Start> run(const char *program, const char *widget) const
    {
        QProcess child;
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("BW_STARTUP_FRAME_WIDGET"), QString::fromLatin1(widget));
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(QString::fromUtf8(program), {});
        QByteArray line;
        while (!line.contains('\n') && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(5000);
            line += child.readAllStandardOutput();
        }
        line += child.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        child.waitForFinished(5000);
        if (!line.startsWith("frame "))
            return std::nullopt;
        return Start{seconds, line.mid(6).trimmed().toDouble()};
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

void appToFirstHomeFrame(benchmark::State &state, const char *platform)
{
    if (std::strcmp(platform, "offscreen") != 0 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const Programs programs(platform);
    Start app, bare;
    int starts = 0;
    for (auto _ : state) {
        const bool appFirst = starts % 2 == 0;
        std::optional<Start> a, b;
        if (appFirst) {
            a = programs.run(BW_PROGRAM, "HomeScreen");
            b = programs.run(BW_BARE_WINDOW, "");
        } else {
            b = programs.run(BW_BARE_WINDOW, "");
            a = programs.run(BW_PROGRAM, "HomeScreen");
        }
        if (!a || !b) {
            state.SkipWithError("a program reported no frame");
            break;
        }
        state.SetIterationTime(a->seconds);
        app.seconds += a->seconds;
        app.residentKb += a->residentKb;
        bare.seconds += b->seconds;
        bare.residentKb += b->residentKb;
        ++starts;
    }
    if (starts == 0)
        return;
    state.counters["bare_ms"] = bare.seconds * 1000 / starts;
    state.counters["ratio"] = app.seconds / bare.seconds;
    state.counters["app_rss_kb"] = app.residentKb / starts;
    state.counters["bare_rss_kb"] = bare.residentKb / starts;
    state.counters["rss_ratio"] = app.residentKb / bare.residentKb;
}

void BM_AppToFirstHomeFrame(benchmark::State &state) { appToFirstHomeFrame(state, "offscreen"); }
void BM_AppToFirstHomeFrameOnADisplay(benchmark::State &state) { appToFirstHomeFrame(state, "xcb"); }

BENCHMARK(BM_AppToFirstHomeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AppToFirstHomeFrameOnADisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return bw::bench::runBenchmarks(argc, argv);
}
