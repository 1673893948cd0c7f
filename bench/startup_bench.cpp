// Time from process start to the first painted frame of the home screen, beside a bare Qt Widgets
// program that shows one window, and the resident memory of both at that frame. Each iteration
// starts one of two programs built beside this one:
//   startup_app_window   the host's window starting the engine with the application library, as
//                        brimwave_sar_app does; it reports the home screen's first paint;
//   startup_bare_window  one plain window with a label; it reports its first paint.
// The program prints "frame <resident kB>" and ends; the time runs from starting the process to
// reading that line (counter "rss_kb": resident memory at that frame). Both run on the offscreen
// platform in a home folder of their own that lives for the whole benchmark, so the first start
// is a first start and the others are ordinary ones. Goal: the application at most 1.5 × the bare
// program.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void startProgram(benchmark::State &state, const char *program)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    const QString path = QStringLiteral(BW_BENCH_DIR "/") + QLatin1String(program);
    double totalKb = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(path);
        QByteArray line;
        while (!line.contains('\n') && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(5000);
            line += child.readAllStandardOutput();
        }
        line += child.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        child.waitForFinished(5000);
        if (!line.startsWith("frame ")) {
            state.SkipWithError("the program reported no frame");
            break;
        }
        state.SetIterationTime(seconds);
        totalKb += line.mid(6).trimmed().toDouble();
    }
    state.counters["rss_kb"] = benchmark::Counter(totalKb, benchmark::Counter::kAvgIterations);
}

void BM_AppToFirstHomeFrame(benchmark::State &state) { startProgram(state, "startup_app_window"); }
void BM_BareQtToFirstFrame(benchmark::State &state) { startProgram(state, "startup_bare_window"); }

BENCHMARK(BM_AppToFirstHomeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareQtToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
