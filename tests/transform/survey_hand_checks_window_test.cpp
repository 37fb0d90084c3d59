// Copy, Mirror and Scale at survey coordinates (N ≈ 6 172 000, E ≈ 7 400 000), each
// result compared with the hand computation (triangle areas by the shoelace formula, a
// point scaled about its base) and each undone exactly in one step.
#include "common/project_window.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "transform/transform_tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QPointF kSite(7400012.345, 6172023.456); // east, north of the square's corner A

// A 40 x 40 m square of relief points with a knoll M (106 m) in its middle: one
// boundary round it, four triangles meeting at M, contours every metre.
struct KnollSite : ProjectWindow {
    PointPtr a = at_site("A", 0, 0, 100.0), b = at_site("B", 40, 0, 101.0), c = at_site("C", 40, 40, 102.0),
             d = at_site("D", 0, 40, 103.0), m = at_site("M", 20, 20, 106.0);
    KnollSite()
    {
        mw.language = QStringLiteral("English");
        mw.project().points.assign({a, b, c, d, m});
        w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
        std::vector<TinTriangle> tin;
        for (const auto& [p, q] : std::vector<std::pair<PointPtr, PointPtr>>{{a, b}, {b, c}, {c, d}, {d, a}})
            tin.push_back(TinTriangle{{p, q, m}});
        mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
        mw.project().tin_triangles = std::move(tin);
    }
    static PointPtr at_site(const char* name, double de, double dn, double h)
    {
        return make_point(QString::fromLatin1(name), kSite.y() + dn, kSite.x() + de, h);
    }
    TransformTool& transforms() { return w->tools().get<TransformTool>(); }
};

double area(const TinTriangle& t)
{
    return std::abs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                    (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
           2.0;
}

// The triangle of the site's TIN that holds the plan point (by the signs of the three
// edge cross products).
std::optional<TinTriangle> holding(const std::vector<TinTriangle>& tin, QPointF p)
{
    for (const TinTriangle& t : tin) {
        int pos = 0, neg = 0;
        for (int k = 0; k < 3; ++k) {
            const Point& u = *t[k];
            const Point& v = *t[(k + 1) % 3];
            const double s = (v.east - u.east) * (p.y() - u.north) - (v.north - u.north) * (p.x() - u.east);
            (s > 0 ? pos : neg) += 1;
        }
        if (pos == 3 || neg == 3)
            return t;
    }
    return std::nullopt;
}

std::vector<std::array<PointPtr, 3>> corners(const ModelList<TinTriangle>& tin)
{
    std::vector<std::array<PointPtr, 3>> out;
    for (const TinTriangle& t : tin)
        out.push_back(t.p);
    return out;
}

std::vector<std::pair<double, std::vector<Polyline2D>>> lines_of(const ModelList<ElevationContour>& levels)
{
    std::vector<std::pair<double, std::vector<Polyline2D>>> out;
    for (const ElevationContour& c : levels)
        out.emplace_back(c.elevation, c.polylines);
    return out;
}

} // namespace

// A copied or mirrored relief point inside the TIN becomes a vertex of it at once: the
// triangle that held its place is split into three of the same total area, and one
// Undo takes the copy and its triangles back together. A copy beyond the TIN leaves it.
TEST(SurveyTransformHandChecks, CopiesOfReliefPointsJoinTheTinInTheSameStep)
{
    struct Case {
        const char* what;
        bool mirror;
        QPointF arg1, arg2; // Copy: the displacement; Mirror: the axis points (relative to A)
        QPointF want;       // where the new point stands, relative to A
        bool in_tin;
    };
    const Case cases[] = {
        {"copy inside", false, {6, -3}, {}, {26, 17}, true},
        {"mirror inside, about the line E = A + 15", true, {15, -10}, {15, 50}, {10, 20}, true},
        {"copy beyond the square", false, {40, 0}, {}, {60, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnollSite site;
        const std::vector<TinTriangle> tin_before = site.mw.project().tin_triangles.vec();
        const auto corners_before = corners(site.mw.project().tin_triangles);
        const auto contours_before = lines_of(site.mw.project().elevation_contours);
        const QPointF want = kSite + c.want;
        const std::optional<TinTriangle> host_triangle = holding(tin_before, want);
        const std::vector<SceneObjectKey> keys{scene_key("point", {QStringLiteral("M")})};
        ASSERT_TRUE(c.mirror ? site.transforms().mirror_keys(keys, kSite + c.arg1, kSite + c.arg2, false)
                             : site.transforms().copy_keys(keys, c.arg1));
        ASSERT_EQ(site.mw.project().undo_stack.size(), 1u) << "one entry for the copy and its TIN insert";
        ASSERT_EQ(site.mw.project().points.size(), 6u);
        const PointPtr copy = site.mw.project().points.vec().back();
        EXPECT_LT(std::hypot(copy->east - want.x(), copy->north - want.y()), 1e-6);
        EXPECT_EQ(copy->height, 106.0);

        const std::vector<TinTriangle> tin = site.mw.project().tin_triangles.vec();
        std::vector<TinTriangle> around;
        for (const TinTriangle& t : tin)
            if (t[0] == copy || t[1] == copy || t[2] == copy)
                around.push_back(t);
        if (c.in_tin) {
            ASSERT_TRUE(host_triangle);
            EXPECT_EQ(tin.size(), 6u);
            ASSERT_EQ(around.size(), 3u);
            double sum = 0.0;
            for (const TinTriangle& t : around)
                sum += area(t);
            EXPECT_NEAR(sum, area(*host_triangle), 1e-6) << "the triangle that held it, split in three";
            EXPECT_NEAR(site.mw.interpolate_height_from_surface(copy->north, copy->east), 106.0, 1e-6);
        } else {
            EXPECT_FALSE(host_triangle);
            EXPECT_TRUE(around.empty());
            EXPECT_EQ(tin.size(), 4u);
        }

        site.mw.undo_last_action();
        EXPECT_TRUE(site.mw.project().undo_stack.empty());
        EXPECT_EQ(site.mw.project().points.size(), 5u);
        EXPECT_EQ(corners(site.mw.project().tin_triangles), corners_before);
        EXPECT_EQ(lines_of(site.mw.project().elevation_contours), contours_before);
        site.mw.redo_last_action();
        EXPECT_EQ(site.mw.project().tin_triangles.size(), c.in_tin ? 6u : 4u);
        EXPECT_EQ(site.mw.project().points.vec().back(), copy) << "redo brings back the same point";
        site.mw.undo_last_action();
        EXPECT_EQ(corners(site.mw.project().tin_triangles), corners_before);
    }
}

// Scale's message gives k as it was typed, to six significant digits; every point goes
// to base + k (point − base).
TEST(SurveyTransformHandChecks, ScaleSaysKAsTyped)
{
    struct Case {
        double k;
        const char* said;
    };
    for (const Case& c : {Case{0.25, "0.25"}, Case{2.0, "2"}, Case{1.2345678, "1.23457"}, Case{0.001, "0.001"},
                          Case{1250.5, "1250.5"}, Case{1000000.0, "1000000"}}) {
        SCOPED_TRACE(c.said);
        KnollSite site;
        const QPointF base = kSite + QPointF(3.5, -2.25);
        const QPointF was(site.b->east, site.b->north);
        ASSERT_TRUE(site.transforms().scale_keys({scene_key("point", {QStringLiteral("B")})}, base, c.k));
        EXPECT_EQ(site.status(), QStringLiteral("Objects scaled: 1, k = %1").arg(QString::fromLatin1(c.said)));
        const QPointF want = base + c.k * (was - base);
        EXPECT_NEAR(site.b->east, want.x(), 1e-6 * std::max(1.0, c.k));
        EXPECT_NEAR(site.b->north, want.y(), 1e-6 * std::max(1.0, c.k));
        site.mw.undo_last_action();
        EXPECT_EQ(site.b->east, was.x());
        EXPECT_EQ(site.b->north, was.y());
    }
}
