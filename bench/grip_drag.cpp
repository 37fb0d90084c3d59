// Grip drags on the real canvas at 1920 x 1080: a frame of a drag on a vertex of a
// 200-vertex grass contour drawn on survey points (the move step with its snap, then the
// paint that follows it) over 10^5 and 10^6 survey points, and the still picture of the
// plan that the press paints over 10^5 points.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"
#include "selection/select_tool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>

namespace {

struct Site {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    SceneObjectKey key = scene_key("grass", {qint64(0), QStringLiteral("contour")});
    QPoint grip;

    explicit Site(int n)
    {
        w->resize(1920, 1080);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const int side = static_cast<int>(std::sqrt(double(n)));
        std::vector<PointPtr> pts;
        pts.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            pts.push_back(make_point(QString::number(i + 1), 6100000.0 + (i / side) * 2 + jitter(rng),
                                     410000.0 + (i % side) * 2 + jitter(rng), 100.0 + jitter(rng)));
        // The contour: 200 survey points on a ring in the middle of the site.
        AreaSymbolRecord area;
        const int mid = side / 2;
        for (int k = 0; k < 200; ++k) {
            const double a = 2.0 * M_PI * k / 200.0;
            const int i = mid + static_cast<int>(std::lround(40 * std::sin(a)));
            const int j = mid + static_cast<int>(std::lround(40 * std::cos(a)));
            area.contour.push_back(pts[static_cast<std::size_t>(i * side + j)]);
        }
        mw.project().points.assign(std::move(pts));
        mw.project().grass_areas.assign({area});
        w->grab(); // the first paint settles the view
        w->fit_to_content();
        // Close enough to see the ring's vertices apart.
        w->zoom_factor = side / 120.0;
        const PointPtr& v = area.contour.front();
        const QPointF at = w->_build_scene_state().to_screen_coords(v->east, v->north);
        w->offset_x += 960 - at.x();
        w->offset_y -= 540 - at.y();
        w->scene()._invalidate_selectable_scene_cache(); // the view moved behind the canvas's back
        w->grab();
        w->tools().start(ToolId::edit_select);
        w->selection().selected_scene_object_keys = {key};
        // The grip as the canvas draws it.
        const auto map = w->scene()._get_selectable_scene_object_map();
        const SceneObject* ring = map ? map->find(key) : nullptr;
        grip = ring && !ring->control_points.empty() ? ring->control_points.front().toPoint() : QPoint();
    }
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

Site& site(int n) { return bench_fixtures::kept_site<Site>(n); }

void BM_GripDragFrame(benchmark::State& st)
{
    Site& s = site(static_cast<int>(st.range(0)));
    s.w->selection().selected_scene_object_keys = {s.key};
    s.mouse(QEvent::MouseButtonPress, s.grip, Qt::LeftButton);
    if (!s.w->tools().get<SelectTool>().grip_drag().edit_drag_state)
        st.SkipWithError("the press found no grip");
    QImage frame(s.w->size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : st) {
        const QPoint pos = s.grip + QPoint(k % 60, (k / 60) % 40);
        ++k;
        s.mouse(QEvent::MouseMove, pos, Qt::LeftButton);
        QPainter p(&frame);
        s.w->_paint_event_draw(p);
    }
    st.counters["fast_path"] = s.w->_last_paint_report.fast_path ? 1 : 0;
    s.mouse(QEvent::MouseButtonRelease, s.grip, Qt::NoButton);
    s.mw.undo_last_action();
}
BENCHMARK(BM_GripDragFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GripDragBackground(benchmark::State& st)
{
    Site& s = site(100000);
    for (auto _ : st)
        s.w->scene()._capture_edit_drag_static_background(s.key);
    st.counters["picture"] = s.w->scene()._edit_drag_background_pixmap ? 1 : 0;
    s.w->scene()._clear_edit_drag_static_background();
}
BENCHMARK(BM_GripDragBackground)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
