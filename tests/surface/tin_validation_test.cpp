// Crossing and long-edge checks, the policy table and the commit operations.
#include "surface/tin_validation.h"

#include "surface/surface_host.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace surface_test;

namespace {

// A-B runs from (0, 0) to (10, 10) and D-E from (0, 10) to (10, 0), so they cross at (5, 5) and
// the mesh fails the crossing check. The points are new on each call; the two optional pointers
// hand back A and D so that a caller can recognise the reported edges by pointer.
std::vector<TinTriangle> crossing_mesh(PointPtr* a_out = nullptr, PointPtr* d_out = nullptr)
{
    auto A = pt("A", 0, 0), B = pt("B", 10, 10), C = pt("C", -1, 5);
    auto D = pt("D", 0, 10), E = pt("E", 10, 0), F = pt("F", 11, 5);
    if (a_out)
        *a_out = A;
    if (d_out)
        *d_out = D;
    return {tri(A, B, C), tri(D, E, F)};
}

// Triangles (A, X, D) and (X, D, Y) on one line: every nearest-neighbour distance is 1 m
// and the longest edges A-D and X-Y are `length` long.
std::vector<TinTriangle> long_edge_line(double length)
{
    // For length 3.6 the edges measure A-X 1, X-D 2.6, A-D 3.6, D-Y 1 and X-Y 3.6 m. The 1 m
    // spacing holds while length is at least 2; below that X and D would be closer to each other.
    auto A = pt("A", 0, 0), X = pt("X", 1, 0), D = pt("D", length, 0), Y = pt("Y", length + 1, 0);
    return {tri(A, X, D), tri(X, D, Y)};
}

// The plain reference for the grid test: it tries every pair of edges and returns true when none
// cross. An edge shared by two triangles is listed twice. The work grows with the square of the
// edge count: 603 edges make 181,503 pairs.
bool pair_test(const std::vector<TinTriangle>& tris)
{
    std::vector<std::pair<const Point*, const Point*>> e;
    for (const auto& t : tris) {
        e.emplace_back(t[0].get(), t[1].get());
        e.emplace_back(t[1].get(), t[2].get());
        e.emplace_back(t[0].get(), t[2].get());
    }
    for (std::size_t i = 0; i < e.size(); ++i)
        for (std::size_t j = i + 1; j < e.size(); ++j)
            if (edges_cross_improperly(*e[i].first, *e[i].second, *e[j].first, *e[j].second))
                return false;
    return true;
}

} // namespace

TEST(EdgeCrossing, Table)
{
    // In the 1e-7 row the second edge does cut the first, at about (9.9999998, 0), but its end
    // lies so close to v that the two ends count as a joint. With that end moved to (9, 1) the cut
    // is near (8.33, 0) and counts as a crossing.
    struct Case {
        const char* what;
        double u[2], v[2], x[2], y[2];
        bool cross;
    } cases[] = {
        {"X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"T: end on the other edge", {0, 0}, {10, 0}, {5, 0}, {5, 5}, false},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
        {"apart", {0, 0}, {1, 0}, {5, 5}, {6, 6}, false},
        {"common end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, false},
        {"ends 1e-7 apart count as one", {0, 0}, {10, 0}, {10 - 1e-7, 1e-7}, {5, -5}, false},
        {"the same without the near end", {0, 0}, {10, 0}, {9, 1}, {5, -5}, true},
        {"zero-length edge", {3, 3}, {3, 3}, {0, 10}, {10, 0}, false},
    };
    for (const Case& c : cases) {
        // The second number of each table pair is passed first, because Point takes its
        // coordinates in the opposite order.
        Point u(QString(), c.u[1], c.u[0], 0), v(QString(), c.v[1], c.v[0], 0);
        Point x(QString(), c.x[1], c.x[0], 0), y(QString(), c.y[1], c.y[0], 0);
        EXPECT_EQ(edges_cross_improperly(u, v, x, y), c.cross) << c.what;
    }
    // The edge x-y lies far from u, so the expected true can come only from the NAN in v. Ordered
    // comparisons with NaN are false, so a check that merely compared ranges could let such an
    // edge pass.
    Point u(QString(), 0, 0, 0), v(QString(), NAN, 10, 0), x(QString(), 50, 50, 0), y(QString(), 60, 60, 0);
    EXPECT_TRUE(edges_cross_improperly(u, v, x, y)) << "an unreadable coordinate counts as a crossing";
}

TEST(CrossingCheck, MeshCases)
{
    EXPECT_TRUE(validate_tin_no_edge_crossings({}).ok);
    EXPECT_TRUE(validate_tin_no_edge_crossings(crossing_mesh()).ok == false);
    PointPtr A, D;
    const CrossingCheck r = validate_tin_no_edge_crossings(crossing_mesh(&A, &D));
    ASSERT_TRUE(r.detail.has_value());
    // More than one pair crosses here: B-C also cuts D-E, at (3.125, 6.875). These two lines
    // therefore fix which pair is reported, not just that there is one.
    EXPECT_EQ(r.detail->first.first, A);  // A-B
    EXPECT_EQ(r.detail->second.first, D); // D-E
    // Sharing an edge, touching at a vertex, a vertex on another's edge: all pass.
    auto a = pt("a", 0, 0), b = pt("b", 10, 0), c = pt("c", 0, 10), d = pt("d", 10, 10);
    EXPECT_TRUE(validate_tin_no_edge_crossings({tri(a, b, c), tri(b, d, c)}).ok);
    auto e = pt("e", 20, 0), f = pt("f", 20, 10);
    EXPECT_TRUE(validate_tin_no_edge_crossings({tri(a, b, c), tri(b, e, f)}).ok);
    auto m = pt("m", 5, 0), r1 = pt("r1", 3, -5), r2 = pt("r2", 7, -5);
    EXPECT_TRUE(validate_tin_no_edge_crossings({tri(a, b, c), tri(m, r1, r2)}).ok);
    // One unreadable vertex makes the mesh fail.
    auto bad = pt("bad", NAN, 3);
    EXPECT_FALSE(validate_tin_no_edge_crossings({tri(a, b, c), tri(e, f, bad)}).ok);
}

TEST(CrossingCheck, GridAgreesWithPairTest)
{
    // 201 scattered triangles (603 edges) go through the grid; the answer must be the
    // pair test's, for meshes with and without crossings.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        // The first 20 rounds spread the triangles thinly over 2000 m; the later ones pack them
        // into 300 m, where overlaps are far more likely.
        std::uniform_real_distribution<double> pos(0, round < 20 ? 2000 : 300), d(1, 12);
        std::vector<TinTriangle> tris;
        for (int i = 0; i < 201; ++i) {
            const double e = 400000 + pos(rng), n = 6100000 + pos(rng);
            tris.push_back(tri(pt("a", e, n), pt("b", e + d(rng), n), pt("c", e, n + d(rng))));
        }
        // Rounds 0, 3, 6 and so on up to 39 add two edges about 2236 m long that are 0.5 m apart
        // at the far end, so a crossing may lie far from both ends of an edge.
        if (round % 3 == 0) {
            // One long sliver across many cells.
            tris.push_back(tri(pt("l1", 400000, 6100000), pt("l2", 402000, 6101000), pt("l3", 402000, 6101000.5)));
        }
        // 200 triangles would give exactly 600 edges and stop here; the guard keeps the mesh large
        // enough for the grid path.
        ASSERT_GT(tris.size() * 3, 600u);
        EXPECT_EQ(validate_tin_no_edge_crossings(tris).ok, pair_test(tris)) << round;
    }
    // A valid regular mesh of 2 x 15 x 15 triangles passes.
    EXPECT_TRUE(validate_tin_no_edge_crossings(grid_mesh(16, 2.0, nullptr, 500000, 6000000)).ok);
}

TEST(LongEdgeCheck, FactorThreePointFive)
{
    EXPECT_TRUE(validate_tin_no_long_edges({}).ok);
    // With points 1 m from their nearest neighbour the limit is 3.5 m, so 3.4 passes and 3.6 below
    // fails.
    EXPECT_TRUE(validate_tin_no_long_edges(long_edge_line(3.4)).ok);
    const LongEdgeCheck r = validate_tin_no_long_edges(long_edge_line(3.6));
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.detail.has_value());
    // A-D and X-Y have the same nominal length; the one from the first triangle is reported.
    EXPECT_EQ(r.detail->first->name, QStringLiteral("A"));
    EXPECT_EQ(r.detail->second->name, QStringLiteral("D"));
    // Two unit triangles 100 m apart joined by a long thin one.
    auto A = pt("A", 0, 0), B = pt("B", 1, 0), C = pt("C", 0.5, 1);
    auto D = pt("D", 100, 0), E = pt("E", 101, 0), F = pt("F", 100.5, 1);
    // C-D is about 99.5 m long although its ends have neighbours about 1 m away, and no edges
    // cross. This one mesh therefore separates the policies: REJECT_FULL refuses it, while
    // REJECT_CROSSINGS and the partial-build check accept it.
    const std::vector<TinTriangle> mesh{tri(A, B, C), tri(D, E, F), tri(C, D, F)};
    EXPECT_FALSE(validate_tin_no_long_edges(mesh).ok);
    EXPECT_TRUE(validate_tin_no_edge_crossings(mesh).ok);
    EXPECT_FALSE(mesh_passes_policy(mesh, TinPolicy::REJECT_FULL));
    EXPECT_TRUE(mesh_passes_policy(mesh, TinPolicy::REJECT_CROSSINGS));
    EXPECT_TRUE(check_mesh_for_partial_build(mesh));
    EXPECT_FALSE(check_mesh_for_partial_build(crossing_mesh()));
    // A regular mesh at survey coordinates passes.
    EXPECT_TRUE(validate_tin_no_long_edges(grid_mesh(20, 5.0, nullptr, 500000, 6000000)).ok);
}

TEST(Policies, Table)
{
    EXPECT_EQ(policy_for_context(QStringLiteral("merge_overlap")), TinPolicy::APPLY_ALWAYS);
    EXPECT_EQ(policy_for_context(QStringLiteral("load_project")), TinPolicy::APPLY_ALWAYS);
    EXPECT_EQ(policy_for_context(QStringLiteral("BuildTINCommand")), TinPolicy::REJECT_CROSSINGS);
    EXPECT_EQ(policy_for_context(QStringLiteral("EdgeFlipCommand.undo")), TinPolicy::REJECT_CROSSINGS);
    EXPECT_EQ(policy_for_context(QStringLiteral("LocalTINInsertCommand")), TinPolicy::REJECT_FULL);
    EXPECT_EQ(policy_for_context(QStringLiteral("DeleteSelectedContoursCommand")), TinPolicy::REJECT_FULL);
    // An unknown context yields no policy instead of a default, so callers must handle the empty
    // result.
    EXPECT_FALSE(policy_for_context(QStringLiteral("nothing")).has_value());
    EXPECT_EQ(tin_policy_value(TinPolicy::REJECT_FULL), QStringLiteral("reject_full"));
}

TEST(Commit, RejectionLeavesTheListAndWarnsAsAsked)
{
    PlainSurfaceHost host;
    const auto good = grid_mesh(3, 10);
    host.tin_triangles_.assign(good);
    // The generation tells a replaced list from an untouched one even when the sizes agree, so an
    // equal number after a refusal shows that nothing was assigned.
    const auto generation = host.tin_triangles_.generation();

    EXPECT_FALSE(assign_validated_tin(host, crossing_mesh(), QStringLiteral("BuildTINCommand"), true));
    EXPECT_EQ(host.tin_triangles_.generation(), generation);
    ASSERT_EQ(host.status_messages.size(), 1u);
    EXPECT_EQ(host.status_messages[0].ms, 8000);
    EXPECT_EQ(host.status_messages[0].text,
              QStringLiteral("Операция с TIN отклонена: обнаружены пересекающиеся рёбра треугольников.\nПоверхность не изменена."));
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].first, QStringLiteral("TIN не построен"));

    // Another context: status bar only; no warning at all when asked not to warn.
    EXPECT_FALSE(assign_validated_tin(host, crossing_mesh(), QStringLiteral("EdgeFlipCommand.execute"), true));
    EXPECT_EQ(host.status_messages.size(), 2u);
    EXPECT_EQ(host.warnings.size(), 1u);
    EXPECT_FALSE(assign_validated_tin(host, crossing_mesh(), QStringLiteral("BuildTINCommand"), false));
    EXPECT_EQ(host.status_messages.size(), 2u);
    EXPECT_EQ(host.warnings.size(), 1u);

    // Long edges only when asked.
    EXPECT_TRUE(assign_validated_tin(host, long_edge_line(3.6), QString(), true, false));
    EXPECT_FALSE(assign_validated_tin(host, long_edge_line(10), QString(), true, true));
    EXPECT_EQ(host.status_messages.back().text,
              QStringLiteral("Операция с TIN отклонена: обнаружены слишком длинные рёбра треугольников.\nПоверхность не изменена."));

    // Accepted: a new list with the same triangles.
    EXPECT_TRUE(assign_validated_tin(host, good));
    EXPECT_NE(host.tin_triangles_.generation(), generation);
    EXPECT_EQ(host.tin_triangles_.size(), good.size());
}

TEST(Commit, MergeOverlapAlwaysInstalls)
{
    PlainSurfaceHost host;
    // The crossing is still found, but it goes only to the debug record; the mesh is installed and
    // the status bar stays quiet.
    EXPECT_TRUE(commit_merge_overlap_mesh(host, crossing_mesh()));
    EXPECT_EQ(host.tin_triangles_.size(), 2u);
    ASSERT_EQ(host.tin_debug.size(), 1u);
    EXPECT_EQ(host.tin_debug[0].first, QStringLiteral("MERGE_OVERLAP_CROSS_WARN"));
    EXPECT_TRUE(host.status_messages.empty());

    PlainSurfaceHost other;
    EXPECT_FALSE(commit_tin_mesh(other, long_edge_line(10), TinPolicy::REJECT_FULL, QString(), false));
    EXPECT_TRUE(commit_tin_mesh(other, long_edge_line(10), TinPolicy::REJECT_CROSSINGS));
}

TEST(SimulatePatch, DropsPositionsAndAppends)
{
    const auto mesh = grid_mesh(3, 10); // 8 triangles
    const auto extra = crossing_mesh();
    // Position 1 is given twice but drops one triangle, and -1 and 99 match nothing. So 1 and 7
    // go, 6 of the 8 remain in their old order (mesh[2] moves to out[1]), and the two extra
    // triangles follow from out[6].
    const auto out = simulate_tin_patch(mesh, {1, 1, -1, 99, 7}, extra);
    ASSERT_EQ(out.size(), 6u + 2u);
    EXPECT_EQ(out[0].p, mesh[0].p);
    EXPECT_EQ(out[1].p, mesh[2].p);
    EXPECT_EQ(out[5].p, mesh[6].p);
    EXPECT_EQ(out[6].p, extra[0].p);
    EXPECT_EQ(mesh.size(), 8u);
}
