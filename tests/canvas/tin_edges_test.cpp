// Distinct TIN edges of a large TIN (split over workers) against a plain set of rounded
// keys walked in triangle order.
#include "canvas/paint_layers.h"
#include "canvas/tin_edge_keys.h"
#include "canvas/tin_edge_patch.h"
#include "canvas/tin_edit_journal.h"
#include "common/tin_reference_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <functional>
#include <tuple>

TEST(TinEdgeKeys, RoundingMatchesNearbyintAtTiesSignsAndLimits)
{
    using tin_edge_keys::micro;
    using tin_edge_keys::nearest_integer;
    const double two52 = 4503599627370496.0, inf = std::numeric_limits<double>::infinity();
    // Ties either side of zero, just below a tie, the ends of the shifted range and beyond,
    // survey micrometres on a tie.
    const double cases[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                            two52 - 0.5, two52 - 1.5, -(two52 - 0.5), two52 / 2 + 0.5, -(two52 / 2 + 0.5),
                            two52, -two52, two52 + 2.0, 1e300, -1e300, 6172000123456.5, 7400000123457.5,
                            -7400000123456.5, inf, -inf};
    for (double x : cases)
        EXPECT_EQ(nearest_integer(x), std::nearbyint(x)) << x;
    EXPECT_TRUE(std::isnan(nearest_integer(std::nan(""))));
    // Survey coordinates and halves of a micrometre, as the keys take them.
    std::mt19937_64 rng(86);
    std::uniform_real_distribution<double> north(6171000.0, 6173000.0), east(-7401000.0, 7401000.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = i % 2 ? north(rng) : east(rng);
        const double half = (std::floor(v * 1e6) + 0.5) / 1e6;
        for (double x : {v, half})
            ASSERT_EQ(micro(x), static_cast<std::int64_t>(std::nearbyint(x * 1e6))) << x;
    }
    EXPECT_EQ(micro(std::nan("")), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(micro(1e13), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(micro(-inf), std::numeric_limits<std::int64_t>::min());
}

TEST(TinEdges, LargeTinGivesTheSingleWalkList)
{
    // 2 x 330^2 triangles at survey coordinates; a second, separate set of point objects
    // for every fifth row (the same positions to a tenth of a micrometre) and a stray
    // triangle with a missing vertex.
    const int side = 331;
    std::vector<PointPtr> pts, twins;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double e = 412000.0 + c * 3.1 + 0.37 * ((r * 7 + c) % 3), n = 6120000.0 + r * 2.9;
            pts.push_back(make_point("p", n, e, 0.0));
            twins.push_back(make_point("t", n + 1e-7, e - 1e-7, 0.0));
        }
    std::vector<TinTriangle> tris;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const auto& v = r % 5 == 0 ? twins : pts;
            const int a = r * side + c;
            tris.push_back(TinTriangle{{v[a], pts[a + 1], pts[a + side + 1]}});
            tris.push_back(TinTriangle{{pts[a], v[a + side + 1], pts[a + side]}});
        }
    tris.insert(tris.begin() + 1000, TinTriangle{{pts[5], nullptr, pts[6]}});
    tris.push_back(tris[77]);  // a repeated triangle adds nothing
    ASSERT_GE(tris.size(), 50000u);
    const std::vector<TinEdge> got = build_tin_edges(tris);
    const std::vector<TinEdge> want = reference_tin_edges(tris);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].a, want[i].a) << i;
        ASSERT_EQ(got[i].b, want[i].b) << i;
    }
}

namespace {

// A side x side grid of survey points (every fifth row with twin objects a tenth of a
// micrometre off), two triangles a cell.
struct Grid {
    std::vector<PointPtr> pts, twins;
    std::vector<TinTriangle> tris;
    explicit Grid(int side)
    {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const double e = 2412000.0 + c * 3.1 + 0.37 * ((r * 7 + c) % 3), n = 6120000.0 + r * 2.9;
                pts.push_back(make_point("p", n, e, 0.0));
                twins.push_back(make_point("t", n + 1e-7, e - 1e-7, 0.0));
            }
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const auto& v = r % 5 == 0 ? twins : pts;
                const int a = r * side + c;
                tris.push_back(TinTriangle{{v[a], pts[a + 1], pts[a + side + 1]}});
                tris.push_back(TinTriangle{{pts[a], v[a + side + 1], pts[a + side]}});
            }
    }
};

void expect_same_edges(const TinEdgeList& list, const std::vector<TinEdge>& want, const char* what)
{
    const std::vector<TinEdge> got = list.flat();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].a, want[i].a) << what << " " << i;
        ASSERT_EQ(got[i].b, want[i].b) << what << " " << i;
    }
}

} // namespace

// Local edits of small and large TINs (the large one built by the workers): the patched
// list is the list a build from scratch gives, entry for entry, and its damage boxes
// cover every edge that went or came.
TEST(TinEdges, PatchAfterALocalEditGivesTheBuiltList)
{
    using Edit = std::function<void(Grid&, std::vector<TinTriangle>&)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"a vertex taken out, its hole fanned from a neighbour",
         [](Grid& g, std::vector<TinTriangle>& t) {
             // The two triangles of cell 5 go; the cell comes back as its other diagonal.
             const TinTriangle a = t[10], b = t[11];
             t.erase(t.begin() + 10, t.begin() + 12);
             t.push_back(TinTriangle{{a.p[0], a.p[1], b.p[2]}});
             t.push_back(TinTriangle{{a.p[1], a.p[2], b.p[2]}});
         }},
        {"triangles put back in the middle (an undo)",
         [](Grid& g, std::vector<TinTriangle>& t) {
             t.insert(t.begin() + 7, t[3]);
             t.insert(t.begin() + 2000, TinTriangle{{g.pts[1], g.pts[2], g.twins[3]}});
             t.pop_back();
         }},
        {"scattered removals and a tail of new triangles",
         [](Grid& g, std::vector<TinTriangle>& t) {
             for (std::size_t k : {std::size_t(4000), std::size_t(1200), std::size_t(33), std::size_t(0)})
                 t.erase(t.begin() + static_cast<std::ptrdiff_t>(k));
             t.push_back(TinTriangle{{g.pts[0], g.pts[1], g.pts[60]}});
             t.push_back(TinTriangle{{g.twins[0], g.pts[60], g.pts[59]}});
         }},
        {"an incomplete triangle and a repeated one",
         [](Grid& g, std::vector<TinTriangle>& t) {
             t.insert(t.begin() + 500, TinTriangle{{g.pts[5], nullptr, g.pts[6]}});
             t.push_back(t[900]);
         }},
        {"a triangle whose edges were first seen in a later one",
         [](Grid&, std::vector<TinTriangle>& t) { t.erase(t.begin() + 1); }},
    };
    // The base made with the list, or made after it from what the build kept (the list it
    // read emptied first): taken in by the patch, or made on its own thread meanwhile.
    struct BaseMade {
        const char* how;
        bool later, started;
    };
    const BaseMade made[] = {{"with the list", false, false}, {"later, by the patch", true, false},
                             {"later, on its thread", true, true}};
    for (int side : {40, 180})
    for (const BaseMade& m : made) {
        for (const auto& [what, edit] : edits) {
            SCOPED_TRACE(m.how);
            Grid g(side);
            TinEdgeBase base;
            std::vector<TinTriangle> read = g.tris;
            TinEdgeList edges = build_tin_edge_list(read, &base, m.later);
            if (m.started)
                base.start();
            read.assign(read.size(), TinTriangle{});
            std::vector<TinTriangle> changed = g.tris;
            edit(g, changed);
            std::vector<QRectF> damage;
            ASSERT_TRUE(patch_tin_edges(edges, base, changed, &damage)) << what;
            const std::vector<TinEdge> want = build_tin_edges(changed);
            expect_same_edges(edges, want, what);
            // Every edge of one list missing from the other lies in a damage box.
            auto covered = [&](const TinEdge& e) {
                const QRectF box = QRectF(e.a, e.b).normalized();
                // Edges along a row have boxes of no height: compared by their sides.
                for (const QRectF& d : damage)
                    if (d.left() <= box.left() && box.right() <= d.right() && d.top() <= box.top() &&
                        box.bottom() <= d.bottom())
                        return true;
                return false;
            };
            const std::vector<TinEdge> old_edges = build_tin_edges(g.tris);
            auto in = [](const std::vector<TinEdge>& list, const TinEdge& e) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const TinEdge& x) { return x.a == e.a && x.b == e.b; });
            };
            if (side == 40) {
                for (const TinEdge& e : old_edges)
                    if (!in(want, e))
                        EXPECT_TRUE(covered(e)) << what;
                for (const TinEdge& e : want)
                    if (!in(old_edges, e))
                        EXPECT_TRUE(covered(e)) << what;
            }
            // The base follows: a second edit patches from the first.
            std::vector<TinTriangle> again = changed;
            again.erase(again.begin() + 20);
            ASSERT_TRUE(patch_tin_edges(edges, base, again, nullptr)) << what;
            expect_same_edges(edges, build_tin_edges(again), what);
        }
    }
}

TEST(TinEdges, PatchRefusesAnotherTin)
{
    Grid g(40), other(40);
    TinEdgeBase base;
    TinEdgeList edges = build_tin_edge_list(g.tris, &base);
    const std::vector<TinEdge> before = edges.flat();
    EXPECT_FALSE(patch_tin_edges(edges, base, other.tris, nullptr));
    expect_same_edges(edges, before, "refused");
    TinEdgeBase none;
    EXPECT_FALSE(patch_tin_edges(edges, none, g.tris, nullptr));
}

// An edit handed over as its record (positions out and in, the list handles) patches to
// the built list without comparing the lists; a record that does not fit the lists (out
// of order, of range, or not the edit that was made) is set aside and the lists compared.
TEST(TinEdges, PatchFromTheEditsRecord)
{
    // 520: over half a million triangles, whose scans and copies run on the workers.
    for (int side : {40, 180, 520}) {
        Grid g(side);
        const std::size_t n = g.tris.size();
        // Two cells near the middle and the first triangle go; three triangles come at
        // the end, one over twin points and one incomplete.
        std::vector<std::size_t> out = {0, n / 2, n / 2 + 1, n / 2 + 2 * (side - 1)};
        std::vector<TinTriangle> changed;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::binary_search(out.begin(), out.end(), i))
                changed.push_back(g.tris[i]);
        const std::size_t a = static_cast<std::size_t>(side / 2 * side + side / 2);
        changed.push_back(TinTriangle{{g.pts[a], g.pts[a + 1], g.twins[a + side]}});
        changed.push_back(TinTriangle{{g.pts[a + 1], nullptr, g.pts[a + side]}});
        changed.push_back(TinTriangle{{g.pts[a], g.pts[a + side + 1], g.pts[a + side]}});
        const std::vector<std::size_t> in = {changed.size() - 3, changed.size() - 2, changed.size() - 1};
        const std::vector<TinEdge> want = build_tin_edges(changed);
        struct Case {
            const char* what;
            std::vector<std::size_t> removed, added;
        };
        const std::vector<Case> cases = {
            {"the edit made", out, in},
            {"positions out of order", {n / 2, 0, n / 2 + 1, n / 2 + 2 * (side - 1)}, in},
            {"a position past the end", out, {in[0], in[1], changed.size()}},
            {"another edit of the same sizes", {1, n / 2, n / 2 + 1, n / 2 + 2 * (side - 1)}, in},
            {"a kept triangle called new", out, {in[0] - 1, in[1], in[2]}},
        };
        for (const Case& c : cases) {
            if (side == 520 && &c != &cases[0] && &c != &cases[3])
                continue;
            TinEdgeBase base;
            TinEdgeList edges = build_tin_edge_list(g.tris, &base);
            const TinListEdit edit{{7, n}, {8, changed.size()}, c.removed, c.added};
            std::vector<QRectF> damage;
            ASSERT_TRUE(patch_tin_edges(edges, base, changed, &damage, &edit)) << c.what;
            expect_same_edges(edges, want, c.what);
            EXPECT_FALSE(damage.empty()) << c.what;
            // The base follows the record: the undo, handed over as its own record.
            TinEdgeList back = edges;
            const TinListEdit undo{{8, changed.size()}, {9, n}, in, out};
            ASSERT_TRUE(patch_tin_edges(back, base, g.tris, nullptr, &undo)) << c.what;
            expect_same_edges(back, build_tin_edges(g.tris), c.what);
        }
    }
}

namespace {

// The list after taking out the positions `out` (ascending) and putting in `in` at the
// final positions `at` (ascending), as a local TIN edit does.
std::vector<TinTriangle> edited(const std::vector<TinTriangle>& tris, const std::vector<std::size_t>& out,
                                const std::vector<std::size_t>& at, const std::vector<TinTriangle>& in)
{
    std::vector<TinTriangle> kept;
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (!std::binary_search(out.begin(), out.end(), i))
            kept.push_back(tris[i]);
    for (std::size_t k = 0; k < at.size(); ++k)
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at[k]), in[k]);
    return kept;
}

} // namespace

// A run of edits, each patched from its record or, without one, by comparing the lists;
// some taken back, some in the middle of the list, over twin points, repeated and
// incomplete triangles: after each the list is the built one.
TEST(TinEdges, ChainOfEditsKeepsTheBuiltList)
{
    for (int side : {30, 240}) {
        Grid g(side);
        std::vector<TinTriangle> tris = g.tris;
        TinEdgeBase base;
        TinEdgeList edges = build_tin_edge_list(tris, &base);
        std::uint64_t seed = 12345;
        auto next = [&](std::size_t n) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::size_t>((seed >> 33) % n);
        };
        for (int step = 0; step < 40; ++step) {
            // A few triangles out near one place, a few in, at the end or among the kept.
            const std::size_t centre = next(tris.size());
            std::vector<std::size_t> out;
            for (int k = 0; k < 1 + step % 4; ++k)
                out.push_back(std::min(tris.size() - 1, centre + next(2 * static_cast<std::size_t>(side))));
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            std::vector<TinTriangle> in;
            const std::size_t a = next(g.pts.size() - static_cast<std::size_t>(side) - 2);
            const auto& v = step % 3 == 0 ? g.twins : g.pts;
            in.push_back(TinTriangle{{v[a], g.pts[a + 1], g.pts[a + static_cast<std::size_t>(side)]}});
            if (step % 5 == 1)
                in.push_back(TinTriangle{{g.pts[a], nullptr, g.pts[a + 1]}});
            if (step % 7 == 2)
                in.push_back(tris[next(tris.size())]);
            const std::size_t kept = tris.size() - out.size();
            std::vector<std::size_t> at;
            for (std::size_t k = 0; k < in.size(); ++k)
                at.push_back(step % 2 == 0 ? kept + k : std::min(kept + k, next(kept) + k));
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
            in.resize(at.size());
            const std::vector<TinTriangle> changed = edited(tris, out, at, in);
            const TinListEdit edit{{1, tris.size()}, {2, changed.size()}, out, at};
            const bool with_record = step % 6 != 5;
            ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr, with_record ? &edit : nullptr)) << step;
            expect_same_edges(edges, build_tin_edges(changed), "step");
            if (step % 4 == 3) {
                // Taken back, as an undo hands it over.
                const TinListEdit undo{{2, changed.size()}, {3, tris.size()}, at, out};
                ASSERT_TRUE(patch_tin_edges(edges, base, tris, nullptr, &undo)) << step;
                expect_same_edges(edges, build_tin_edges(tris), "undo");
                continue;
            }
            tris = changed;
        }
    }
}

// Two edits between patches (no one record leads across both), and an undo after the
// list was built afresh in between: the list still comes out as the built one.
TEST(TinEdges, TwoEditsThenOnePatchAndUndoPastARebuild)
{
    Grid g(60);
    const std::size_t n = g.tris.size();
    const std::vector<TinTriangle> extra = {TinTriangle{{g.pts[100], g.pts[101], g.pts[161]}},
                                            TinTriangle{{g.twins[0], g.pts[1], g.pts[61]}}};
    const std::vector<TinTriangle> first = edited(g.tris, {40, 41}, {n - 2}, {extra[0]});
    const std::vector<TinTriangle> second = edited(first, {7}, {3, first.size()}, extra);
    TinEdgeBase base;
    TinEdgeList edges = build_tin_edge_list(g.tris, &base);
    ASSERT_TRUE(patch_tin_edges(edges, base, second, nullptr));
    expect_same_edges(edges, build_tin_edges(second), "two edits");

    TinEdgeBase fresh;
    TinEdgeList rebuilt = build_tin_edge_list(first, &fresh);
    const TinListEdit undo{{5, first.size()}, {6, n}, {n - 2}, {40, 41}};
    ASSERT_TRUE(patch_tin_edges(rebuilt, fresh, g.tris, nullptr, &undo));
    expect_same_edges(rebuilt, build_tin_edges(g.tris), "undo past a rebuild");
}

// Triangles put in again and again at one place use up the room between the labels of
// their neighbours: the patch then refuses, changing nothing, and a build starts afresh.
TEST(TinEdges, PatchRefusesWhenTheLabelsRunOut)
{
    Grid g(20);
    std::vector<TinTriangle> tris = g.tris;
    TinEdgeBase base;
    TinEdgeList edges = build_tin_edge_list(tris, &base);
    bool refused = false;
    for (int round = 0; round < 80 && !refused; ++round) {
        const std::vector<TinTriangle> changed =
            edited(tris, {}, {1}, {TinTriangle{{g.pts[static_cast<std::size_t>(round)], g.pts[200], g.pts[201]}}});
        const TinListEdit edit{{1, tris.size()}, {2, changed.size()}, {}, {1}};
        const std::vector<TinEdge> before = edges.flat();
        if (!patch_tin_edges(edges, base, changed, nullptr, &edit)) {
            refused = true;
            expect_same_edges(edges, before, "refused");
            break;
        }
        expect_same_edges(edges, build_tin_edges(changed), "put in");
        tris = changed;
    }
    EXPECT_TRUE(refused);
    edges = build_tin_edge_list(tris, &base);
    const std::vector<TinTriangle> changed = edited(tris, {}, {1}, {TinTriangle{{g.pts[0], g.pts[300], g.pts[301]}}});
    const TinListEdit edit{{1, tris.size()}, {2, changed.size()}, {}, {1}};
    ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr, &edit));
    expect_same_edges(edges, build_tin_edges(changed), "after the build");
}

// The edges, in list order, whose boxes meet the plane box of frame rows [top, bottom)
// with the margins the row painter culls by: a plain walk of the list.
std::vector<TinEdge> walked_for_rows(const SceneState& st, const std::vector<TinEdge>& edges, int top, int bottom)
{
    const QRectF box = st.transform().inverted().mapRect(QRectF(-100.0, top - 2.0, st.width + 200.0, bottom - top + 4.0));
    std::vector<TinEdge> out;
    for (const TinEdge& t : edges)
        if (!(std::max(t.a.x(), t.b.x()) < box.left() || std::min(t.a.x(), t.b.x()) > box.right() ||
              std::max(t.a.y(), t.b.y()) < box.top() || std::min(t.a.y(), t.b.y()) > box.bottom()))
            out.push_back(t);
    return out;
}

// The blocks that can reach a few frame rows, picked from the blocked list by their
// boxes, hold every edge a walk of the whole list finds, in the same order, before and after
// patches (whose changed blocks have their boxes worked out again) and with an end that
// is not finite.
TEST(TinEdges, RowSubsetOfTheBlockedListIsTheWalkedOne)
{
    Grid g(200);
    std::vector<TinTriangle> tris = g.tris;
    tris.push_back(TinTriangle{{make_point("nan", std::nan(""), 2412000.0, 0.0), g.pts[0], g.pts[1]}});
    TinEdgeBase base;
    TinEdgeList edges = build_tin_edge_list(tris, &base);
    SceneState st;
    st.valid = true;
    st.min_east = 2412000.0;
    st.min_north = 6120000.0;
    st.scale = 1.5;
    st.width = 1000;
    st.height = 900;
    auto check = [&](const char* what) {
        const std::vector<TinEdge> flat = edges.flat();
        for (const auto& [top, bottom] : {std::pair{0, 900}, std::pair{300, 340}, std::pair{880, 890}, std::pair{-50, 2}}) {
            std::vector<TinEdge> spanned;
            for (const auto& [data, n] : tin_list_spans_for_rows(st, edges, edges.block_boxes(), top, bottom).parts)
                spanned.insert(spanned.end(), data, data + n);
            const std::vector<TinEdge> got = walked_for_rows(st, spanned, top, bottom);
            const std::vector<TinEdge> want = walked_for_rows(st, flat, top, bottom);
            ASSERT_EQ(got.size(), want.size()) << what << " " << top;
            for (std::size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(TinEdge)), 0) << what << " " << top << " " << i;
        }
    };
    check("built");
    for (int step = 0; step < 3; ++step) {
        const std::size_t at = 20000 + static_cast<std::size_t>(step) * 15000;
        const std::vector<TinTriangle> changed =
            edited(tris, {at, at + 1}, {tris.size() - 2}, {TinTriangle{{g.pts[at / 2], g.pts[at / 2 + 1], g.pts[7]}}});
        const TinListEdit edit{{1, tris.size()}, {2, changed.size()}, {at, at + 1}, {tris.size() - 2}};
        ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr, &edit));
        tris = changed;
        check("patched");
    }
}

namespace {

// The triangles whose box meets the box of the corners of `tris` grown by a micrometre,
// with their positions: what the TIN edit records as its surroundings.
std::vector<std::pair<std::size_t, TinTriangle>> around_of(const std::vector<TinTriangle>& list,
                                                            const std::vector<TinTriangle>& tris)
{
    double e0 = INFINITY, n0 = INFINITY, e1 = -INFINITY, n1 = -INFINITY;
    for (const TinTriangle& t : tris)
        for (const PointPtr& p : t.p)
            if (p)
                e0 = std::min(e0, p->east), e1 = std::max(e1, p->east), n0 = std::min(n0, p->north),
                n1 = std::max(n1, p->north);
    std::vector<std::pair<std::size_t, TinTriangle>> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TinTriangle& t = list[i];
        if (!t.p[0] || !t.p[1] || !t.p[2])
            continue;
        const double a0 = std::min({t.p[0]->east, t.p[1]->east, t.p[2]->east});
        const double a1 = std::max({t.p[0]->east, t.p[1]->east, t.p[2]->east});
        const double b0 = std::min({t.p[0]->north, t.p[1]->north, t.p[2]->north});
        const double b1 = std::max({t.p[0]->north, t.p[1]->north, t.p[2]->north});
        if (a0 <= e1 + 2e-6 && a1 >= e0 - 2e-6 && b0 <= n1 + 2e-6 && b1 >= n0 - 2e-6)
            out.emplace_back(i, t);
    }
    return out;
}

} // namespace

// Right after an Open the base is still being made: an edit that appended what it put in
// is patched from the triangles around it, without waiting. The list is the built one, the
// base owes the edit and, once made, holds what a patch through it would have left (the
// same records and links), so later patches go on from it.
TEST(TinEdges, PatchBeforeTheBaseIsMadeReadsTheEditsSurroundings)
{
    struct Case {
        const char* what;
        // The positions taken out, and the triangles appended, of a grid of `side`.
        std::function<void(const Grid&, int, std::vector<std::size_t>&, std::vector<TinTriangle>&)> make;
    };
    // The star of a vertex: its six triangles, their positions ascending.
    auto star = [](const Grid& g, std::size_t v) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < g.tris.size(); ++i)
            for (const PointPtr& p : g.tris[i].p)
                if (p == g.pts[v] || p == g.twins[v]) {
                    out.push_back(i);
                    break;
                }
        return out;
    };
    // The ring of v fanned from v + 1, corners from `ring` (the points or their twins).
    auto fan = [](const Grid& g, int side, std::size_t v, const std::vector<PointPtr>& ring) {
        const std::size_t s = static_cast<std::size_t>(side);
        const std::size_t r[] = {v + 1, v + s + 1, v + s, v - 1, v - s - 1, v - s};
        std::vector<TinTriangle> out;
        for (int k = 1; k + 1 < 6; ++k)
            out.push_back(TinTriangle{{g.pts[r[0]], ring[r[k]], ring[r[k + 1]]}});
        return out;
    };
    const std::vector<Case> cases = {
        {"a vertex taken out, its hole fanned",
         [&](const Grid& g, int side, std::vector<std::size_t>& out, std::vector<TinTriangle>& in) {
             const std::size_t v = static_cast<std::size_t>(side / 2 * side + side / 2 + 2);
             out = star(g, v);
             in = fan(g, side, v, g.pts);
         }},
        {"a vertex beside twin points, fanned over the twins",
         [&](const Grid& g, int side, std::vector<std::size_t>& out, std::vector<TinTriangle>& in) {
             const std::size_t v = static_cast<std::size_t>(6 * side + 7); // rows 5 and 10 hold twins
             out = star(g, v);
             in = fan(g, side, v, g.twins);
         }},
        {"the first and the last triangle out, an incomplete one and a cell's other diagonal in",
         [&](const Grid& g, int, std::vector<std::size_t>& out, std::vector<TinTriangle>& in) {
             out = {0, 1, g.tris.size() - 1};
             const TinTriangle& a = g.tris[0];
             const TinTriangle& b = g.tris[1];
             in = {TinTriangle{{a.p[1], nullptr, b.p[2]}}, TinTriangle{{a.p[0], a.p[1], b.p[2]}},
                   TinTriangle{{a.p[1], a.p[2], b.p[2]}}};
         }},
        {"a cell taken out, nothing put in",
         [&](const Grid& g, int side, std::vector<std::size_t>& out, std::vector<TinTriangle>&) {
             const std::size_t c = static_cast<std::size_t>(2 * (side + 3));
             out = {c, c + 1};
         }},
    };
    for (int side : {40, 180})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", side " << side);
            Grid g(side);
            std::vector<std::size_t> out;
            std::vector<TinTriangle> in;
            c.make(g, side, out, in);
            std::vector<TinTriangle> changed, touched = in;
            for (std::size_t i = 0; i < g.tris.size(); ++i)
                if (std::binary_search(out.begin(), out.end(), i))
                    touched.push_back(g.tris[i]);
                else
                    changed.push_back(g.tris[i]);
            changed.insert(changed.end(), in.begin(), in.end());
            std::vector<std::size_t> tail;
            for (std::size_t k = changed.size() - in.size(); k < changed.size(); ++k)
                tail.push_back(k);
            const TinListEdit edit{{1, g.tris.size()}, {2, changed.size()}, out, tail};
            const TinEditSurroundings around{edit.before, edit.after, around_of(g.tris, touched)};

            TinEdgeBase early;
            std::vector<TinTriangle> read = g.tris;
            TinEdgeList edges = build_tin_edge_list(read, &early, true);
            read.assign(read.size(), TinTriangle{});
            std::vector<QRectF> damage;
            ASSERT_TRUE(patch_tin_edges(edges, early, changed, &damage, &edit, &around));
            EXPECT_EQ(early.owed.size(), 1u); // patched before the base was made
            expect_same_edges(edges, reference_tin_edges(changed), c.what);
            EXPECT_FALSE(damage.empty());

            // The same edit patched through a base made with the list.
            TinEdgeBase through;
            TinEdgeList plain = build_tin_edge_list(g.tris, &through);
            ASSERT_TRUE(patch_tin_edges(plain, through, changed, nullptr, &edit));
            early.finish();
            EXPECT_TRUE(early.owed.empty());
            ASSERT_EQ(early.tris.size(), through.tris.size());
            for (std::size_t i = 0; i < through.tris.size(); ++i) {
                ASSERT_EQ(early.tris[i].corners, through.tris[i].corners) << i;
                ASSERT_EQ(early.tris[i].label, through.tris[i].label) << i;
                ASSERT_EQ(early.tris[i].next, through.tris[i].next) << i;
            }
            // Later edits patch from the base that was owed the first.
            std::vector<TinTriangle> again = changed;
            again.erase(again.begin() + 20);
            again.push_back(g.tris[20]);
            ASSERT_TRUE(patch_tin_edges(edges, early, again, nullptr));
            expect_same_edges(edges, reference_tin_edges(again), c.what);
            std::vector<TinTriangle> back = g.tris;
            ASSERT_TRUE(patch_tin_edges(edges, early, back, nullptr));
            expect_same_edges(edges, reference_tin_edges(back), c.what);
        }
}

// Surroundings that miss a triangle the edit took out do not fit: the base is made and the
// list patched through it, to the same list.
TEST(TinEdges, SurroundingsThatDoNotFitTheEditWaitForTheBase)
{
    Grid g(40);
    const std::vector<std::size_t> out = {100, 101};
    std::vector<TinTriangle> changed = g.tris;
    changed.erase(changed.begin() + 100, changed.begin() + 102);
    const TinListEdit edit{{1, g.tris.size()}, {2, changed.size()}, out, {}};
    TinEditSurroundings around{edit.before, edit.after, around_of(g.tris, {g.tris[100]})};
    around.around.erase(std::remove_if(around.around.begin(), around.around.end(),
                                       [](const auto& x) { return x.first == 101; }),
                        around.around.end());
    TinEdgeBase base;
    TinEdgeList edges = build_tin_edge_list(g.tris, &base, true);
    ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr, &edit, &around));
    EXPECT_TRUE(base.owed.empty());
    EXPECT_FALSE(base.work);
    expect_same_edges(edges, reference_tin_edges(changed), "missing a triangle taken out");
}

namespace {

// A grid of survey points, two triangles a cell, with the places of the corners in the
// point list, as Open's read gives them; a point at the same place as another (a
// repeated survey shot) at the end of the list, in no triangle.
struct PlacedGrid {
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tris;
    std::vector<TinCornerPlaces::Corners> corners;
    explicit PlacedGrid(int side)
    {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                pts.push_back(make_point("p", 6120000.0 + r * 2.9, 2412000.0 + c * 3.1 + 0.37 * ((r * 7 + c) % 3), 0.0));
        pts.push_back(make_point("again", pts[5]->north, pts[5]->east, 1.0));
        for (std::uint32_t r = 0; r + 1 < std::uint32_t(side); ++r)
            for (std::uint32_t c = 0; c + 1 < std::uint32_t(side); ++c) {
                const std::uint32_t a = r * std::uint32_t(side) + c, s = std::uint32_t(side);
                for (const TinCornerPlaces::Corners& t :
                     {TinCornerPlaces::Corners{a, a + 1, a + s + 1}, TinCornerPlaces::Corners{a, a + s + 1, a + s}}) {
                    corners.push_back(t);
                    tris.push_back(TinTriangle{{pts[t[0]], pts[t[1]], pts[t[2]]}});
                }
            }
    }
};

std::vector<std::uint64_t> owners_of(const TinEdgeList& list)
{
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(list.owner(i));
    return out;
}

} // namespace

// The edge list named by the corners' places Open read: the same entries and owners as the
// list built from the rounded coordinates, and a base that patches local edits to the
// built list, made with the list or after it from what the build took (the triangles and
// the point list it read emptied first). Places that do not fit the triangles, or corners
// at the same micrometres, give the coordinates' list.
TEST(TinEdges, ListNamedByTheCornersPlacesIsTheBuiltOne)
{
    using Spoil = std::function<void(PlacedGrid&)>;
    struct Case {
        const char* what;
        Spoil spoil;
        bool by_places;
    };
    const std::vector<Case> cases = {
        {"places that fit", [](PlacedGrid&) {}, true},
        {"a fan of thirty triangles from the first point, twice",
         [](PlacedGrid& g) {
             for (int twice = 0; twice < 2; ++twice)
                 for (std::uint32_t k = 1; k <= 30; ++k) {
                     const TinCornerPlaces::Corners t{k * 181 + 5, 0, k * 181 + 4};
                     g.corners.push_back(t);
                     g.tris.push_back(TinTriangle{{g.pts[t[0]], g.pts[t[1]], g.pts[t[2]]}});
                 }
         },
         true},
        {"a corner a tenth of a micrometre from its neighbours' one (their edges the same)",
         [](PlacedGrid& g) {
             const Point& at = *g.pts[g.corners[3000][1]];
             g.pts.push_back(make_point("twin", at.north + 1e-7, at.east - 1e-7, 0.0));
             g.corners[3000][1] = static_cast<std::uint32_t>(g.pts.size() - 1);
             g.tris[3000].p[1] = g.pts.back();
         },
         false},
        {"a corner replaced since the read", [](PlacedGrid& g) { g.tris[4000].p[2] = g.pts[9]; }, false},
        {"a place past the point list", [](PlacedGrid& g) { g.corners.back()[0] = static_cast<std::uint32_t>(g.pts.size()); },
         false},
        {"a missing corner", [](PlacedGrid& g) { g.tris[10].p[0] = nullptr; }, false},
        {"places of another list", [](PlacedGrid& g) { g.corners.pop_back(); }, false},
    };
    struct BaseMade {
        const char* how;
        bool later, started;
    };
    const BaseMade made[] = {{"with the list", false, false}, {"later, by the patch", true, false},
                             {"later, on its thread", true, true}};
    for (const Case& c : cases) {
        PlacedGrid g(181);
        c.spoil(g);
        ASSERT_GE(g.tris.size(), 50000u);
        const std::vector<TinEdge> want = reference_tin_edges(g.tris);
        TinEdgeBase plain_base;
        const std::vector<std::uint64_t> want_owners = owners_of(build_tin_edge_list(g.tris, &plain_base));
        // A vertex's cell turned to its other diagonal, then a triangle taken out.
        std::vector<TinTriangle> changed = g.tris;
        const TinTriangle a = changed[20000], b = changed[20001];
        changed.erase(changed.begin() + 20000, changed.begin() + 20002);
        changed.push_back(TinTriangle{{a.p[0], a.p[1], b.p[2]}});
        changed.push_back(TinTriangle{{a.p[1], a.p[2], b.p[2]}});
        std::vector<TinTriangle> again = changed;
        again.erase(again.begin() + 7);
        const std::vector<TinEdge> want_changed = build_tin_edges(changed), want_again = build_tin_edges(again);
        for (const BaseMade& m : made) {
            SCOPED_TRACE(std::string(c.what) + ", the base " + m.how);
            std::vector<PointPtr> read_points = g.pts;
            std::vector<TinTriangle> read = g.tris;
            TinCornerPlaces places;
            places.corners = std::make_shared<const std::vector<TinCornerPlaces::Corners>>(g.corners);
            places.points = &read_points;
            TinEdgeBase base;
            TinEdgeList edges = build_tin_edge_list(read, &base, m.later, &places);
            EXPECT_EQ(places.used, c.by_places);
            if (m.started)
                base.start();
            read.assign(read.size(), TinTriangle{});
            read_points.assign(read_points.size(), nullptr);
            expect_same_edges(edges, want, "built");
            EXPECT_EQ(owners_of(edges), want_owners);
            ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr));
            expect_same_edges(edges, want_changed, "patched");
            ASSERT_TRUE(patch_tin_edges(edges, base, again, nullptr));
            expect_same_edges(edges, want_again, "patched again");
        }
    }
}

// Two of the TIN's corners that round to the same micrometres are found wherever they lie
// in the point list (the ends, side by side, far apart, at a worker's share's edge, among
// near neighbours that do not round alike), and the list then comes from the coordinates;
// corners a rounding step apart keep the places. Either way the entries and owners are the
// coordinates' build's.
TEST(TinEdges, CornersRoundingAlikeAreFoundAnywhereInThePointList)
{
    constexpr int kSide = 420;
    const std::size_t last = std::size_t(kSide) * kSide - 1;
    struct Twin {
        std::size_t from, to;  // `to` moves onto `from`, shifted east by `shift` micrometres
        double shift;
    };
    struct Case {
        const char* what;
        std::vector<Twin> twins;
        bool by_places;
    };
    const std::vector<Case> cases = {
        {"the first and the last corner", {{0, last, 0.0}}, false},
        {"side by side, 0.4 um apart", {{kSide * 200 + 7, kSide * 200 + 8, 0.4}}, false},
        {"far apart, the other way", {{last - 3, 11, -0.4}}, false},
        {"side by side at three eighths of the list", {{last / 8 * 3 - 1, last / 8 * 3, 0.0}}, false},
        {"one twin among near neighbours",
         {{100, 101, 0.6}, {kSide * 50, kSide * 50 + 1, -0.6}, {kSide * 300 + 9, kSide * 90 + 4, 0.1}, {5000, 5001, 1.0}},
         false},
        {"near neighbours only, a rounding step apart", {{100, 101, 0.6}, {kSide * 50, kSide * 50 + 1, -0.6}, {5000, 5001, 1.0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedGrid g(kSide);
        for (const Twin& t : c.twins) {
            const Point& from = *g.pts[t.from];
            // Whole micrometres (the grid's coordinates lie within a thousandth of one), so a
            // shift below a half rounds back and one above it does not.
            const double east = std::nearbyint(from.east * 1e6) / 1e6 + t.shift * 1e-6;
            *g.pts[t.to] = *make_point("moved", from.north, east, 0.0);
            ASSERT_EQ(std::nearbyint(g.pts[t.to]->east * 1e6) == std::nearbyint(from.east * 1e6), std::abs(t.shift) < 0.5);
        }
        const std::vector<TinEdge> want = reference_tin_edges(g.tris);
        TinEdgeBase plain_base;
        const std::vector<std::uint64_t> want_owners = owners_of(build_tin_edge_list(g.tris, &plain_base));
        TinCornerPlaces places;
        places.corners = std::make_shared<const std::vector<TinCornerPlaces::Corners>>(g.corners);
        places.points = &g.pts;
        TinEdgeBase base;
        const TinEdgeList edges = build_tin_edge_list(g.tris, &base, false, &places);
        EXPECT_EQ(places.used, c.by_places);
        expect_same_edges(edges, want, "built");
        EXPECT_EQ(owners_of(edges), want_owners);
    }
}

// The boxes of a built list's blocks, taken in while the workers wrote the entries, are
// each block's extent over its edges' ends (open when an end is not finite), whether the
// list was named by places or by coordinates, with blocks that two workers wrote.
TEST(TinEdges, BuiltListsBlockBoxesAreTheirEdgesExtents)
{
    struct Case {
        const char* what;
        bool places, unbounded;
    };
    const Case cases[] = {{"named by places", true, false},
                          {"named by coordinates", false, false},
                          {"with a corner at infinity and one not a number", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedGrid g(181);
        if (c.unbounded) {
            g.pts[1000]->east = std::numeric_limits<double>::infinity();
            g.pts[20000]->north = std::numeric_limits<double>::quiet_NaN();
        }
        TinCornerPlaces places;
        places.corners = std::make_shared<const std::vector<TinCornerPlaces::Corners>>(g.corners);
        places.points = &g.pts;
        TinEdgeBase base;
        const TinEdgeList list = build_tin_edge_list(g.tris, &base, true, c.places ? &places : nullptr);
        EXPECT_EQ(places.used, c.places);
        const TinEdgeSpans spans = list;
        const std::vector<TinEdgeList::BlockBox> boxes = list.block_boxes();
        ASSERT_EQ(boxes.size(), spans.parts.size());
        ASSERT_GT(boxes.size(), 16u);
        std::size_t open = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
            bool finite = true;
            for (std::size_t i = 0; i < spans.parts[b].second; ++i)
                for (const QPointF& p : {spans.parts[b].first[i].a, spans.parts[b].first[i].b}) {
                    finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
                    if (!std::isnan(p.x())) {
                        x0 = std::fmin(x0, p.x());
                        x1 = std::fmax(x1, p.x());
                    }
                    if (!std::isnan(p.y())) {
                        y0 = std::fmin(y0, p.y());
                        y1 = std::fmax(y1, p.y());
                    }
                }
            EXPECT_EQ(boxes[b].open, !finite) << b;
            open += boxes[b].open;
            EXPECT_EQ(boxes[b].x0, x0) << b;
            EXPECT_EQ(boxes[b].x1, x1) << b;
            EXPECT_EQ(boxes[b].y0, y0) << b;
            EXPECT_EQ(boxes[b].y1, y1) << b;
        }
        EXPECT_EQ(open > 0, c.unbounded);
    }
}
