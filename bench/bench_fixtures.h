#pragma once
// Pieces the window benchmarks share: a survey grid, one site per size kept for the whole
// run, and the timing of a command's execution with its undo left outside the timing.
#include "app/main_window.h"
#include "model/point.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace bench_fixtures {

// n survey points named by their index on a square grid 2 m apart, heights in 0.1 m steps.
inline std::vector<PointPtr> grid_points(int n)
{
    std::vector<PointPtr> pts;
    pts.reserve(static_cast<std::size_t>(n));
    const int side = static_cast<int>(std::sqrt(double(n)));
    for (int i = 0; i < n; ++i)
        pts.push_back(make_point(QString::number(i), 6000000.0 + (i / side) * 2.0, 500000.0 + (i % side) * 2.0,
                                 100.0 + (i % 7) * 0.1));
    return pts;
}

// The site made from these arguments, built on first use and kept (the windows live for
// the run; see window_bench_main.h).
template <typename Site, typename... Args>
Site& kept_site(Args... args)
{
    static std::map<std::tuple<Args...>, std::unique_ptr<Site>> sites;
    auto& s = sites[std::make_tuple(args...)];
    if (!s)
        s = std::make_unique<Site>(args...);
    return *s;
}

// Times the execution of make()'s command; its undo runs outside the timing.
template <typename Make>
void time_execute(benchmark::State& st, MainWindow& mw, Make make, const char* when_nothing_done)
{
    for (auto _ : st) {
        if (!mw.execute_command(make()))
            st.SkipWithError(when_nothing_done);
        st.PauseTiming();
        mw.undo_last_action();
        mw.project().redo_stack.clear();
        st.ResumeTiming();
    }
}

} // namespace bench_fixtures
