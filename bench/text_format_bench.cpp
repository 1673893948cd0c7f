#include "core/text_format.h"

#include <benchmark/benchmark.h>

// Coordinates are formatted and parsed for every marker, drawing and stored record.
static void BM_FormatFixedCoordinate(benchmark::State &state)
{
    double value = 46.051427;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bw::formatFixed(value, 5));
        value += 1e-6;
    }
}
BENCHMARK(BM_FormatFixedCoordinate);

static void BM_ParseDoubleCoordinate(benchmark::State &state)
{
    const QString text = QStringLiteral("46.05143");
    for (auto _ : state)
        benchmark::DoNotOptimize(bw::parseDouble(text));
}
BENCHMARK(BM_ParseDoubleCoordinate);

BENCHMARK_MAIN();
