// One mouse move of the profile line pick ("select_line") through the real window's
// canvas over 10^5 drawing elements (lines, polylines, texts, circles) on a survey-sized
// site: the nearest element from the grid of reach boxes, the hover highlight and the
// status-bar coordinates. Beside it the plain scan of every element for the same
// positions, and the grid rebuild that the first move after a command pays.
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/annotation_layout.h"
#include "canvas/drawing_widget.h"
#include "model/element_keys.h"
#include "selection/draw_element_pick.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

namespace ek = element_keys;

DataValue xy(double e, double n) { return DataValue::pair(e, n); }

// Of every ten elements four are lines, three polylines, two texts and one a circle. The generator
// is passed by reference and moves on by a different amount for each kind, so changing the mix
// also shifts the positions of later elements.
DrawElementPtr site_element(int i, double e, double n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-12.0, 12.0);
    switch (i % 10) {
    case 0: case 1: case 2: case 3:
        return std::make_shared<DrawElement>(ek::type_line,
                                             DataMap{{ek::p1, xy(e, n)}, {ek::p2, xy(e + d(rng), n + d(rng))}});
    case 4: case 5: case 6: {
        DataList pts;
        // The five vertices step 4 m east, 16 m in all, and each strays up to 12 m north or south
        // of n.
        for (int k = 0; k < 5; ++k)
            pts.push_back(xy(e + 4.0 * k, n + d(rng)));
        return std::make_shared<DrawElement>(ek::type_polyline, DataMap{{ek::points, DataValue(std::move(pts))}});
    }
    case 7: case 8:
        return std::make_shared<DrawElement>(ek::type_text,
                                             DataMap{{ek::position, xy(e, n)}, {ek::text, DataValue("КНС-12")}});
    default:
        return std::make_shared<DrawElement>(ek::type_circle,
                                             DataMap{{ek::center, xy(e, n)}, {ek::radius, DataValue(1.5)}});
    }
}

// The member order matters: the folder is created before the window and removed after it, and w is
// read from mw, which must already exist.
struct Site {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::vector<QPoint> moves;

    explicit Site(int n)
    {
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        w->resize(1600, 1000);
        std::mt19937 rng(40);
        std::uniform_real_distribution<double> E(410000.0, 412000.0), N(6100000.0, 6101500.0);
        std::vector<PointPtr> pts;
        // The number of survey points stays at 10^4 whatever n is; only the drawing elements grow.
        for (int i = 0; i < 10000; ++i)
            pts.push_back(make_point(QString::number(i + 1), N(rng), E(rng), 100.0));
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> els;
        els.reserve(n);
        for (int i = 0; i < n; ++i)
            els.push_back(site_element(i, E(rng), N(rng), rng));
        mw.project().draw_elements.assign(std::move(els));
        w->zoom_factor = 4.0; // a working view: about 500 m across, 30 px = 10 m
        // The pick is started once the elements are in place, so the moves sent later find the
        // full drawing.
        mw.menu_profile_select_line_in_model();
        // Both ranges include their ends, so positions cover the 1600 x 1000 canvas exactly. They
        // are drawn in advance to keep the generator out of the timed loops.
        std::uniform_int_distribution<int> px(0, 1599), py(0, 999);
        for (int i = 0; i < 4096; ++i)
            moves.emplace_back(px(rng), py(rng));
    }
    void send(const QPoint& pos)
    {
        QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns only after the widget has handled the event, so the timed loop covers
        // the whole handling and not just a place in a queue. No button is held, which makes it a
        // hover and not a drag.
        QApplication::sendEvent(w, &e);
    }
};

Site& site_of(int n) { return bench_fixtures::kept_site<Site>(n); }

void BM_ProfileHoverMove(benchmark::State& st)
{
    Site& site = site_of(int(st.range(0)));
    std::size_t i = 0;
    site.send(site.moves[0]); // the grid is built once for the unchanged drawing
    // The index wraps after 4096 positions, so any number of iterations can run.
    for (auto _ : st)
        site.send(site.moves[i++ % site.moves.size()]);
    QApplication::processEvents(); // the coalesced repaints are scheduled, not painted
}
BENCHMARK(BM_ProfileHoverMove)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_NearestElementPlainScan(benchmark::State& st)
{
    Site& site = site_of(int(st.range(0)));
    // The view does not change during the scan, so it is built once, outside the time.
    const SceneState view = site.w->_build_scene_state();
    const double k = annotation_scale_k(site.mw.project().survey_scale);
    std::size_t i = 0, hits = 0;
    for (auto _ : st) {
        const auto hit = draw_element_pick::find_nearest_by_scan(site.mw.project().draw_elements.vec(), view,
                                                                 QPointF(site.moves[i++ % site.moves.size()]), k);
        // Counting the hits also uses each result, which keeps the compiler from dropping the
        // search.
        hits += hit ? 1 : 0;
    }
    // i is the number of searches made, so this is the share that found an element; the lower
    // bound of 1 avoids a division by zero.
    st.counters["hit share"] = double(hits) / double(std::max<std::size_t>(1, i));
}
BENCHMARK(BM_NearestElementPlainScan)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PickGridRebuild(benchmark::State& st)
{
    Site& site = site_of(int(st.range(0)));
    const double k = annotation_scale_k(site.mw.project().survey_scale);
    draw_element_pick::DrawElementPickIndex index;
    std::uint64_t revision = 0;
    // The revision rises on each pass, so no two rebuilds carry the same key, although the
    // elements and k are unchanged.
    for (auto _ : st)
        index.rebuild(site.mw.project().draw_elements.vec(), k, {0, site.mw.project().draw_elements.size(), ++revision, k});
    // Read after the loop, so it describes the grid left by the last rebuild.
    st.counters["cells"] = double(index.cell_count());
}
BENCHMARK(BM_PickGridRebuild)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
