// The Select-mode objects of dimension groups: 500 and 10^4 aligned dimensions (9 drawing
// elements each) on the real canvas, whole view. Each request after a pan rebuilds the
// selectable list once, the dimensions through one dim_id -> members index. The outside
// anchor is the same build over the same number of plain drawing lines.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "cogo/dimension_geometry.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

struct Site {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;

    Site(int dimensions, bool plain_lines)
    {
        w->resize(1600, 1000);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        const double e0 = 410000.0, n0 = 6100000.0;
        mw.project().points.assign({make_point("1", n0, e0, 100.0), make_point("2", n0 + 2000.0, e0 + 2000.0, 100.0)});
        std::vector<DrawElementPtr> elements;
        const DimensionFormatSettings f;
        for (int i = 0; i < dimensions; ++i) {
            const QPointF a(e0 + (i % 100) * 20.0, n0 + (i / 100) * 20.0), b = a + QPointF(12.0, 3.0);
            if (plain_lines) {
                for (int k = 0; k < 9; ++k)
                    elements.push_back(std::make_shared<DrawElement>(
                        "line", DataMap{{"p1", DataValue::pair(a.x(), a.y() + k)},
                                        {"p2", DataValue::pair(b.x(), b.y() + k)}}));
                continue;
            }
            const auto bundle = make_aligned_dimension_geometry(a, b, f, dimension_text_format(f, 1.0), 1.0);
            // The members as the command builds them, without a window.
            elements.push_back(std::make_shared<DrawElement>("aligned_dimension", bundle->parent_data));
            for (DataMap line : bundle->lines) {
                line.set("dim_parent_id", bundle->dim_id);
                elements.push_back(std::make_shared<DrawElement>("line", line));
            }
            DataMap text = bundle->text;
            text.set("dim_parent_id", bundle->dim_id);
            elements.push_back(std::make_shared<DrawElement>("dimension_text", text));
        }
        mw.project().draw_elements.assign(std::move(elements));
        w->fit_to_content();
    }
};

Site& site(int dimensions, bool plain)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Site>> sites;
    auto& s = sites[{dimensions, plain}];
    if (!s)
        s = std::make_unique<Site>(dimensions, plain);
    return *s;
}

void run(benchmark::State& st, bool plain)
{
    Site& s = site(int(st.range(0)), plain);
    std::size_t objects = 0;
    for (auto _ : st) {
        s.w->offset_x += 1.0;
        objects = s.w->scene()._build_selectable_scene_objects()->objects.size();
    }
    st.counters["objects"] = double(objects);
    st.counters["elements"] = double(s.mw.project().draw_elements.size());
}

void BM_DimensionSelectableListAfterPan(benchmark::State& st)
{
    run(st, false);
}
BENCHMARK(BM_DimensionSelectableListAfterPan)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Anchor: the same number of drawing elements as plain lines.
void BM_PlainLinesSelectableListAfterPan(benchmark::State& st)
{
    run(st, true);
}
BENCHMARK(BM_PlainLinesSelectableListAfterPan)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
