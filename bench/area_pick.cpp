// One click of an area delete mode: pick_area_by_contour over 10^4 and 10^5 records of
// 10 vertices each at survey coordinates, the click on no area, so that both the inside
// pass and the edge pass run over every record (the worst case of a click); beside it
// the plain walk over the same vertices.
#include "areas/area_pick.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double E0 = 412000.0, N0 = 6171000.0;

std::vector<AreaSymbolRecord> decagons(int count)
{
    std::vector<AreaSymbolRecord> out;
    out.reserve(count);
    const int per_row = static_cast<int>(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        AreaSymbolRecord r;
        const double ce = E0 + 30.0 * (i % per_row), cn = N0 + 30.0 * (i / per_row);
        for (int k = 0; k < 10; ++k) {
            auto p = std::make_shared<Point>();
            p->east = ce + 10.0 * std::cos(k * 0.6283185307179586);
            p->north = cn + 10.0 * std::sin(k * 0.6283185307179586);
            r.contour.push_back(p);
        }
        out.push_back(std::move(r));
    }
    return out;
}

void BM_pick_area_by_contour(benchmark::State& state)
{
    const std::vector<AreaSymbolRecord> areas = decagons(static_cast<int>(state.range(0)));
    // 0.25 px per metre, y downward, as a fitted view of a large site.
    const WorldToScreen to_screen = [](const NorthEast& w) -> std::optional<QPointF> {
        return QPointF((w.east - E0) * 0.25, 2000.0 - (w.north - N0) * 0.25);
    };
    // West of the whole grid: inside no record and farther than 8 px from every edge.
    const QPointF click(-500.0, 1000.0);
    const QPointF world(E0 - 2000.0, N0 + 4000.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(pick_area_by_contour(areas, click, world, to_screen, 3, 8.0));
}
BENCHMARK(BM_pick_area_by_contour)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Anchor: only reading every vertex of the same records once (the floor of any pick that
// looks at every record without an index).
void BM_vertex_walk_anchor(benchmark::State& state)
{
    const std::vector<AreaSymbolRecord> areas = decagons(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (const AreaSymbolRecord& r : areas)
            for (const PointPtr& p : r.contour)
                sum += p->east + p->north;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_vertex_walk_anchor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
