// The TIN edges by plane cell: every edge whose box meets a query box is among the
// candidates, in list order, against a plain walk of the list, on edges of every length,
// with ends that are not finite and over lists split into several spans.
#include "canvas/tin_edge_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The walk's own test (draw_tin_edges_in_box): an edge is left out only when its box lies
// wholly beside the query box.
bool meets(const TinEdge& e, const QRectF& box)
{
    const double ex0 = std::min(e.a.x(), e.b.x()), ex1 = std::max(e.a.x(), e.b.x());
    const double ey0 = std::min(e.a.y(), e.b.y()), ey1 = std::max(e.a.y(), e.b.y());
    return !(ex1 < box.left() || ex0 > box.right() || ey1 < box.top() || ey0 > box.bottom());
}

bool same(const TinEdge& x, const TinEdge& y)
{
    auto eq = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return eq(x.a.x(), y.a.x()) && eq(x.a.y(), y.a.y()) && eq(x.b.x(), y.b.x()) && eq(x.b.y(), y.b.y());
}

// About 3 x 10^5 edges of a 2 m grid at survey coordinates, with long edges (the hull's
// slivers), zero-length and repeated ones, and ends that are not finite.
std::vector<TinEdge> site_edges()
{
    std::mt19937 rng(86);
    std::uniform_real_distribution<double> jitter(-0.7, 0.7);
    std::vector<TinEdge> edges;
    const double e0 = 7400000.0, n0 = 6172000.0;
    for (int r = 0; r < 320; ++r)
        for (int c = 0; c < 320; ++c) {
            const QPointF p(e0 + c * 2.0 + jitter(rng), n0 + r * 2.0 + jitter(rng));
            edges.push_back({p, p + QPointF(2.0, 0.0)});
            edges.push_back({p, p + QPointF(0.0, 2.0)});
            edges.push_back({p + QPointF(2.0, 0.0), p + QPointF(0.0, 2.0)});
            if ((r * 320 + c) % 997 == 0)
                edges.push_back({p, p + QPointF(300.0 * jitter(rng), 400.0 * jitter(rng))});
            if ((r * 320 + c) % 1499 == 0)
                edges.push_back({p, p});
            if ((r * 320 + c) % 2003 == 0)
                edges.push_back(edges[edges.size() - 3]);
        }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    edges.insert(edges.begin() + 5000, TinEdge{QPointF(nan, n0), QPointF(e0, n0)});
    edges.insert(edges.begin() + 9000, TinEdge{QPointF(e0 + 10, n0 + 10), QPointF(inf, n0 + 10)});
    edges.push_back({QPointF(e0 + 639.0, n0 + 639.0), QPointF(e0 + 640.0, n0 + 640.0)});  // the extent's corner
    return edges;
}

TEST(TinEdgeGrid, CandidatesHoldEveryEdgeMeetingTheBoxInListOrder)
{
    const std::vector<TinEdge> edges = site_edges();
    // The list as one span, and as blocks of uneven lengths.
    TinEdgeSpans one(edges), blocks;
    for (std::size_t at = 0, k = 0; at < edges.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(edges.size() - at, 1000 + 3777 * (k % 3));
        blocks.add(edges.data() + at, n);
        at += n;
    }
    const double e0 = 7400000.0, n0 = 6172000.0;
    const double inf = std::numeric_limits<double>::infinity();
    // Strips as a pan uncovers them, boxes off the site, on cell borders, points and the whole.
    const std::vector<QRectF> boxes = {
        QRectF(e0 + 100.3, n0 - 5.0, 4.5, 700.0),        // a column strip across the site
        QRectF(e0 - 5.0, n0 + 321.0, 700.0, 2.25),       // a row strip
        QRectF(e0 + 638.0, n0 + 638.0, 10.0, 10.0),      // the far corner
        QRectF(e0 - 50.0, n0 - 50.0, 49.0, 49.0),        // beside the site: the long edges only
        QRectF(e0 + 200.0, n0 + 200.0, 0.0, 0.0),        // a point
        QRectF(e0 - 1000.0, n0 - 1000.0, 3000.0, 3000.0),  // the whole site
        QRectF(QPointF(-inf, n0 + 10.0), QPointF(inf, n0 + 12.0)),  // not finite: every edge
    };
    for (const TinEdgeSpans* spans : {&one, &blocks}) {
        TinEdgeGrid grid;
        grid.build(*spans);
        ASSERT_EQ(grid.size(), edges.size());
        for (const QRectF& box : boxes) {
            SCOPED_TRACE(::testing::Message() << "box " << box.left() - e0 << ", " << box.top() - n0 << " spans "
                                              << spans->parts.size());
            const std::vector<TinEdge> got = grid.edges_meeting(*spans, box);
            std::vector<TinEdge> kept, expected;
            for (const TinEdge& e : got)
                if (meets(e, box))
                    kept.push_back(e);
            for (const TinEdge& e : edges)
                if (meets(e, box))
                    expected.push_back(e);
            ASSERT_EQ(kept.size(), expected.size());
            for (std::size_t i = 0; i < kept.size(); ++i)
                ASSERT_TRUE(same(kept[i], expected[i])) << "at " << i;
            // A strip of a few metres (under 1 % of the site) reads a small part of the list.
            if (std::isfinite(box.width()) && (box.width() < 10.0 || box.height() < 10.0))
                EXPECT_LT(got.size(), edges.size() / 10);
        }
    }
}

TEST(TinEdgeGrid, AListItWasNotBuiltFromGivesEveryEdge)
{
    std::vector<TinEdge> edges = site_edges();
    TinEdgeGrid grid;
    grid.build(TinEdgeSpans(edges));
    edges.pop_back();
    EXPECT_EQ(grid.edges_meeting(TinEdgeSpans(edges), QRectF(7400000.0, 6172000.0, 50, 50)).size(), edges.size());
    TinEdgeGrid empty;
    empty.build(TinEdgeSpans());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty.edges_meeting(TinEdgeSpans(), QRectF(0, 0, 1, 1)).empty());
}

} // namespace
