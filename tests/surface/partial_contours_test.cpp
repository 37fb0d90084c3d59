// The contour replacement of a partial build over a TIN edge that lies on a level: the
// edge's line is drawn once whenever a triangle holds the edge after the merge, as in a
// fresh generation, whichever side of it changed.
#include "common/contour_compare.h"

#include "surface/contour_generation.h"
#include "surface/partial_contours.h"
#include "surface/surface_host.h"

#include "surface_test_util.h"

#include <gtest/gtest.h>

namespace {

using surface_test::tri;

PointPtr at(const char* name, double e, double n, double z)
{
    return make_point(QString::fromLatin1(name), 6172000 + n, 412000 + e, z);
}

} // namespace

TEST(PartialContours, AnEdgeOnALevelBesideTheChangedTrianglesIsDrawnOnce)
{
    // A and B lie exactly on the 102 m level; K above them stays. Seed 16037 of the undo
    // history: a deletion's partial rebuild put a triangle on the far side of A-B, a border
    // edge of the TIN until then, and the line along A-B was kept and traced again.
    const PointPtr a = at("A", 0, 0, 102.0), b = at("B", 8.579, -1.088, 102.0), c = at("C", 9.691, -8.789, 102.574);
    const PointPtr d = at("D", 0.7, 5.783, 102.369), d2 = at("D2", 1.2, 6.5, 101.6);
    const TinTriangle k = tri(a, b, c);
    struct Case {
        const char* name;
        std::vector<TinTriangle> before, removed, added;
    } cases[] = {
        {"a triangle added beyond a border edge", {k}, {}, {tri(a, d, b)}},
        {"the triangle beyond it replaced", {k, tri(a, d, b)}, {tri(a, d, b)}, {tri(a, d2, b)}},
        {"the triangle beyond it taken out", {k, tri(a, d, b)}, {tri(a, d, b)}, {}},
        {"the triangle beyond it replaced by two", {k, tri(a, d, b)}, {tri(a, d, b)}, {tri(a, d2, d), tri(a, d, b)}},
    };
    for (const Case& cs : cases) {
        PlainSurfaceHost host;
        host.points_ = std::vector<PointPtr>{a, b, c, d, d2};
        host.contour_height_ = QStringLiteral("0.5");
        host.thick_contour_step_ = QStringLiteral("2.5");
        const std::vector<ElevationContour> base = generate_elevation_contours(cs.before, 0.5);
        PartialMerge m;
        m.removed = cs.removed;
        m.added = cs.added;
        m.merged = {k};
        m.merged.insert(m.merged.end(), cs.added.begin(), cs.added.end());
        const std::vector<ElevationContour> out = replace_contours_over_triangles(host, base, m);
        EXPECT_TRUE(test_support::contours_equal_fresh_generation(m.merged, out, 0.5)) << cs.name;
    }
}
