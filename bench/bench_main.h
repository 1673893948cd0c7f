#pragma once

// What every benchmark program's main() does once its application object exists.

#include "net/network_module.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace bw::bench {

// Widgets need a platform even on a machine with no display; one the caller chose is kept.
inline void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks the command line selects; an argument neither Qt nor Google Benchmark
// knows ends the program with 1, so a mistyped filter is not mistaken for an empty run.
inline int runBenchmarks(int &argc, char **argv)
{
    // The benchmarks live outside the program's folder: the network module is the build's own.
    const net::ScopedNetworkModule network(QStringLiteral(BW_NETWORK_MODULE));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bw::bench
