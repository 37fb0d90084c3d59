// Paint pass on a synthetic survey: 10^5 points on a jittered grid with their TIN
// (about 2 x 10^5 triangles) and 1 m contours, drawn onto a 1920 x 1080 image at fit-all.
//   bench_paint                                  all cases
//   TESKAR_PAINT_PNG=/tmp/site.png bench_paint   also writes one full frame
#include "canvas/paint_pipeline.h"
#include "canvas/tin_corner_places.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>

namespace {

struct Site {
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin;
    ModelList<ElevationContour> contours;
    ModelList<StructuralLineEntry> structural;
    std::optional<std::vector<GridNode>> grid;
    double min_e = 0, max_e = 0, min_n = 0, max_n = 0;
};

double terrain(double x, double y)
{
    return 100.0 + 18.0 * std::sin(x / 140.0) * std::cos(y / 170.0) + 0.025 * x + 6.0 * std::sin((x + y) / 60.0);
}

// Contour polylines of one level through a grid TIN, chained across shared edges.
void contour_level(const std::vector<PointPtr>& pts, const std::vector<std::array<int, 3>>& tris, double z,
                   std::vector<Polyline2D>& out)
{
    using EdgeId = std::pair<int, int>;
    auto eid = [](int a, int b) { return a < b ? EdgeId{a, b} : EdgeId{b, a}; };
    std::map<EdgeId, std::vector<std::pair<EdgeId, int>>> adj;  // edge -> (other edge, segment)
    std::vector<std::pair<EdgeId, EdgeId>> segs;
    auto cross = [&](int a, int b) {
        const double za = pts[a]->height, zb = pts[b]->height;
        return (za < z) != (zb < z);
    };
    for (const auto& t : tris) {
        EdgeId hit[3];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            if (cross(a, b))
                hit[n++] = eid(a, b);
        }
        if (n == 2) {
            const int si = static_cast<int>(segs.size());
            segs.emplace_back(hit[0], hit[1]);
            adj[hit[0]].push_back({hit[1], si});
            adj[hit[1]].push_back({hit[0], si});
        }
    }
    auto at = [&](const EdgeId& e) {
        const Point& a = *pts[e.first];
        const Point& b = *pts[e.second];
        const double t = (z - a.height) / (b.height - a.height);
        return QPointF(a.east + t * (b.east - a.east), a.north + t * (b.north - a.north));
    };
    std::vector<char> used(segs.size(), 0);
    auto walk = [&](EdgeId start, int seg, Polyline2D& line) {
        EdgeId cur = start;
        while (seg >= 0 && !used[seg]) {
            used[seg] = 1;
            const auto& s = segs[seg];
            const EdgeId next = s.first == cur ? s.second : s.first;
            line.push_back(at(next));
            cur = next;
            seg = -1;
            for (const auto& [other, si] : adj[cur])
                if (!used[si]) {
                    seg = si;
                    break;
                }
        }
    };
    // Open chains start at edges with one segment; closed rings afterwards.
    for (const auto& [e, list] : adj) {
        if (list.size() != 1 || used[list[0].second])
            continue;
        Polyline2D line{at(e)};
        walk(e, list[0].second, line);
        if (line.size() >= 2)
            out.push_back(std::move(line));
    }
    for (std::size_t si = 0; si < segs.size(); ++si) {
        if (used[si])
            continue;
        const EdgeId e = segs[si].first;
        Polyline2D line{at(e)};
        walk(e, static_cast<int>(si), line);
        if (line.size() >= 2)
            out.push_back(std::move(line));
    }
}

Site& site()
{
    static Site s = [] {
        Site site;
        const int side = 317;  // 100489 points
        const double step = 3.2;
        const double e0 = 412000.0, n0 = 6120000.0;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> jitter(-0.9, 0.9);
        std::vector<PointPtr> pts;
        pts.reserve(side * side);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const double x = c * step + jitter(rng), y = r * step + jitter(rng);
                pts.push_back(make_point(QString::number(r * side + c + 1), n0 + y, e0 + x, terrain(x, y),
                                         (c % 7 == 0) ? QStringLiteral("kerb") : QString()));
            }
        std::vector<std::array<int, 3>> tris;
        std::vector<TinTriangle> tin;
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const int a = r * side + c, b = a + 1, d = a + side, e = d + 1;
                tris.push_back({a, b, e});
                tris.push_back({a, e, d});
            }
        for (const auto& t : tris)
            tin.push_back(TinTriangle{{pts[t[0]], pts[t[1]], pts[t[2]]}});
        double zmin = 1e300, zmax = -1e300;
        for (const auto& p : pts) {
            zmin = std::min(zmin, p->height);
            zmax = std::max(zmax, p->height);
        }
        std::vector<ElevationContour> levels;
        for (double z = std::ceil(zmin); z <= zmax; z += 1.0) {
            ElevationContour lv;
            lv.elevation = z;
            lv.thick = std::fmod(z, 5.0) == 0.0;
            contour_level(pts, tris, z, lv.polylines);
            levels.push_back(std::move(lv));
        }
        std::vector<GridNode> grid;
        for (double x = 0; x < side * step; x += 100.0)
            for (double y = 0; y < side * step; y += 100.0)
                grid.emplace_back(e0 + x, n0 + y);
        site.min_e = site.max_e = pts[0]->east;
        site.min_n = site.max_n = pts[0]->north;
        for (const auto& p : pts) {
            site.min_e = std::min(site.min_e, p->east);
            site.max_e = std::max(site.max_e, p->east);
            site.min_n = std::min(site.min_n, p->north);
            site.max_n = std::max(site.max_n, p->north);
        }
        site.points.assign(std::move(pts));
        site.tin.assign(std::move(tin));
        site.contours.assign(std::move(levels));
        site.grid = std::move(grid);
        return site;
    }();
    return s;
}

// The canvas mapping at fit-all on a 1920 x 1080 widget.
SceneState fit_state(const Site& s, double extra_offset_x = 0.0)
{
    SceneState st;
    st.valid = true;
    st.points = &s.points.vec();
    st.min_east = s.min_e;
    st.max_east = s.max_e;
    st.min_north = s.min_n;
    st.max_north = s.max_n;
    st.east_range = std::max(s.max_e - s.min_e, 1.0);
    st.north_range = std::max(s.max_n - s.min_n, 1.0);
    st.width = 1920;
    st.height = 1080;
    st.padding = 50;
    st.base_scale = std::min((st.width - 100.0) / st.east_range, (st.height - 100.0) / st.north_range);
    st.scale = st.base_scale;
    st.offset_x = st.width / 2.0 - 50 - (st.east_range / 2.0) * st.base_scale + extra_offset_x;
    st.offset_y = st.height / 2.0 - 50 - (st.north_range / 2.0) * st.base_scale;
    return st;
}

// The site zoomed by `f` about the widget centre, as Zoom in and Zoom out step it.
SceneState zoomed_state(const Site& s, double f)
{
    SceneState z = fit_state(s);
    z.offset_x = z.width / 2.0 - (z.width / 2.0 - z.offset_x) * f;
    z.offset_y = z.height / 2.0 - (z.height / 2.0 - z.offset_y) * f;
    z.scale *= f;
    return z;
}

PaintFrameInputs inputs(const Site& s)
{
    PaintFrameInputs in;
    in.state = fit_state(s);
    in.points = &s.points;
    in.tin_triangles = &s.tin;
    in.elevation_contours = &s.contours;
    in.structural_lines = &s.structural;
    in.grid_nodes = &s.grid;
    in.contour_height = QStringLiteral("1");
    in.thick_contour_step = QStringLiteral("5");
    return in;
}

QImage& frame()
{
    static QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    return img;
}

// The point layer as the window draws it while no label part is selected, hidden or
// restyled.
void plain_labels(PaintPipeline& pipe)
{
    pipe.hooks.point_layer_looks_plain = [] { return true; };
}

void paint_once(PaintPipeline& pipe, const PaintFrameInputs& in)
{
    QPainter p(&frame());
    pipe.paint(p, in);
}

// A full frame at fit-all with every cache and layer image warm.
void BM_FullFrameWarm(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    plain_labels(pipe);
    const PaintFrameInputs in = inputs(s);
    paint_once(pipe, in);
    for (auto _ : st)
        paint_once(pipe, in);
    if (const QByteArray path = qgetenv("TESKAR_PAINT_PNG"); !path.isEmpty()) {
        frame().save(QString::fromLocal8Bit(path));
        // The same site 12 times closer, about its centre.
        PaintFrameInputs zoomed = in;
        zoomed.state = zoomed_state(s, 12.0);
        paint_once(pipe, zoomed);
        frame().save(QString::fromLocal8Bit(path) + QStringLiteral(".zoom.png"));
    }
}
BENCHMARK(BM_FullFrameWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first full frame after a zoom step (geometry caches warm, every layer image drawn
// anew): the view steps in and out by 1.2 about the centre.
void BM_FullFrameNewView(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    plain_labels(pipe);
    pipe.parallel_layers = st.range(0) != 0;
    PaintFrameInputs in = inputs(s);
    paint_once(pipe, in);
    int i = 0;
    for (auto _ : st) {
        in.state = zoomed_state(s, (++i % 2) ? 1.2 : 1.0);
        paint_once(pipe, in);
    }
}
BENCHMARK(BM_FullFrameNewView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each notch of a wheel burst: a simplified frame at the new scale, drawn from the layer
// images of the view before the burst.
void BM_WheelNotchFrame(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    PaintFrameInputs in = inputs(s);
    paint_once(pipe, in);
    in.interacting = true;
    int i = 0;
    for (auto _ : st) {
        in.state = zoomed_state(s, std::pow(1.5, 1 + (i++ % 4)));
        paint_once(pipe, in);
    }
}
BENCHMARK(BM_WheelNotchFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Simplified frames while panning: the view moves 7 px per frame.
void BM_PanFrame(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    PaintFrameInputs in = inputs(s);
    paint_once(pipe, in);
    in.interacting = true;
    paint_once(pipe, in);
    int i = 0;
    for (auto _ : st) {
        in.state = fit_state(s, 7.0 * (++i % 50));
        paint_once(pipe, in);
    }
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// An edit replaced the lists (or called _invalidate_layer_caches): every base-layer cache
// is built again. "CachesOnly" builds the geometry; "AndFrame" also draws the next frame.
void BM_RebuildCachesOnly(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    const PaintFrameInputs in = inputs(s);
    for (auto _ : st) {
        pipe.invalidate_layer_caches();
        benchmark::DoNotOptimize(pipe.get_points_cache(in.points).entries.size());
        benchmark::DoNotOptimize(pipe.get_tin_edges(in.tin_triangles).size());
        benchmark::DoNotOptimize(pipe.get_structural_cache(in.structural_lines).bases.size());
        benchmark::DoNotOptimize(pipe.get_grid_cache(in.grid_nodes, in.survey_scale).size());
        benchmark::DoNotOptimize(pipe.get_contour_paths(in).size());
    }
}
BENCHMARK(BM_RebuildCachesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildAndFrame(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    const PaintFrameInputs in = inputs(s);
    for (auto _ : st) {
        pipe.invalidate_layer_caches();
        paint_once(pipe, in);
    }
}
BENCHMARK(BM_RebuildAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each base layer drawn alone straight onto the frame (no layer image), cold view.
void BM_LayerTin(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    PaintFrameInputs in = inputs(s);
    // 2: as 1 with the view 3.16 times farther, the edges ten times as dense (as 10^6
    // points at fit view).
    if (st.range(0) == 2)
        in.state = zoomed_state(s, 1.0 / std::sqrt(10.0));
    const auto& edges = pipe.get_tin_edges(in.tin_triangles);
    for (auto _ : st) {
        QPainter p(&frame());
        p.setRenderHint(QPainter::Antialiasing, st.range(0) != 0);
        render_tin_surface(p, in.state, false, edges);
    }
}
BENCHMARK(BM_LayerTin)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerPoints(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    const PaintFrameInputs in = inputs(s);
    const auto& pts = pipe.get_points_cache(in.points);
    PointLayerOptions opt;
    // 0: dots only; 1: labels as glyph runs; 2: labels blended straight into the image;
    // 3: the same while no label part is selected or restyled (plain labels, as the window
    // draws them); 4: as 3 with the view 3.16 times farther, the labels ten times as dense
    // (as 10^6 points at fit view).
    const int mode = static_cast<int>(st.range(0));
    opt.show_name = opt.show_height = opt.show_desc = mode != 0;
    if (mode >= 2)
        opt.direct_target = &frame();
    if (mode >= 3)
        plain_labels(pipe);
    const SceneState state = mode == 4 ? zoomed_state(s, 1.0 / std::sqrt(10.0)) : in.state;
    for (auto _ : st) {
        if (mode >= 3)
            frame().fill(Qt::transparent);  // as a layer image is drawn anew
        QPainter p(&frame());
        p.setRenderHint(QPainter::Antialiasing, true);
        render_points(p, state, false, 1000.0, pts, opt, pipe.hooks);
    }
}
BENCHMARK(BM_LayerPoints)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerContours(benchmark::State& st)
{
    Site& s = site();
    PaintPipeline pipe;
    pipe.use_layer_images = false;
    PaintFrameInputs in = inputs(s);
    // Arg 1: every level drawn as an ordinary (1 px) contour, to show the index pens' share;
    // 2: as 0 with the view 3.16 times farther (the vertices as dense as 10^6 points' at
    // fit view).
    if (st.range(0) == 2)
        in.state = zoomed_state(s, 1.0 / std::sqrt(10.0));
    static ModelList<ElevationContour> thin;
    if (st.range(0) == 1) {
        std::vector<ElevationContour> copy = s.contours.vec();
        for (auto& lv : copy)
            lv.thick = false;
        thin.assign(std::move(copy));
        in.elevation_contours = &thin;
    }
    pipe.get_contour_paths(in);
    for (auto _ : st) {
        QPainter p(&frame());
        pipe.render_elevation_contours_layer(p, in);
    }
}
BENCHMARK(BM_LayerContours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The distinct edges of a TIN of 2 x 10^6 triangles (a 10^6-point grid), as the first
// frame after opening such a project builds them.
const std::vector<TinTriangle>& million_tin()
{
    static const std::vector<TinTriangle> tris = [] {
        const int side = 1000;
        std::vector<PointPtr> pts;
        pts.reserve(side * side);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                pts.push_back(make_point(QString(), 6120000.0 + r * 3.0, 412000.0 + c * 3.0 + (r % 2) * 0.5, 0.0));
        std::vector<TinTriangle> t;
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const int a = r * side + c;
                t.push_back(TinTriangle{{pts[a], pts[a + 1], pts[a + side + 1]}});
                t.push_back(TinTriangle{{pts[a], pts[a + side + 1], pts[a + side]}});
            }
        return t;
    }();
    return tris;
}

void BM_TinEdgesMillion(benchmark::State& st)
{
    const std::vector<TinTriangle>& tris = million_tin();
    for (auto _ : st)
        benchmark::DoNotOptimize(build_tin_edges(tris).size());
}
BENCHMARK(BM_TinEdgesMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The canvas's blocked list of the same TIN as the first frame after an Open builds it,
// and the base its patches read (with_base 1), made with the list or after it.
void BM_TinEdgeListMillion(benchmark::State& st)
{
    const std::vector<TinTriangle>& tris = million_tin();
    for (auto _ : st) {
        TinEdgeBase base;
        TinEdgeList list = build_tin_edge_list(tris, st.range(0) ? &base : nullptr);
        benchmark::DoNotOptimize(list.size());
        st.PauseTiming();
        list = TinEdgeList();
        base.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_TinEdgeListMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same list named by the corners' places in the point list, as the first frame after
// an Open builds it (the base left to be made after the frame). The triangles are taken in
// a shuffled order, as a triangulation hands them out.
void BM_TinEdgeListByPlacesMillion(benchmark::State& st)
{
    struct Placed {
        std::vector<PointPtr> pts;
        std::vector<TinTriangle> tris;
        std::shared_ptr<const std::vector<TinCornerPlaces::Corners>> corners;
    };
    static const Placed site = [] {
        const std::uint32_t side = 1000;
        Placed s;
        for (std::uint32_t r = 0; r < side; ++r)
            for (std::uint32_t c = 0; c < side; ++c)
                s.pts.push_back(make_point(QString(), 6120000.0 + r * 3.0, 412000.0 + c * 3.0 + (r % 2) * 0.5, 0.0));
        std::vector<TinCornerPlaces::Corners> corners;
        for (std::uint32_t r = 0; r + 1 < side; ++r)
            for (std::uint32_t c = 0; c + 1 < side; ++c) {
                const std::uint32_t a = r * side + c;
                corners.push_back({a, a + 1, a + side + 1});
                corners.push_back({a, a + side + 1, a + side});
            }
        std::shuffle(corners.begin(), corners.end(), std::mt19937(86));
        for (const TinCornerPlaces::Corners& t : corners)
            s.tris.push_back(TinTriangle{{s.pts[t[0]], s.pts[t[1]], s.pts[t[2]]}});
        s.corners = std::make_shared<const std::vector<TinCornerPlaces::Corners>>(std::move(corners));
        return s;
    }();
    for (auto _ : st) {
        TinCornerPlaces places;
        places.corners = site.corners;
        places.points = &site.pts;
        TinEdgeBase base;
        TinEdgeList list = build_tin_edge_list(site.tris, &base, true, &places);
        if (!places.used)
            st.SkipWithError("the places were not used");
        benchmark::DoNotOptimize(list.size());
        st.PauseTiming();
        list = TinEdgeList();
        base.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_TinEdgeListByPlacesMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SiteSize(benchmark::State& st)
{
    Site& s = site();
    std::size_t verts = 0, lines = 0;
    for (const auto& lv : s.contours)
        for (const auto& pl : lv.polylines) {
            verts += pl.size();
            ++lines;
        }
    for (auto _ : st)
        benchmark::DoNotOptimize(verts);
    st.counters["points"] = static_cast<double>(s.points.size());
    st.counters["triangles"] = static_cast<double>(s.tin.size());
    st.counters["levels"] = static_cast<double>(s.contours.size());
    st.counters["contour_lines"] = static_cast<double>(lines);
    st.counters["contour_vertices"] = static_cast<double>(verts);
}
BENCHMARK(BM_SiteSize)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
