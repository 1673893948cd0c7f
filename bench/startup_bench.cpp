// Time from process start to the first frame the user sees of the home screen, beside a bare Qt
// Widgets program that shows one window, and the resident memory of both at that frame. Each
// iteration starts both programs built beside this one, one after the other, the order turning
// every iteration so that neither gains from the other's warm caches or a busy machine:
//   startup_app_window   the host's window starting the engine with the application library, as
//                        brimwave_sar_app does; it reports the home screen's first paint in the
//                        shown window;
//   startup_bare_window  one plain window with a label; it reports its first paint.
// A program prints "frame <resident kB>" and ends; a start's time runs from starting the process
// to reading that line. The iteration time is the application's; counters: bare_ms (the bare
// program's mean), ratio (application over bare, of the means), app_rss_kb, bare_rss_kb. Both
// run on the offscreen platform in a home folder of their own that lives for the whole
// benchmark, so the first start is a first start and the others are ordinary ones. Goal: ratio
// at most 1.5.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

struct Start {
    double seconds = 0;
    double residentKb = 0;
};

class Programs {
public:
    Programs()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    }

    std::optional<Start> run(const char *program) const
    {
        QProcess child;
        child.setProcessEnvironment(m_environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(QStringLiteral(BW_BENCH_DIR "/") + QLatin1String(program));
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

void BM_AppToFirstHomeFrame(benchmark::State &state)
{
    const Programs programs;
    Start app, bare;
    int starts = 0;
    for (auto _ : state) {
        const bool appFirst = starts % 2 == 0;
        std::optional<Start> a, b;
        if (appFirst) {
            a = programs.run("startup_app_window");
            b = programs.run("startup_bare_window");
        } else {
            b = programs.run("startup_bare_window");
            a = programs.run("startup_app_window");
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

BENCHMARK(BM_AppToFirstHomeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
