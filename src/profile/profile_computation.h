#pragma once
// Ground profile along a plan line over the TIN: an index of the triangles, the line
// oriented from its start point PK0, the walk that samples the height at every crossing
// of a triangle edge, the choice of the ordinates and the deflection angle at a vertex.
// Plain functions without state; plan positions are (east, north) in metres.
#include "model/surface_records.h"
#include "surface/tin_surface.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct ProfileVertex {
    double e = 0.0;
    double n = 0.0;
    double h = 0.0;
};

// A vertex key: east and north rounded to 6 decimals, as whole micrometres.
struct VertexKey {
    std::int64_t e = 0;
    std::int64_t n = 0;
    bool operator==(const VertexKey& o) const { return e == o.e && n == o.n; }
    bool operator<(const VertexKey& o) const { return e != o.e ? e < o.e : n < o.n; }
};
VertexKey _vkey(double east, double north);

// The two vertex keys of an edge, ascending.
struct EdgeKey {
    VertexKey lo, hi;
    bool operator==(const EdgeKey& o) const { return lo == o.lo && hi == o.hi; }
    bool operator<(const EdgeKey& o) const { return lo == o.lo ? hi < o.hi : lo < o.lo; }
};
EdgeKey edge_key(VertexKey a, VertexKey b);

// One indexed triangle. Keys and box are derived from the vertices when asked for, so
// an index of 2 * 10^6 triangles stays at the size of its coordinates.
struct TriangleRec {
    ProfileVertex a, b, c;
    VertexKey ka() const { return _vkey(a.e, a.n); }
    VertexKey kb() const { return _vkey(b.e, b.n); }
    VertexKey kc() const { return _vkey(c.e, c.n); }
    const ProfileVertex& vertex(int i) const { return i == 0 ? a : (i == 1 ? b : c); }
    double min_e() const;
    double max_e() const;
    double min_n() const;
    double max_n() const;
};

template <typename T>
using IndexVector = std::vector<T, tin_detail::IndexAllocator<T>>;

struct TINIndex {
    IndexVector<TriangleRec> triangles;
    // Uniform grid: the triangles of cell (column, row) are
    // cell_items[cell_start[row * cols + column] .. cell_start[... + 1]), ascending.
    double grid_origin_e = 0.0, grid_origin_n = 0.0;
    double grid_cell = 1.0;
    int cols = 1, rows = 1;
    IndexVector<std::uint32_t> cell_start;
    IndexVector<std::uint32_t> cell_items;
    double min_e = 0.0, min_n = 0.0, max_e = 0.0, max_n = 0.0;

    std::optional<int> locate_triangle(EastNorth p) const;
    double z_at(int triangle, EastNorth p) const;
};

// Edge key to the ascending numbers of the triangles that have that edge. Built only
// when the walk has to search for the line's entry into the surface.
std::vector<std::pair<EdgeKey, int>> build_edge_map(const TINIndex& index);

struct BoundaryEdge {
    int triangle = 0;
    ProfileVertex p, q;
};
// Edges held by exactly one triangle, in triangle order and ab, bc, ca within it.
std::vector<BoundaryEdge> boundary_edges(const TINIndex& index);

struct ProfilePoint {
    double chainage_m = 0.0;
    double east = 0.0;
    double north = 0.0;
    double z_m = 0.0;
    bool is_turn_vertex = false;
};

struct PolylineProjection {
    int segment = 0;
    double t = 0.0;
    EastNorth point;
};

struct OrientedLine {
    std::vector<EastNorth> points;
    std::vector<bool> flags;
};

struct ProfileWalk {
    std::vector<ProfilePoint> points;
    bool reached_end = false;
};

struct Deflection {
    double angle_deg = 0.0;
    int side = 1; // +1 left (counter-clockwise, north up), -1 right
};

// Triangles whose points are missing or not finite are skipped; none when nothing is left.
std::optional<TINIndex> build_tin_index(const std::vector<TinTriangle>& tin_triangles);

std::optional<PolylineProjection> project_point_to_polyline(EastNorth p, const std::vector<EastNorth>& line);
bool compute_go_forward_by_remaining_length(const std::vector<EastNorth>& line, int segment, double t,
                                            EastNorth projected);
OrientedLine orient_polyline_from_projection(const std::vector<EastNorth>& line, const std::vector<bool>& flags,
                                             int segment, double t, EastNorth projected, bool go_forward);
std::vector<bool> compute_turn_vertex_flags(const std::vector<EastNorth>& points, const std::vector<bool>& flags);
ProfileWalk compute_profile_points(const TINIndex& index, const std::vector<EastNorth>& points,
                                   const std::vector<bool>& turn_flags);
std::vector<int> select_ordinate_indices(const std::vector<ProfilePoint>& points, double step_m);
std::optional<Deflection> compute_left_deflection_angle_deg(EastNorth prev, EastNorth cur, EastNorth nxt);

// Helpers of the walk, open for tests.
bool _point_in_tri_2d(EastNorth p, const TriangleRec& t);
double _barycentric_z(const TriangleRec& t, EastNorth p);
struct SegmentCrossing {
    double s = 0.0; // on the line segment
    double t = 0.0; // on the edge
};
std::optional<SegmentCrossing> _seg_intersection_params(EastNorth p0, EastNorth p1, EastNorth q0, EastNorth q1);
