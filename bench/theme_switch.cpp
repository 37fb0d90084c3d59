// The theme button on a surveyed site of about 1.4 x 10^5 points with its TIN and 1 m
// contours, at fit-all on a 1920 x 1080 canvas: the switch and the first frame after it.
//   /0  the switch as it stands (the canvas's layer images are drawn again in the new
//       colours, its geometry caches are kept)
//   /1  the same switch followed by a full canvas refresh, which drops the geometry
//       caches as well (what the switch did before)
#include "app/main_window.h"
#include "bench_fixtures.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "window_bench_main.h"

#include <QImage>

#include <cmath>

namespace {

struct Site {
    MainWindow mw;
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    Site()
    {
        const int side = 372; // 138 384 points
        std::vector<PointPtr> pts = bench_fixtures::grid_points(side * side);
        for (PointPtr& p : pts) {
            const double x = p->east - 500000.0, y = p->north - 6000000.0;
            p->height = 100.0 + 18.0 * std::sin(x / 140.0) * std::cos(y / 170.0) + 0.025 * x;
        }
        std::vector<TinTriangle> tris;
        tris.reserve(std::size_t(2 * (side - 1) * (side - 1)));
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const PointPtr& a = pts[std::size_t(r * side + c)];
                const PointPtr& b = pts[std::size_t(r * side + c + 1)];
                const PointPtr& d = pts[std::size_t((r + 1) * side + c)];
                const PointPtr& e = pts[std::size_t((r + 1) * side + c + 1)];
                tris.push_back(TinTriangle{{a, b, e}});
                tris.push_back(TinTriangle{{a, e, d}});
            }
        mw.project().points.assign(std::move(pts));
        mw.project().tin_triangles.assign(std::move(tris));
        mw.project().contour_height = QStringLiteral("1");
        mw.project().thick_contour_step = QStringLiteral("5");
        mw.resize(1920, 1080);
        mw.drawing_widget->resize(1920, 1080);
        mw.drawing_widget->fit_to_content();
        paint();
    }
    void paint() { mw.drawing_widget->render(&frame); }
};

void BM_ThemeSwitchAndFirstFrame(benchmark::State& st)
{
    Site& s = bench_fixtures::kept_site<Site>();
    const bool full_refresh = st.range(0) != 0;
    for (auto _ : st) {
        toggle_theme(s.mw);
        if (full_refresh)
            s.mw.drawing_widget->refresh_view(true);
        s.paint();
    }
}
BENCHMARK(BM_ThemeSwitchAndFirstFrame)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
