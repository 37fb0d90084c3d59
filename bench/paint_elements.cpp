// The drawing-elements layer and the edge pick on synthetic plans.
//   BM_DrawElements/N: N mixed elements (lines, dashed polylines, circles, arcs, texts,
//     closed rectangles) with their masking fills, onto a 1920 x 1080 image.
//   BM_EdgePickScan/T: one pick over T triangles without candidates (the worker's
//     fallback when the grid index gives none); BM_EdgePickCandidates: with 64 candidates.
#include "canvas/edge_pick_worker.h"
#include "canvas/paint_elements.h"
#include "model/element_keys.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace ek = element_keys;

namespace {

// Builds n elements from a generator with a fixed seed, so each run draws the same plan. The kind
// follows i % 6, so n = 1000 gives 167 each of the first four kinds and 166 each of the last two.
std::vector<DrawElementPtr> plan(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<DrawElementPtr> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The factor 0.56 keeps the plan near the 1920 x 1080 shape of the image: 1000 x 560 units
        // at the scale of 1.8 in view() make 1800 x 1008 pixels before padding.
        const double e = u(rng), nn = u(rng) * 0.56;
        DataMap d;
        QString type;
        switch (i % 6) {
        case 0:
            type = ek::type_line;
            d = {{ek::p1, DataValue::pair(e, nn)}, {ek::p2, DataValue::pair(e + 20, nn + 5)}, {ek::line_width_mm, 0.3}};
            break;
        case 1:
            type = ek::type_polyline;
            d = {{ek::points, DataValue(DataList{DataValue::pair(e, nn), DataValue::pair(e + 10, nn), DataValue::pair(e + 10, nn + 10)})},
                 {ek::line_style, "dash"},
                 {ek::is_regular_polyline, true}};
            break;
        case 2:
            type = ek::type_circle;
            d = {{ek::center, DataValue::pair(e, nn)}, {ek::radius, 3.0}};
            break;
        case 3:
            // The three points lie 5 units from (e, nn), so they fix a half circle of radius 5
            // through its top.
            type = ek::type_arc;
            d = {{ek::points, DataValue(DataList{DataValue::pair(e + 5, nn), DataValue::pair(e, nn + 5), DataValue::pair(e - 5, nn)})}};
            break;
        case 4:
            type = ek::type_text;
            d = {{ek::position, DataValue::pair(e, nn)}, {ek::text, "152.30"}, {ek::rotation, 15.0}};
            break;
        default:
            // The fifth point repeats the first, which closes the 8 x 4 rectangle; the polyline of
            // case 1 stays open.
            type = ek::type_polyline;
            d = {{ek::points, DataValue(DataList{DataValue::pair(e, nn), DataValue::pair(e + 8, nn), DataValue::pair(e + 8, nn + 4),
                                                 DataValue::pair(e, nn + 4), DataValue::pair(e, nn)})}};
            break;
        }
        out.push_back(std::make_shared<DrawElement>(type, d));
    }
    return out;
}

SceneState view()
{
    SceneState s;
    s.valid = true;
    s.width = 1920;
    s.height = 1080;
    s.scale = 1.8;
    s.padding = 50;
    return s;
}

void BM_DrawElements(benchmark::State& st)
{
    std::vector<DrawElementPtr> elements = plan(static_cast<int>(st.range(0)));
    ElementPaintContext ctx;
    // The context keeps only a pointer, so the vector must outlive the loop.
    ctx.elements = &elements;
    const SceneState s = view();
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        // The painter is built and ended inside each pass, so its set-up and the white fill count
        // in the time, and no painter is active on the image when it is saved below.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The fills go first, because anything painted after the elements would cover them.
        draw_rectangle_stairs_fills(p, s, false, ctx);
        render_draw_elements(p, s, false, ctx);
    }
    if (qEnvironmentVariableIsSet("TESKAR_ELEMENTS_PNG"))
        img.save(qEnvironmentVariable("TESKAR_ELEMENTS_PNG"));
}
BENCHMARK(BM_DrawElements)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<EdgePickTriangle> grid_tin(int side)
{
    std::vector<EdgePickTriangle> t;
    t.reserve(static_cast<std::size_t>(side) * side * 2);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Each unit cell is cut along its a-c diagonal into two triangles, hence the reserve
            // of side * side * 2.
            const QPointF a(i, j), b(i + 1, j), c(i + 1, j + 1), d(i, j + 1);
            t.push_back({a, b, c});
            t.push_back({a, c, d});
        }
    return t;
}

void BM_EdgePickScan(benchmark::State& st)
{
    // The side is rounded down, so the count can fall short of T: 20000 gives side 100 and exactly
    // 20000 triangles, 200000 gives side 316 and 199712. The counter reports the real number.
    const int side = static_cast<int>(std::sqrt(st.range(0) / 2.0));
    const std::vector<EdgePickTriangle> tris = grid_tin(side);
    const QTransform t = QTransform::fromScale(4, 4);
    // With the scale of 4 this position is near the middle of the grid: for side 100, (200.3, 200)
    // maps back to (50.075, 50).
    for (auto _ : st)
        benchmark::DoNotOptimize(pick_interior_edge(QPointF(side * 2.0 + 0.3, side * 2.0), t, tris, 16, nullptr));
    st.counters["triangles"] = static_cast<double>(tris.size());
}
BENCHMARK(BM_EdgePickScan)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgePickCandidates(benchmark::State& st)
{
    std::vector<EdgeCandidate> c(64);
    for (int i = 0; i < 64; ++i) {
        // Candidate i is the diagonal of cell (i, 0). The pick at (130, 2) maps back through the
        // scale of 4 to (32.5, 0.5), the midpoint of candidate 32.
        c[static_cast<std::size_t>(i)].a = QPointF(i, 0);
        c[static_cast<std::size_t>(i)].b = QPointF(i + 1, 1);
    }
    const QTransform t = QTransform::fromScale(4, 4);
    for (auto _ : st)
        benchmark::DoNotOptimize(pick_interior_edge(QPointF(130, 2), t, {}, 16, &c));
}
BENCHMARK(BM_EdgePickCandidates)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so the variable must be
    // set before that; a value given by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
