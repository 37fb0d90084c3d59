// Painting the relief symbols of one frame: 10^3 cliffs, rocks, slopes and fortified
// slopes (about 2x10^4 hachures) on a survey of 10^5 points at 1:1000, the band fill pass
// and the line pass as the canvas runs them; the anchor draws the same edge and hachure
// segments with one QPainter::drawLines in the same run.
#include "areas/relief_capture_tool.h"
#include "areas/relief_paint_gui.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <random>

namespace {

// Times painting generated relief symbols into an off-screen image. One Site, built on first use
// and then only read, holds the symbols in four lists, the view state, and their edges and
// hachures already converted to screen segments. input_of hands the lists over by pointer, and the
// benchmarks run the fill pass, the line pass or both on them. The anchor draws the prepared
// segments directly, so its time leaves out coordinate conversion.
constexpr int kW = 1920, kH = 1080;
constexpr double E0 = 412000.0, N0 = 6171000.0;

struct Site {
    std::vector<PointPtr> points;
    std::array<std::vector<ReliefSymbolRecord>, 4> lists;
    SceneState state;
    std::vector<QLineF> anchor_lines;
};

PointPtr at(double e, double n)
{
    auto p = std::make_shared<Point>();
    p->east = e;
    p->north = n;
    return p;
}

// 10^5 survey points over 1 km^2; each symbol's edges run 40 m on four of them.
const Site& site()
{
    // The static keeps the lambda's result, so repeated calls of the benchmark functions do not
    // rebuild the site; the fixed seed repeats the same point sequence.
    static const Site s = [] {
        Site site;
        std::mt19937_64 rng(58);
        std::uniform_real_distribution<double> u(0.0, 1000.0);
        for (int i = 0; i < 100000; ++i)
            site.points.push_back(at(E0 + u(rng), N0 + u(rng)));
        for (int i = 0; i < 1000; ++i) {
            // Twenty symbols to a row. Columns 48 m apart leave 8 m between edges 40 m long; rows
            // 19 m apart leave 10 m, as a symbol reaches 8 m below n and 1 m above. For i = 45,
            // column 5 and row 2 give E0 + 260, N0 + 68.
            const double e = E0 + 20.0 + (i % 20) * 48.0, n = N0 + 30.0 + (i / 20) * 19.0;
            ReliefSymbolRecord r;
            r.upper = {at(e, n), at(e + 20.0, n + 1.0), at(e + 40.0, n)};
            r.lower = {at(e, n - 8.0), at(e + 40.0, n - 8.0)};
            const auto kind = static_cast<ReliefKind>(i % 4);
            generate_relief_hachures(kind, r, 1.0);
            // The list index equals the kind's number, and input_of passes the lists on in that
            // order, so the two must stay in step. Each list gets 250 symbols.
            site.lists[i % 4].push_back(std::move(r));
        }
        site.state.valid = true;
        site.state.min_east = E0;
        site.state.min_north = N0;
        site.state.padding = 0.0;
        site.state.width = kW;
        site.state.height = kH;
        // 1.92 pixels per metre: the width takes 1000 m, the height 562.5 m. The state has to be
        // complete before the loop below converts segments with it.
        site.state.scale = kW / 1000.0;
        for (const auto& list : site.lists)
            for (const ReliefSymbolRecord& r : list) {
                // Three upper points give two segments and two lower points one, so the edges add
                // 3000 segments for 1000 symbols. Testing j + 1 < size() keeps an empty edge from
                // wrapping the unsigned size.
                for (const auto* edge : {&r.upper, &r.lower})
                    for (std::size_t j = 0; j + 1 < edge->size(); ++j)
                        site.anchor_lines.emplace_back(site.state.to_screen_point(*(*edge)[j]),
                                                       site.state.to_screen_point(*(*edge)[j + 1]));
                for (const ReliefStroke& st : r.strokes)
                    site.anchor_lines.emplace_back(site.state.to_screen_coords(st.e1, st.n1),
                                                   site.state.to_screen_coords(st.e2, st.n2));
            }
        return site;
    }();
    return s;
}

// The result points into s and none, so both must outlive it. The callbacks leave pens unchanged
// and skip nothing.
ReliefPaintInput input_of(const Site& s, const SceneStyleOverrideMap& none)
{
    ReliefPaintInput in;
    for (int i = 0; i < 4; ++i)
        in.lists[i] = &s.lists[i];
    in.overrides = &none;
    in.apply_pen_override = [](QPen&, const SceneObjectKey&, double) {};
    in.skip = [](const QString&, int) { return false; };
    return in;
}

void BM_ReliefPassesOfAFrame(benchmark::State& st)
{
    const Site& s = site();
    const SceneStyleOverrideMap none;
    const ReliefPaintInput in = input_of(s, none);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    std::size_t strokes = 0;
    for (const auto& list : s.lists)
        for (const ReliefSymbolRecord& r : list)
            strokes += r.strokes.size();
    for (auto _ : st) {
        // Clearing the image and opening the painter are timed here and in the anchor alike, so
        // both carry the same overhead.
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        paint_relief_fills(p, s.state, in);
        paint_relief_lines(p, s.state, in);
    }
    st.counters["hachures"] = double(strokes);
}
BENCHMARK(BM_ReliefPassesOfAFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two passes apart, to see where a frame goes.
void BM_ReliefPass(benchmark::State& st)
{
    const Site& s = site();
    const SceneStyleOverrideMap none;
    const ReliefPaintInput in = input_of(s, none);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (st.range(0) == 0)
            paint_relief_fills(p, s.state, in);
        else
            paint_relief_lines(p, s.state, in);
    }
    st.SetLabel(st.range(0) == 0 ? "fills" : "lines");
}
BENCHMARK(BM_ReliefPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AnchorSameSegmentsOneDrawLines(benchmark::State& st)
{
    const Site& s = site();
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(139, 69, 19), 1));
        p.drawLines(s.anchor_lines.data(), int(s.anchor_lines.size()));
    }
    st.counters["segments"] = double(s.anchor_lines.size());
}
BENCHMARK(BM_AnchorSameSegmentsOneDrawLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Built before Initialize, so Qt takes its own options out of argv first.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
