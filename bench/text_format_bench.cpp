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

// Text fields count user-perceived characters on every edit; a note is at most 100 of them.
static void BM_GraphemeCountNote(benchmark::State &state)
{
    QString text;
    while (text.size() < 200)
        text += QStringLiteral("Smoke near the ridge 🔥 👨‍👩‍👧 Najdena oseba ");
    for (auto _ : state)
        benchmark::DoNotOptimize(bw::graphemeCount(text));
}
BENCHMARK(BM_GraphemeCountNote);

BENCHMARK_MAIN();
