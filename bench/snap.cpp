// Survey-point snap: 10^5 nearest-point queries over 10^5 points.
#include "input/snap_index.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times nearest-point lookups through a SurveyPointSnapIndex, the same lookups by linear scan, and
// the building of the index. The Fixture, made once from a fixed seed and then only read, supplies
// the points, the view state and the screen positions to query.
struct Fixture {
    std::vector<PointPtr> points;
    std::vector<QPointF> queries;
    SceneState state;
    Fixture()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0, 2000);
        for (int i = 0; i < 100000; ++i)
            points.push_back(make_point(QString::number(i), 6000000 + u(rng) * 0.5, 500000 + u(rng), 0));
        state.valid = true;
        state.min_east = 500000;
        state.min_north = 6000000;
        state.width = 1800;
        state.height = 900;
        state.base_scale = 0.85;
        state.scale = 0.85 * 4; // zoomed in a little: about 70 points per 15 px disc at zoom 1
        std::uniform_real_distribution<double> px(0, 1800), py(0, 900);
        for (int i = 0; i < 100000; ++i)
            queries.emplace_back(px(rng), py(rng));
    }
};

const Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One pass answers 100000 queries, so 20 ms here means 0.2 µs per query; BM_SnapLinearQuery times
// one query per pass. The index is built outside the timing.
void BM_SnapQueries(benchmark::State& st)
{
    const Fixture& f = fixture();
    SurveyPointSnapIndex idx;
    idx.build(f.points, {1, f.points.size(), 0});
    for (auto _ : st) {
        std::size_t found = 0;
        // At 3.4 pixels per metre, 15 px is about 4.4 m; with 10^5 points on 2 km by 1 km, such a
        // disc holds about three points on average.
        for (const QPointF& q : f.queries)
            found += idx.nearest(f.state, q, 15.0).point ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SnapQueries)->Unit(benchmark::kMillisecond);

// The plain scan that answers the first queries after a change, per query.
void BM_SnapLinearQuery(benchmark::State& st)
{
    const Fixture& f = fixture();
    std::size_t q = 0;
    for (auto _ : st) {
        auto hit = nearest_point_linear(f.points, f.state, f.queries[q++ % f.queries.size()], 15.0);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SnapLinearQuery)->Unit(benchmark::kMicrosecond);

void BM_SnapBuild(benchmark::State& st)
{
    const Fixture& f = fixture();
    for (auto _ : st) {
        // A new index each pass, so freeing the previous one is part of the measured time.
        SurveyPointSnapIndex idx;
        idx.build(f.points, {1, f.points.size(), 0});
        benchmark::DoNotOptimize(idx.size());
    }
}
BENCHMARK(BM_SnapBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
