#pragma once
// Plane triangulations of plan positions (x = east, y = north) as index triples. The
// only unit that sees CGAL: everything else works with plain numbers and indices.
// Coordinates are shifted to a local origin before triangulation, so survey
// coordinates of six or seven digits keep their precision.
#include <array>
#include <optional>
#include <utility>
#include <vector>

struct PlanXY {
    double x = 0.0;
    double y = 0.0;
};

using IndexTriangle = std::array<int, 3>;

struct DelaunayResult {
    // Each triple in ascending index order.
    std::vector<IndexTriangle> triangles;
    // 2 for a proper triangulation; below 2 when the distinct positions are fewer than
    // three or all collinear (then there are no triangles).
    int dimension = -1;
};

// Delaunay triangulation (exact predicates). Exactly repeated positions keep the
// lowest index; positions with a non-finite coordinate are left out.
DelaunayResult delaunay_triangulate(const std::vector<PlanXY>& positions);

// Constrained Delaunay triangulation without Steiner points: the given segments are
// kept as edges; faces outside the outline (odd nesting across constraints) are
// removed, as are faces touching a vertex created where two constraints cross.
// Segments with an index out of range or of zero length are ignored.
std::vector<IndexTriangle> constrained_triangulate(const std::vector<PlanXY>& positions,
                                                   const std::vector<std::pair<int, int>>& segments);
// The same with inner constraints: segments kept as edges that do not bound the domain
// (break lines, edges that must stay). An inner segment that would cross an outline
// segment or an inner one taken before it is left out; `inner_kept` tells which were
// taken.
std::vector<IndexTriangle> constrained_triangulate(const std::vector<PlanXY>& positions,
                                                   const std::vector<std::pair<int, int>>& segments,
                                                   const std::vector<std::pair<int, int>>& inner,
                                                   std::vector<char>* inner_kept = nullptr);

// Where the segments a-b and c-d cross at a point inside both (exact predicates decide
// whether they do); none where they only touch, meet at an end or run along each other.
std::optional<PlanXY> proper_crossing(const PlanXY& a, const PlanXY& b, const PlanXY& c, const PlanXY& d);

// Whether d lies strictly inside the circle through a, b and c (exact predicate, in
// coordinates relative to a); false for collinear a, b, c.
bool strictly_in_circumcircle(const PlanXY& a, const PlanXY& b, const PlanXY& c, const PlanXY& d);

// Linear interpolation of scattered heights onto nx x ny nodes spanning
// [x0, x1] x [y0, y1] with both ends included, row by row from y0 (node (i, j) at
// index j * nx + i). Nodes outside the convex hull of the positions get NaN. The
// first of exactly repeated positions wins.
std::vector<double> linear_grid_interpolation(const std::vector<PlanXY>& positions, const std::vector<double>& heights,
                                              int nx, int ny, double x0, double x1, double y0, double y1);
