// One mouse move in a drawing tool through the real window's canvas: the survey-point
// snap, the status-bar coordinates and the repaint rule, with 10^5 and 10^6 survey
// points on a jittered 1 m grid at survey-sized coordinates.
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

namespace {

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
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const int side = int(std::ceil(std::sqrt(double(n))));
        std::vector<PointPtr> pts;
        pts.reserve(n);
        for (int i = 0; i < n; ++i)
            pts.push_back(make_point(QString::number(i + 1), 6100000.0 + (i / side) + jitter(rng),
                                     410000.0 + (i % side) + jitter(rng), 100.0));
        mw.project().points.assign(std::move(pts));
        w->zoom_factor = 8.0;  // a working view: a few points per snap disc
        mw.menu_cad_drawing_line();
        send(QEvent::MouseButtonPress, QPoint(800, 500), Qt::LeftButton);  // the preview now follows the cursor
        std::uniform_int_distribution<int> px(0, 1599), py(0, 999);
        for (int i = 0; i < 4096; ++i)
            moves.emplace_back(px(rng), py(rng));
    }
    void send(QEvent::Type type, const QPoint& pos, Qt::MouseButton b = Qt::NoButton)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

void BM_DrawingToolMouseMove(benchmark::State& st)
{
    static std::map<int, std::unique_ptr<Site>> sites;
    auto& site = sites[int(st.range(0))];
    if (!site)
        site = std::make_unique<Site>(int(st.range(0)));
    std::size_t i = 0;
    std::size_t snapped = 0;
    for (auto _ : st) {
        site->send(QEvent::MouseMove, site->moves[i++ % site->moves.size()]);
        snapped += site->w->_input()._drawing_snap_world ? 1 : 0;
    }
    st.counters["snapped"] = benchmark::Counter(double(snapped) / double(std::max<std::size_t>(1, i)));
    QApplication::processEvents();  // the coalesced repaints are scheduled, not painted
}
BENCHMARK(BM_DrawingToolMouseMove)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The first move after a pick: a press may have moved points, so the snap answers from
// a plain scan until a run of moves has rebuilt its grid.
void BM_DrawingToolFirstMoveAfterPick(benchmark::State& st)
{
    Site site(int(st.range(0)));
    site.mw.menu_cad_drawing_polyline();
    std::size_t i = 0;
    for (auto _ : st) {
        st.PauseTiming();
        site.send(QEvent::MouseButtonPress, site.moves[i++ % site.moves.size()], Qt::LeftButton);
        st.ResumeTiming();
        site.send(QEvent::MouseMove, site.moves[i++ % site.moves.size()]);
    }
}
BENCHMARK(BM_DrawingToolFirstMoveAfterPick)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
