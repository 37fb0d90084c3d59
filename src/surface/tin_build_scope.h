#pragma once
// The build scope of a TIN build (the whole project or chosen boundaries), the plan
// regions that partial builds pass around, and the choice of the triangles of a scope:
// the constrained triangulation of a single boundary, or a filter over one Delaunay
// triangulation of all relief points.
#include "geometry/geos_raii.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/surface_boundaries.h"
#include "surface/tin_triangulation.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class SurfaceHost;

// Where a region came from: two numbers (kind empty), or a text kind and a number
// ("boundary", "redraw_triangles", "edge_flip").
struct RegionTag {
    QString kind;
    int a = 0;
    int b = 0;
    static RegionTag numbers(int i, int j) { return {QString(), i, j}; }
    static RegionTag named(const QString& k, int n) { return {k, 0, n}; }
    bool operator==(const RegionTag& o) const { return kind == o.kind && a == o.a && b == o.b; }
};

struct RegionEntry {
    geos::SharedGeom poly;
    geos::SharedGeom poly_buffer;
    RegionTag pair;
    geos::SharedPrepared prepared;
    geos::SharedPrepared prepared_buffer;
    std::array<double, 4> bbox{{0, 0, 0, 0}};
    std::vector<QPointF> path; // outer ring, closed
    std::set<int> boundary_points;
};

struct TinBuildScope {
    bool is_partial = false;
    std::vector<int> indices; // ascending
};

// The relief points: every point that is not situational, in list order.
std::vector<PointPtr> relief_points_of(const std::vector<PointPtr>& points);

// The relief index of each vertex of the boundary (-1 where it matches no relief point):
// the same object, else the last relief point of its name, else its position.
std::vector<int> boundary_relief_indices(const SurfaceBoundary& boundary, const std::vector<PointPtr>& relief);

// Ascending, distinct, within 0 ... n-1.
std::vector<int> normalized_indices(const std::vector<int>& indices, int n);

// Polygon of a boundary: at least 3 usable vertices, repaired when invalid, non-empty
// and at least 1e-4 m^2; else empty.
geos::Geom boundary_polygon(const SurfaceBoundary& contour);

std::optional<RegionEntry> _region_entry_from_polygon(const GEOSGeometry* polygon, const RegionTag& tag);
std::vector<RegionEntry> region_entries_for_contour_indices(SurfaceHost& host, const std::vector<int>& indices);
std::vector<RegionEntry> union_region_entries_for_contour_indices(SurfaceHost& host, const std::vector<int>& indices);
std::vector<RegionEntry> collect_overlap_regions(SurfaceHost& host, const std::vector<int>& a,
                                                 const std::vector<int>& b);
std::vector<RegionEntry> collect_seam_overlap_with_unselected(SurfaceHost& host, const std::vector<int>& selected);
std::vector<RegionEntry> collect_boundary_stitch_regions(SurfaceHost& host, const std::vector<int>& selected);
std::vector<RegionEntry> _dedupe_overlap_region_entries(const std::vector<RegionEntry>& entries);
// max(0.08, min(0.4, diagonal x 2.5e-5)) x factor metres; 0.12 x factor without a box.
double _clip_buffer_m(const GEOSGeometry* polygon, double factor = 1.0);

// Domain parts of the chosen boundaries; nullopt when a union of several failed.
std::optional<std::vector<geos::Geom>> _scope_domain_parts(SurfaceHost& host, const std::vector<int>& indices);

// Sorted index triples (each ascending) into `coords` of the scope's triangles; nullopt
// when several boundaries need a union that could not be formed. With use_constrained
// a domain of one boundary without stitch regions is triangulated with its outline and
// the admitted locked edges as constraints.
std::optional<std::vector<IndexTriangle>> build_tin_triangle_indices_for_scope(
    SurfaceHost& host, const std::vector<int>& indices, const std::vector<IndexTriangle>& delaunay,
    const std::vector<PlanXY>& coords, bool use_constrained = true, const LockedEdgeSet* locked_edges = nullptr,
    const QHash<QString, int>* name_map = nullptr);
// The same with the global triangulation made only when a part needs its filter (a
// single boundary triangulated with its constraints never does).
using DelaunaySource = std::function<const std::vector<IndexTriangle>&()>;
std::optional<std::vector<IndexTriangle>> build_tin_triangle_indices_for_scope(
    SurfaceHost& host, const std::vector<int>& indices, const DelaunaySource& delaunay,
    const std::vector<PlanXY>& coords, bool use_constrained = true, const LockedEdgeSet* locked_edges = nullptr,
    const QHash<QString, int>* name_map = nullptr);

// Boundaries containing at least one of the points (ascending).
std::vector<int> contour_indices_for_points(const std::vector<SurfaceBoundary>& boundaries,
                                            const std::vector<PointPtr>& points);
std::vector<int> contour_indices_for_relief_points(SurfaceHost& host, const std::vector<PointPtr>& points);
// The scope of an automatic build (always partial), or none.
std::optional<TinBuildScope> resolve_tin_build_scope_auto(SurfaceHost& host,
                                                          const std::optional<std::vector<int>>& indices,
                                                          const std::vector<PointPtr>* points);
