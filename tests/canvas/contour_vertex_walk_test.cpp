// The contour layer's screen polylines: every vertex handed to the stroker is the one the
// plain walk gives (each mapped by to_screen_coords, the pixel test, the chord test by its
// quotient), compared bit for bit, over survey-sized views, deep zooms and chords whose
// vertices sit at the tolerance itself.
#include "canvas/contour_vertex_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// The definitions, written out plainly.
std::vector<QPointF> plain_thinned(const SceneState& st, const std::vector<QPointF>& pts)
{
    std::vector<QPointF> out;
    if (pts.empty())
        return out;
    QPointF last = st.to_screen_coords(pts[0].x(), pts[0].y());
    out.push_back(last);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF p = st.to_screen_coords(pts[i].x(), pts[i].y());
        const bool last_vertex = i + 1 == pts.size();
        if (!last_vertex && std::abs(p.x() - last.x()) < 1.0 && std::abs(p.y() - last.y()) < 1.0)
            continue;
        out.push_back(p);
        last = p;
    }
    return out;
}

std::vector<QPointF> plain_dropped(const std::vector<QPointF>& poly, double tol)
{
    if (poly.size() < 3)
        return poly;
    auto off = [&](std::size_t a, std::size_t b, std::size_t k) {
        const double dx = poly[b].x() - poly[a].x(), dy = poly[b].y() - poly[a].y();
        const double vx = poly[k].x() - poly[a].x(), vy = poly[k].y() - poly[a].y();
        const double len = std::hypot(dx, dy);
        return len > 1e-12 ? std::abs(vx * dy - vy * dx) / len : std::hypot(vx, vy);
    };
    std::vector<QPointF> out{poly[0]};
    std::size_t anchor = 0;
    for (std::size_t j = 2; j < poly.size(); ++j) {
        bool straight = j - anchor <= 16;
        for (std::size_t k = anchor + 1; straight && k < j; ++k)
            straight = !(off(anchor, j, k) > tol);
        if (straight)
            continue;
        anchor = j - 1;
        out.push_back(poly[anchor]);
    }
    out.push_back(poly.back());
    return out;
}

// Bit for bit, so that a zero's sign or a last-place difference counts.
std::string first_difference(const std::vector<QPointF>& got, const std::vector<QPointF>& want)
{
    if (got.size() != want.size())
        return "count " + std::to_string(got.size()) + " against " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double g[2] = {got[i].x(), got[i].y()}, w[2] = {want[i].x(), want[i].y()};
        if (std::memcmp(g, w, sizeof g) != 0)
            return "vertex " + std::to_string(i);
    }
    return {};
}

SceneState view(double scale, double offset_x, double offset_y, int height = 1008)
{
    SceneState s;
    s.valid = true;
    s.min_east = 7400000.0;
    s.min_north = 6172000.0;
    s.scale = scale;
    s.padding = 50.0;
    s.width = 1960;
    s.height = height;
    s.offset_x = offset_x;
    s.offset_y = offset_y;
    return s;
}

// A wavy contour line round the view's corner: a smoothed line's vertices a few
// centimetres apart, with repeats and straight stretches.
std::vector<QPointF> survey_line(std::mt19937& rng, std::size_t n, double step)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<QPointF> pts;
    double e = 7400000.0 + 2000.0 * u(rng), nn = 6172000.0 + 1000.0 * u(rng), heading = 6.3 * u(rng);
    for (std::size_t i = 0; i < n; ++i) {
        const double r = u(rng);
        if (r < 0.03 && !pts.empty()) {
            pts.push_back(pts.back());  // a repeated vertex
            continue;
        }
        if (r > 0.2)
            heading += 0.3 * (u(rng) - 0.5);  // else straight on
        e += step * std::cos(heading);
        nn += step * std::sin(heading);
        pts.emplace_back(e, nn);
    }
    return pts;
}

// Screen polylines whose middle vertices sit off the chord of their neighbours by tol
// itself, give or take a few units in the last place: the chord test's closest calls.
std::vector<QPointF> vertices_at_the_tolerance(std::mt19937& rng, double tol)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<QPointF> poly;
    QPointF a(100.0 + 500.0 * u(rng), 100.0 + 500.0 * u(rng));
    for (int run = 0; run < 40; ++run) {
        poly.push_back(a);
        const double angle = run % 5 == 0 ? 0.0 : run % 5 == 1 ? 1.5707963267948966 : 6.3 * u(rng);
        const double len = 3.0 + 20.0 * u(rng);
        const QPointF d(len * std::cos(angle), len * std::sin(angle));
        const QPointF normal(-d.y() / len, d.x() / len);
        const int inner = 1 + run % 4;
        for (int k = 1; k <= inner; ++k) {
            double off = tol;
            for (int ulps = static_cast<int>(u(rng) * 7) - 3; ulps != 0; ulps += ulps > 0 ? -1 : 1)
                off = std::nextafter(off, ulps > 0 ? 1.0 : 0.0);
            const double t = double(k) / (inner + 1);
            poly.push_back(a + t * d + (k % 2 ? off : -off) * normal);
        }
        a += d;
    }
    poly.push_back(a);
    return poly;
}

} // namespace

TEST(ContourVertexWalk, ThinnedVerticesAreThePlainWalksBitForBit)
{
    struct Case {
        const char* name;
        SceneState state;
        double step;  // metres between vertices
    };
    const Case cases[] = {
        {"fit view of a large site", view(0.08, 0.0, 0.0), 0.05},
        {"fit view, fractional offsets", view(0.0731, 13.37, -250.625), 0.3},
        {"one pixel a metre, whole offsets", view(1.0, 12.0, -7.0), 0.5},
        {"close up", view(40.0, -4.0e4, -2.0e4), 0.02},
        {"deep zoom far off the view", view(1.0e5, -1.0e8, 3.0e7), 0.01},
        {"huge scale", view(1.0e13, 0.0, 0.0), 0.05},
        {"odd canvas height", view(0.5, 0.25, 0.75, 1), 0.7},
    };
    std::mt19937 rng(20261229);
    std::vector<QPointF> got;
    for (const Case& c : cases)
        for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4), std::size_t(5),
                              std::size_t(17), std::size_t(1000), std::size_t(40000)}) {
            const std::vector<QPointF> pts = survey_line(rng, n, c.step);
            thin_screen_vertices(c.state, pts.data(), pts.size(), got);
            EXPECT_EQ(first_difference(got, plain_thinned(c.state, pts)), "") << c.name << ", " << n << " vertices";
        }
}

TEST(ContourVertexWalk, ThinningTellsAPixelApartFromCloser)
{
    // One pixel a metre and whole offsets: vertices exactly a pixel apart on an axis are
    // kept, those a last place closer are left out, and the line's last vertex stays.
    SceneState st = view(1.0, 0.0, 0.0);
    const double e0 = st.min_east + 10.0, n0 = st.min_north + 10.0;
    const std::vector<QPointF> pts = {{e0, n0},
                                      {e0 + 0.5, n0 + 0.5},
                                      {e0 + 1.0, n0},
                                      {std::nextafter(e0 + 2.0, 0.0), n0 + 0.999},
                                      {e0 + 2.0, n0 + 1.0},
                                      {e0 + 2.0, n0 + 1.0},
                                      {e0 + 2.25, n0 + 1.25}};
    std::vector<QPointF> got;
    thin_screen_vertices(st, pts.data(), pts.size(), got);
    const std::vector<QPointF> want = plain_thinned(st, pts);
    EXPECT_EQ(first_difference(got, want), "");
    ASSERT_EQ(want.size(), 4u);  // the first, one a pixel east, one a pixel on from that, the last
}

TEST(ContourVertexWalk, StraightRunsDroppedAsTheChordQuotientDecides)
{
    std::mt19937 rng(86);
    std::vector<QPointF> got;
    for (double tol : {0.2, 0.0, 1.0 / 3.0}) {
        for (int round = 0; round < 200; ++round) {
            const std::vector<QPointF> poly = vertices_at_the_tolerance(rng, tol);
            drop_straight_runs(poly.data(), poly.size(), tol, got);
            ASSERT_EQ(first_difference(got, plain_dropped(poly, tol)), "") << "tol " << tol << ", round " << round;
        }
    }
    // Mapped survey lines, repeats (chords of no length) and a long straight line.
    const SceneState st = view(0.08, 3.5, -1.25);
    std::vector<QPointF> thinned;
    for (std::size_t n : {std::size_t(2), std::size_t(3), std::size_t(50), std::size_t(20000)}) {
        const std::vector<QPointF> pts = survey_line(rng, n, 4.0);
        thin_screen_vertices(st, pts.data(), pts.size(), thinned);
        drop_straight_runs(thinned.data(), thinned.size(), 0.2, got);
        EXPECT_EQ(first_difference(got, plain_dropped(thinned, 0.2)), "") << n << " vertices";
    }
    std::vector<QPointF> repeats(30, QPointF(12.5, 7.25));
    repeats.insert(repeats.begin() + 10, QPointF(12.5, 7.25 + 1e-13));
    repeats.emplace_back(40.0, 7.25);
    drop_straight_runs(repeats.data(), repeats.size(), 0.2, got);
    EXPECT_EQ(first_difference(got, plain_dropped(repeats, 0.2)), "");
    std::vector<QPointF> straight;
    for (int i = 0; i < 100; ++i)
        straight.emplace_back(3.0 * i, 2.0 * i);
    drop_straight_runs(straight.data(), straight.size(), 0.2, got);
    EXPECT_EQ(first_difference(got, plain_dropped(straight, 0.2)), "");
    EXPECT_EQ(got.size(), 8u);  // runs of at most 16: 0, 16, 32, ..., 96, and 99
}
