#pragma once
// A small RAII layer over the reentrant GEOS C API. One context per thread; geometries
// and prepared geometries are owned by unique handles that free themselves with that
// context. Every operation returns an empty handle (or nullopt / false) where GEOS
// fails, so callers can skip the one item a failure concerns.
#include <QPointF>

#include <array>
#include <memory>
#include <optional>
#include <vector>

struct GEOSContextHandle_HS;
struct GEOSGeom_t;
struct GEOSPrepGeom_t;
typedef struct GEOSContextHandle_HS* GEOSContextHandle_t;
typedef struct GEOSGeom_t GEOSGeometry;
typedef struct GEOSPrepGeom_t GEOSPreparedGeometry;

namespace geos {

// The context of the calling thread, created on first use.
GEOSContextHandle_t context();

struct GeomDeleter {
    void operator()(GEOSGeometry* g) const;
};
struct PreparedDeleter {
    void operator()(const GEOSPreparedGeometry* g) const;
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;
using Prepared = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;
// A shared geometry for records that are copied around (region entries).
using SharedGeom = std::shared_ptr<GEOSGeometry>;
using SharedPrepared = std::shared_ptr<const GEOSPreparedGeometry>;
SharedGeom share(Geom g);
SharedPrepared share(Prepared p);

// Polygon of a ring of (x, y) vertices, the first not repeated (it is closed here).
// Empty for fewer than 3 vertices or a non-finite coordinate.
Geom polygon(const std::vector<QPointF>& ring);
// Polygon of an outer ring and holes (each closed or not).
Geom polygon(const std::vector<QPointF>& outer, const std::vector<std::vector<QPointF>>& holes);
// Line string through the points (at least 2).
Geom line_string(const std::vector<QPointF>& points);
Geom point(double x, double y);
Geom clone(const GEOSGeometry* g);

bool is_empty(const GEOSGeometry* g);
bool is_valid(const GEOSGeometry* g);
double area(const GEOSGeometry* g);
// (min x, min y, max x, max y); nullopt when it cannot be read.
std::optional<std::array<double, 4>> bounds(const GEOSGeometry* g);

// A polygon made valid by growing it by zero; the input itself when valid.
Geom repaired(const GEOSGeometry* g);
Geom buffer(const GEOSGeometry* g, double width, int quadsegs = 8);
Geom unite(const GEOSGeometry* a, const GEOSGeometry* b);
Geom unary_union(const std::vector<const GEOSGeometry*>& parts);
Geom intersection(const GEOSGeometry* a, const GEOSGeometry* b);
Geom difference(const GEOSGeometry* a, const GEOSGeometry* b);
// The lines of g joined where exactly two of them meet end to end.
Geom line_merge(const GEOSGeometry* g);

// Predicates: nullopt when GEOS fails.
std::optional<bool> covers(const GEOSGeometry* a, const GEOSGeometry* b);
std::optional<bool> contains(const GEOSGeometry* a, const GEOSGeometry* b);
std::optional<bool> intersects(const GEOSGeometry* a, const GEOSGeometry* b);
Prepared prepare(const GEOSGeometry* g);
std::optional<bool> covers_xy(const GEOSPreparedGeometry* p, double x, double y);
std::optional<bool> contains_xy(const GEOSPreparedGeometry* p, double x, double y);
std::optional<bool> intersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g);
std::optional<bool> covers(const GEOSPreparedGeometry* p, const GEOSGeometry* g);
// g lies in the interior of p, touching its boundary nowhere.
std::optional<bool> contains_properly(const GEOSPreparedGeometry* p, const GEOSGeometry* g);

// The polygons of a geometry: a polygon itself, the non-empty members of a
// multi-polygon; nothing for anything else. Copies.
std::vector<Geom> explode_polygons(const GEOSGeometry* g);
// Rings of a polygon as vertex lists (closed: last equals first).
std::vector<QPointF> exterior_ring(const GEOSGeometry* polygon);
std::vector<std::vector<QPointF>> interior_rings(const GEOSGeometry* polygon);
// Lines of a geometry: a line string, the members of a multi-line, the lines of a
// collection (recursively); each with at least 2 points.
std::vector<std::vector<QPointF>> line_strings(const GEOSGeometry* g);

// Length of a line (0 when GEOS fails) and the distance between two geometries.
double length(const GEOSGeometry* g);
std::optional<double> distance(const GEOSGeometry* a, const GEOSGeometry* b);
// Buffer with flat ends and mitred joins.
Geom buffer_flat_mitre(const GEOSGeometry* g, double width, int quadsegs = 8, double mitre_limit = 5.0);
// The line with vertices dropped while it stays within the tolerance (Douglas-Peucker).
Geom simplify(const GEOSGeometry* g, double tolerance);
// The single-sided parallel curve of a line at a signed width (left for a positive one),
// with mitred joins.
Geom offset_curve_mitre(const GEOSGeometry* g, double width, int quadsegs = 8, double mitre_limit = 5.0);
// The outline of a polygon (its rings as lines).
Geom boundary(const GEOSGeometry* g);
// The point of g nearest to (x, y).
std::optional<QPointF> nearest_point(const GEOSGeometry* g, double x, double y);
// The polygons formed by noded linework (a collection of faces).
Geom polygonize(const GEOSGeometry* lines);
// A point that lies inside the geometry.
std::optional<QPointF> point_on_surface(const GEOSGeometry* g);

} // namespace geos
