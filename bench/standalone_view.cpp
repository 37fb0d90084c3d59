// The standalone shell's 3D view at survey size: one turntable step (+1 degree, a drag of
// two pixels) of 10^5 markers over a half-transparent mesh of 2 x 10^5 triangles, 10^5
// contour lines as 10^5 line items, the grid and the axes, drawn and finished (glFinish)
// on the software GL (Mesa llvmpipe under Xvfb: LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s
// '-screen 0 1920x1080x24' bench/bench_standalone_view); 10^6 markers beside it. The
// frame drawn when the drag settles, in full detail, is timed on its own, and the first
// frame of a drag after a change of the scene. Then the pick of
// the contour delete mode over those lines and the recolouring of the picked line. No
// outside measure runs the same scene. Beside them the data manager's DXF point import.
#include "dxf/dxf_writer.h"
#include "standalone/data_manager.h"
#include "standalone/gui/scene_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

using namespace standalone;

namespace {

// A survey-like surface: a rolling grid at seven-digit coordinates.
SceneItem mesh_item(int side)
{
    SceneItem m;
    m.kind = ItemKind::mesh;
    m.color = {0.5f, 0.5f, 0.5f, 0.5f};
    const double e0 = 412000.0, n0 = 6171000.0, step = 2.0;
    for (int i = 0; i <= side; ++i)
        for (int j = 0; j <= side; ++j)
            m.points.push_back({e0 + step * j, n0 + step * i, 100.0 + 3.0 * std::sin(i * 0.05) * std::cos(j * 0.07)});
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int a = i * (side + 1) + j, b = a + 1, c = a + side + 1, d = c + 1;
            m.faces.push_back({a, b, d});
            m.faces.push_back({a, d, c});
        }
    return m;
}

SceneItem markers_item(int n)
{
    SceneItem p;
    p.kind = ItemKind::markers;
    p.size = 5.0f;
    const int side = int(std::lround(std::sqrt(double(n))));
    const double spacing = 632.0 / side;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            p.points.push_back({412000.0 + spacing * j + 0.13 * (i % 7), 6171000.0 + spacing * i + 0.17 * (j % 5),
                                101.0 + 0.01 * ((i * 31 + j * 17) % 300)});
    return p;
}

// 10^5 contour pieces of 12 vertices on the same hills, every level a ring of arcs.
std::vector<SceneItem> contour_items(int n)
{
    std::vector<SceneItem> out;
    out.reserve(std::size_t(n));
    const int side = int(std::lround(std::sqrt(double(n))));
    for (int k = 0; k < n; ++k) {
        SceneItem l;
        l.kind = ItemKind::line;
        l.color = {1, 1, 0, 1};
        l.pickable = true;
        const double cx = 412000.0 + 632.0 * (k % side) / side, cy = 6171000.0 + 632.0 * (k / side) / side;
        for (int i = 0; i < 12; ++i) {
            const double a = i * 0.25 + k * 0.01;
            l.points.push_back({cx + 2.5 * std::cos(a), cy + 2.5 * std::sin(a), 100.0 + (k % 7)});
        }
        out.push_back(std::move(l));
    }
    return out;
}

struct SurveyScene {
    std::vector<int> lines;
};

SurveyScene fill_survey(Scene3D& scene, int markers)
{
    SurveyScene s;
    SceneItem grid, axes;
    grid.kind = ItemKind::grid;
    axes.kind = ItemKind::axes;
    scene.add(markers_item(markers));
    scene.add(mesh_item(316)); // 2 x 316^2 = 199712 triangles
    for (SceneItem& l : contour_items(100000))
        s.lines.push_back(scene.add(std::move(l)));
    scene.add(grid);
    scene.add(axes);
    scene.fit_all();
    return s;
}

// The view shown at 1280 x 720; false (the benchmark skipped) without a GL context.
bool shown_with_context(SceneView& view, benchmark::State& st)
{
    view.resize(1280, 720);
    view.show();
    QCoreApplication::processEvents();
    if (view.context() && view.context()->isValid())
        return true;
    st.SkipWithError("no GL context (run under Xvfb)");
    return false;
}

// The view shown with the survey drawn once (its buffers made), or nothing without a
// GL context.
std::optional<SurveyScene> shown_survey(SceneView& view, benchmark::State& st)
{
    if (!shown_with_context(view, st))
        return std::nullopt;
    SurveyScene s = fill_survey(view.scene(), 100000);
    view.render_now();
    return s;
}

// What the last frame drew.
void count_frame(const SceneView& view, benchmark::State& st)
{
    st.counters["drawn_markers"] = view.last_frame().markers;
    st.counters["drawn_triangles"] = view.last_frame().triangles;
    st.counters["drawn_segments"] = view.last_frame().segments;
}

void BM_TurntableStep(benchmark::State& st)
{
    SceneView view;
    if (!shown_with_context(view, st))
        return;
    Scene3D& scene = view.scene();
    fill_survey(scene, int(st.range(0)));
    view.render_now(); // buffers are made once, in the first frame
    // The first frame of a drag makes the moving view's lines; timed on its own.
    QElapsedTimer first;
    first.start();
    view.turn(-2.0, 0.0);
    view.render_now();
    st.counters["first_moving_frame_ms"] = double(first.nsecsElapsed()) * 1e-6;
    const int made = view.buffers_made();
    for (auto _ : st) {
        view.turn(-2.0, 0.0);
        view.render_now();
    }
    count_frame(view, st);
    st.counters["markers"] = double(st.range(0));
    st.counters["triangles"] = 199712;
    st.counters["lines"] = 100000;
    st.counters["items"] = double(scene.items().size());
    st.counters["buffers_remade"] = view.buffers_made() - made;
    const QByteArray renderer = reinterpret_cast<const char*>(
        (view.makeCurrent(), view.context()->functions()->glGetString(GL_RENDERER)));
    view.doneCurrent();
    st.SetLabel(renderer.left(40).toStdString());
}
BENCHMARK(BM_TurntableStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The frame after a turn, when the view has settled: the scene in full detail.
void BM_SettledFrame(benchmark::State& st)
{
    SceneView view;
    if (!shown_with_context(view, st))
        return;
    fill_survey(view.scene(), int(st.range(0)));
    view.render_now();
    for (auto _ : st) {
        view.turn(-2.0, 0.0);
        view.settle();
        view.render_now();
    }
    count_frame(view, st);
}
BENCHMARK(BM_SettledFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first frame of a drag after a change of the scene, the settled frame drawn before
// it: a line recoloured, as a pick does (0, 1), or a line removed, as the delete mode
// does (2, 3); dragged at once (0, 2), or after the window has waited for events until
// the moving view's lines were made ahead (1, 3; how long that took and its longest
// slice, the longest the window did not answer, are counted).
void BM_FirstDragFrameAfterChange(benchmark::State& st)
{
    SceneView view;
    const std::optional<SurveyScene> survey = shown_survey(view, st);
    if (!survey)
        return;
    double prepare_ms = 0, longest_slice_ms = 0;
    bool magenta = false;
    const bool removes = st.range(0) >= 2, waits = st.range(0) % 2 == 1;
    std::size_t removed = 0;
    for (auto _ : st) {
        st.PauseTiming();
        magenta = !magenta;
        if (removes)
            view.scene().remove(survey->lines[removed++ * 97]);
        else
            view.scene().set_color(survey->lines[survey->lines.size() / 2], magenta ? Rgba{1, 0, 1, 1} : Rgba{1, 1, 0, 1});
        view.settle();
        view.render_now();
        if (waits) {
            QElapsedTimer all;
            all.start();
            // The first turn of the loop also paints the frame settle() asked for.
            for (int turns = 0; view.preparing(); ++turns) {
                QElapsedTimer slice;
                slice.start();
                QCoreApplication::processEvents();
                if (turns > 0)
                    longest_slice_ms = std::max(longest_slice_ms, double(slice.nsecsElapsed()) * 1e-6);
            }
            prepare_ms = std::max(prepare_ms, double(all.nsecsElapsed()) * 1e-6);
        }
        st.ResumeTiming();
        view.turn(-2.0, 0.0);
        view.render_now();
    }
    count_frame(view, st);
    if (waits) {
        st.counters["prepare_ms"] = prepare_ms;
        st.counters["longest_slice_ms"] = longest_slice_ms;
    }
}
// A fixed count: each step waits for the settled frame and the lines made ahead.
BENCHMARK(BM_FirstDragFrameAfterChange)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(30);

// One press of the contour delete mode: the nearest of the 10^5 lines within 20 pixels
// of the view's centre, as the window measures it, then the picked line recoloured and
// the frame drawn.
void BM_ContourPickAndRecolour(benchmark::State& st)
{
    SceneView view;
    const std::optional<SurveyScene> survey = shown_survey(view, st);
    if (!survey)
        return;
    Scene3D& scene = view.scene();
    const SurveyScene& s = *survey;
    const int w = view.width(), h = view.height();
    const QPointF press(w / 2.0, h / 2.0);
    bool magenta = false;
    for (auto _ : st) {
        const QMatrix4x4 vp = scene.view_projection(w, h);
        int best = 0;
        double best_d = INFINITY;
        for (int id : s.lines) {
            const auto r = scene.screen_rect(id, vp, w, h);
            if (!r)
                continue;
            const double dx = std::max({r->left() - press.x(), 0.0, press.x() - r->right()});
            const double dy = std::max({r->top() - press.y(), 0.0, press.y() - r->bottom()});
            if (std::hypot(dx, dy) > std::min(20.0, best_d))
                continue;
            const auto d = scene.screen_distance(id, press, vp, w, h);
            if (d && *d < best_d)
                best = id, best_d = *d;
        }
        if (!best) {
            st.SkipWithError("nothing picked");
            return;
        }
        magenta = !magenta;
        scene.set_color(best, magenta ? Rgba{1, 0, 1, 1} : Rgba{1, 1, 0, 1});
        view.render_now();
    }
}
BENCHMARK(BM_ContourPickAndRecolour)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The data manager's DXF point import: 10^5 POINT entities at survey coordinates, each
// followed by its label TEXT 0.3 m off, read and matched (the labels through the 1 m grid).
void BM_DxfPointImport(benchmark::State& st)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("points.dxf"));
    const int n = int(st.range(0));
    if (!QFileInfo::exists(path)) {
        dxf::NewDocument doc(dxf::Version::R2010);
        const int side = int(std::lround(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i) {
            const double x = 7400000.0 + 3.0 * (i % side) + 0.11 * (i % 7), y = 6172000.0 + 3.0 * (i / side);
            doc.add_point({x, y, 150.0 + 0.01 * (i % 500)});
            dxf::TextDef t;
            t.text = "P" + std::to_string(i + 1);
            t.insert = {x + 0.3, y, 150.0 + 0.01 * (i % 500)};
            t.height = 1.0;
            doc.add_text(t);
        }
        doc.save(path);
    }
    for (auto _ : st) {
        DataManager dm;
        if (!dm.load_dxf(path) || dm.points->size() != std::size_t(n) || dm.points->back().name.isEmpty()) {
            st.SkipWithError("the import failed");
            return;
        }
    }
    st.counters["points"] = n;
}
BENCHMARK(BM_DxfPointImport)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
