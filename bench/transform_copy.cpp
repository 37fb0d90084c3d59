// Editing > Copy as the surveyor waits for it, through the real window offscreen: 10^4
// survey points copied in a plan of 10^5 (and 10^6) points whose copies were made once
// already (so every new name meets a taken one first), and the free names of such a
// batch alone; the undo of the copy.
#include "app/main_window.h"
#include "surface/main_window_surface_host.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"
#include "transform/copy_scene_objects_gui.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int COPIED = 10000;

// n survey points 2 m apart; the first 10^4 selected and copied once.
struct Plan {
    MainWindow mw;
    std::vector<SceneObjectKey> keys;

    explicit Plan(int n_points)
    {
        mw.resize(1400, 900);
        mw.drawing_widget->resize(1200, 800);
        mw.project().points.assign(bench_fixtures::grid_points(n_points));
        for (int i = 0; i < COPIED; ++i)
            keys.push_back(scene_key("point", {QString::number(i * (n_points / COPIED))}));
        mw.execute_command(copy());
    }
    std::unique_ptr<CopySceneObjectsCommand> copy()
    {
        return std::make_unique<CopySceneObjectsCommand>(&surface_host(mw), keys, QPointF(0.5, 0.5));
    }
};

Plan& plan(int n_points) { return bench_fixtures::kept_site<Plan>(n_points); }

void BM_CopyPointNames(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        QSet<QString> bases;
        for (const SceneObjectKey& k : p.keys)
            bases.insert(*key_text(k, 0) + QStringLiteral("_copy"));
        PointNameSet names(p.mw.project().points, bases);
        for (const SceneObjectKey& k : p.keys)
            benchmark::DoNotOptimize(names.take_unique(*key_text(k, 0) + QStringLiteral("_copy")));
    }
}
BENCHMARK(BM_CopyPointNames)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyPointsExecute(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)));
    bench_fixtures::time_execute(st, p.mw, [&] { return p.copy(); }, "nothing copied");
}
BENCHMARK(BM_CopyPointsExecute)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyPointsUndo(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        st.PauseTiming();
        if (!p.mw.execute_command(p.copy()))
            st.SkipWithError("nothing copied");
        st.ResumeTiming();
        p.mw.undo_last_action();
        st.PauseTiming();
        p.mw.project().redo_stack.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_CopyPointsUndo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
