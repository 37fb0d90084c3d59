// A structural line finished over a TIN of 10^5 grid points, through the real window:
// the line, its inserts into the TIN and their one contour patch as one undo entry, and
// the undo of that entry. Each round draws a 100 m line on fresh ground.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "surface/contour_generation.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_lines.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A grid TIN of 10^5 points with one boundary around it and 1 m contours.
struct TinSite {
    MainWindow mw;
    std::vector<PointPtr> pts;
    int side = 0;
    int round = 0;
    TinSite()
    {
        std::vector<TinTriangle> tris;
        surface_bench::grid_site(100000, pts, tris);
        side = static_cast<int>(std::sqrt(double(pts.size())));
        mw.project().points.assign(pts);
        mw.drawing_widget->project().completed_contours =
            std::vector<std::vector<PointPtr>>{surface_bench::grid_outline(pts, side)};
        mw.project().elevation_contours = generate_elevation_contours(tris, 1.0);
        mw.project().tin_triangles = std::move(tris);
        mw.project().contour_height = QStringLiteral("1");
    }
    // The command of a 100 m line 0.3 m above the ground, on a row of its own.
    std::unique_ptr<_CreateSL> next_line(const QString& scale)
    {
        mw.project().survey_scale = scale;
        const double y = 40.0 + (round % 60) * 8.0 + 0.37, x0 = 60.0 + (round / 60 % 4) * 130.0 + 0.21;
        ++round;
        auto at = [&](double x, double yy) {
            return make_point(QStringLiteral("SLB%1_%2").arg(round).arg(x), 6100000.0 + 0.123 + yy,
                              2400000.0 + 0.456 + x, surface_bench::terrain_height(x, yy) + 0.3);
        };
        const PointPtr a = at(x0, y), b = at(x0 + 80.0, y + 60.0);
        mw.project().points.push_back(a);
        mw.project().points.push_back(b);
        return std::make_unique<_CreateSL>(&surface_host(mw),
                                           densify_structural_line({a, b}, structural_line_step(scale), round));
    }
};

TinSite& site()
{
    static TinSite s;
    return s;
}

const QString scale_of(const benchmark::State& st) { return QString::number(st.range(0)); }

void BM_StructuralLineAsOneStep(benchmark::State& st)
{
    TinSite& s = site();
    std::size_t points = 0;
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<_CreateSL> cmd = s.next_line(scale_of(st));
        points = cmd->rec.generated.size();
        const std::size_t depth = s.mw.project().undo_stack.size();
        st.ResumeTiming();
        if (!s.mw.execute_command(std::move(cmd)) || s.mw.project().undo_stack.size() != depth + 1)
            st.SkipWithError("not one entry");
        st.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        st.ResumeTiming();
    }
    st.counters["points"] = static_cast<double>(points);
    st.counters["triangles"] = static_cast<double>(s.mw.project().tin_triangles.size());
}
BENCHMARK(BM_StructuralLineAsOneStep)->Arg(500)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_StructuralLineUndo(benchmark::State& st)
{
    TinSite& s = site();
    for (auto _ : st) {
        st.PauseTiming();
        if (!s.mw.execute_command(s.next_line(scale_of(st))))
            st.SkipWithError("no line");
        st.ResumeTiming();
        s.mw.undo_last_action();
        st.PauseTiming();
        s.mw.project().redo_stack.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_StructuralLineUndo)->Arg(500)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
