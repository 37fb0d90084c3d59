// Editing > Offset as the surveyor waits for it, through the real window offscreen: one
// frame of the offset preview of a long contour polyline (10^4 and 10^5 vertices) painted
// into a canvas-sized image, at a distance already shown (the cache) and at a new one;
// beside it, in the same run, GEOS's own offset curve of that line (the outside anchor).
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "transform/transform_tools.h"
#include "geometry/geos_raii.h"
#include "selection/scene_object_key.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// A meandering contour of n vertices across a 2 km site at survey coordinates: long bends
// with a 3 m ripple every 60 m or so, as a contour over uneven ground runs.
std::vector<QPointF> meander(int n)
{
    std::vector<QPointF> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        pts.emplace_back(500000.0 + 2000.0 * t, 6000000.0 + 300.0 * std::sin(t * 40.0) + 3.0 * std::sin(t * 200.0));
    }
    return pts;
}

struct Site {
    MainWindow mw;
    std::vector<QPointF> line;
    QImage frame;
    explicit Site(int n) : line(meander(n))
    {
        mw.resize(1400, 900);
        mw.drawing_widget->resize(1200, 800);
        mw.project().project_name = QStringLiteral("bench");
        mw.project().points.assign({make_point("SW", 5999500.0, 499900.0, 0), make_point("NE", 6000500.0, 502100.0, 0)});
        mw.project().elevation_contours.assign({ElevationContour{100.0, {line}, false}});
        DrawingWidget& w = *mw.drawing_widget;
        w.scene()._invalidate_selectable_scene_cache();
        w.selection().selected_scene_object_keys = {scene_key("contour", {qint64(0), qint64(0)})};
        w.tools().get<OffsetTool>().start_offset();
        w.tools().get<OffsetTool>().edit_offset_manual_active = true;
        frame = QImage(w.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint(double d)
    {
        DrawingWidget& w = *mw.drawing_widget;
        w.tools().get<OffsetTool>().edit_offset_signed_distance = d;
        frame.fill(Qt::white);
        QPainter p(&frame);
        w.tools().get<OffsetTool>().draw_preview_overlay(p, w._build_scene_state());
    }
};

// The distances of successive frames, 1.0 m to 4.9 m in cursor steps of 0.1 m, over and
// over: the preview and the anchor offset by the same ones.
double cycled_distance(int& k) { return 1.0 + 0.1 * (k++ % 40); }

Site& site(int n) { return bench_fixtures::kept_site<Site>(n); }

void BM_OffsetPreviewFrameCachedDistance(benchmark::State& st)
{
    Site& s = site(static_cast<int>(st.range(0)));
    s.paint(2.5);
    for (auto _ : st)
        s.paint(2.5);
}
BENCHMARK(BM_OffsetPreviewFrameCachedDistance)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OffsetPreviewFrameNewDistance(benchmark::State& st)
{
    Site& s = site(static_cast<int>(st.range(0)));
    static int k = 0;
    for (auto _ : st)
        s.paint(cycled_distance(k)); // 40 distances through a cache of 16: always a new one
}
BENCHMARK(BM_OffsetPreviewFrameNewDistance)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GeosOffsetCurveAnchor(benchmark::State& st)
{
    const std::vector<QPointF> line = meander(static_cast<int>(st.range(0)));
    const geos::Geom g = geos::line_string(line);
    static int k = 0;
    for (auto _ : st) {
        geos::Geom out = geos::offset_curve_mitre(g.get(), cycled_distance(k), 8, 5.0);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_GeosOffsetCurveAnchor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
