// The autosave copy is built on the interface thread at every timer tick: document
// building and the atomic write for large point lists.
#include "app/autosave_document.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>
#include <vector>

namespace {

std::vector<PointPtr> survey_points(std::size_t n)
{
    // The fixed seed gives the same list on each call, so both benchmarks handle the same points
    // at 10^5.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> north(6.4e6, 6.41e6), east(4.1e5, 4.11e5), h(100.0, 200.0);
    std::vector<PointPtr> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        pts.push_back(make_point(QString::number(i + 1), north(rng), east(rng), h(rng), QStringLiteral("опора")));
    return pts;
}

const AutosaveHeader kHeader{QStringLiteral("Участок"), QStringLiteral("/p"), QStringLiteral("500"),
                             QStringLiteral("0.5"), QStringLiteral("5"), QString(), QString()};

void BM_autosave_document(benchmark::State& state)
{
    // The points are made before the loop, so only the building of the document is timed.
    const auto pts = survey_points(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(autosave_document(kHeader, pts, QStringLiteral("2026-05-26T14:03:07.123456")));
    // Iterations times list length, which the library turns into points per second; that makes the
    // two sizes directly comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_autosave_document)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_write_autosave(benchmark::State& state)
{
    const auto pts = survey_points(static_cast<std::size_t>(state.range(0)));
    // One folder serves all iterations, so making it is not timed; it is removed with its contents
    // when the benchmark returns. It has to outlive the loop that writes into it.
    QTemporaryDir dir;
    for (auto _ : state)
        benchmark::DoNotOptimize(write_autosave(dir.path(), kHeader, pts, QStringLiteral("2026-05-26T14:03:07")));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_write_autosave)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
