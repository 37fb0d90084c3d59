// The stone fill of the DXF plan: about 10^5 tile triangles (a 1.1 km square at 1:1000,
// its outline of 10^4 vertices) and about 10^6 (a 3.5 km square), cut to the outline.
// Anchor: the plain GEOS intersection of every triangle with the unprepared outline.
#include "export/dxf_export_areas.h"
#include "geometry/geos_raii.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double E0 = 412000.0, N0 = 6172000.0;

// A square of the given side whose edges carry n vertices in all, gently waved.
std::vector<QPointF> waved_square(double side, int n)
{
    std::vector<QPointF> out;
    const int per = n / 4;
    const QPointF corners[5] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    for (int e = 0; e < 4; ++e)
        for (int i = 0; i < per; ++i) {
            const double t = static_cast<double>(i) / per;
            const QPointF p = corners[e] + (corners[e + 1] - corners[e]) * t;
            const QPointF d = corners[e + 1] - corners[e];
            const QPointF normal(-d.y() / side, d.x() / side);
            out.push_back(QPointF(E0, N0) + p + normal * (0.8 * std::sin(0.37 * i)));
        }
    return out;
}

void BM_StonePieces(benchmark::State& st)
{
    const std::vector<QPointF> ring = waved_square(static_cast<double>(st.range(0)), 10000);
    std::size_t n = 0;
    for (auto _ : st) {
        const auto pieces = dxf_stone_pieces(ring, 1.0, true);
        n = pieces ? pieces->size() : 0;
        benchmark::DoNotOptimize(n);
    }
    st.counters["pieces"] = static_cast<double>(n);
}
BENCHMARK(BM_StonePieces)->Arg(1100)->Arg(3500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lattice and tile, each triangle cut by GEOSIntersection alone.
void BM_StonePlainGeosAnchor(benchmark::State& st)
{
    const std::vector<QPointF> ring = waved_square(static_cast<double>(st.range(0)), 10000);
    geos::Geom region = geos::polygon(ring);
    double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18;
    for (const QPointF& p : ring) {
        minx = std::min(minx, p.x());
        maxx = std::max(maxx, p.x());
        miny = std::min(miny, p.y());
        maxy = std::max(maxy, p.y());
    }
    const double sx = 16.5, sy = 8.9, tw = 15.328, th = 8.048;
    const double tri[12][6] = {
        {1.598, 0.0, 2.324, 1.406, 1.336, 1.56},       {1.582, 2.266, 0.316, 3.216, 0.0, 2.266},
        {2.294, 2.492, 3.78, 1.952, 3.808, 2.95},      {4.786, 4.824, 5.664, 4.346, 5.942, 5.902},
        {4.96, 6.37, 5.546, 7.18, 4.038, 7.654},       {6.064, 6.64, 7.484, 7.336, 6.782, 8.048},
        {11.818, 5.708, 13.226, 6.428, 11.668, 6.698}, {13.328, 5.686, 14.27, 4.416, 14.278, 5.996},
        {13.758, 6.952, 15.328, 7.146, 14.898, 8.048}, {8.604, 3.544, 9.046, 2.026, 7.782, 2.974},
        {9.632, 0.002, 9.65, 1.584, 10.584, 0.308},    {10.366, 1.804, 11.468, 2.936, 9.906, 2.692}};
    std::size_t n = 0;
    for (auto _ : st) {
        n = 0;
        int column = 0;
        for (double x = minx; x <= maxx + 2 * sx; x += sx, ++column) {
            const bool odd = column % 2 == 1;
            for (double y = miny - 2 * sy + (odd ? sy / 2 : 0.0); y <= maxy + 2 * sy; y += sy)
                for (const auto& t : tri) {
                    auto at = [&](double u, double v) {
                        return QPointF(x + (odd ? tw - u : u) / tw * sx, y + v / th * sy);
                    };
                    geos::Geom g = geos::polygon({at(t[0], t[1]), at(t[2], t[3]), at(t[4], t[5])});
                    geos::Geom cut = geos::intersection(g.get(), region.get());
                    n += cut && !geos::is_empty(cut.get()) ? 1 : 0;
                }
        }
        benchmark::DoNotOptimize(n);
    }
    st.counters["pieces"] = static_cast<double>(n);
}
BENCHMARK(BM_StonePlainGeosAnchor)->Arg(1100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
