// The standalone shell's 3D view: one turntable step (+1 degree) of 10^5 markers over a
// half-transparent mesh of 2 x 10^5 triangles with the grid and the axes, drawn and
// finished (glFinish) on the software GL (Mesa llvmpipe under Xvfb:
// xvfb-run -s '-screen 0 1920x1080x24' bench/bench_standalone_view); 10^6 markers
// beside it. No outside measure runs the same scene.
#include "standalone/gui/scene_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>

#include <cmath>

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

void BM_TurntableStep(benchmark::State& st)
{
    SceneView view;
    view.resize(1280, 720);
    view.show();
    QCoreApplication::processEvents();
    if (!view.context() || !view.context()->isValid()) {
        st.SkipWithError("no GL context (run under Xvfb)");
        return;
    }
    Scene3D& scene = view.scene();
    SceneItem grid, axes;
    grid.kind = ItemKind::grid;
    axes.kind = ItemKind::axes;
    scene.add(markers_item(int(st.range(0))));
    scene.add(mesh_item(316)); // 2 x 316^2 = 199712 triangles
    scene.add(grid);
    scene.add(axes);
    scene.fit_all();
    view.render_now(); // buffers are made once, in the first frame
    const int made = view.buffers_made();
    for (auto _ : st) {
        scene.camera.azimuth += 1.0;
        view.render_now();
    }
    st.counters["markers"] = double(st.range(0));
    st.counters["triangles"] = 199712;
    st.counters["buffers_remade"] = view.buffers_made() - made;
    const QByteArray renderer = reinterpret_cast<const char*>(
        (view.makeCurrent(), view.context()->functions()->glGetString(GL_RENDERER)));
    view.doneCurrent();
    st.SetLabel(renderer.left(40).toStdString());
}
BENCHMARK(BM_TurntableStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
