// Stationing of a long surveyed route: what the user waits for after the second click.
// A winding polyline of n vertices about 1 m apart (so n / 100 stations), stationed from
// its first end.
#include "cogo/annotation_builders.h"

#include <benchmark/benchmark.h>

#include <QPointF>

#include <cmath>
#include <vector>

namespace {

std::vector<QPointF> winding_route(int n)
{
    std::vector<QPointF> v;
    v.reserve(static_cast<std::size_t>(n));
    double e = 412000.0, north = 6172000.0, heading = 0.0;
    for (int i = 0; i < n; ++i) {
        v.emplace_back(e, north);
        heading += 0.05 * std::sin(i * 0.013);
        e += std::cos(heading);
        north += std::sin(heading);
    }
    return v;
}

void BM_StationingOfRoute(benchmark::State& state)
{
    const std::vector<QPointF> route = winding_route(static_cast<int>(state.range(0)));
    std::size_t made = 0;
    for (auto _ : state) {
        const auto els = annotation_builders::stationing_elements(route, route.front(), 1.0);
        made = els.size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["elements"] = static_cast<double>(made);
}

} // namespace

BENCHMARK(BM_StationingOfRoute)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
