#pragma once
// The triangle sets of a partial TIN build and the contour replacement over them: the
// contours are cut at their own vertices where they leave the replaced triangles, so
// pieces outside keep every vertex and new pieces end where the old ones were cut.
#include "model/point.h"
#include "model/surface_records.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class SurfaceHost;

// Point location over a triangle list through a uniform grid of the triangles' boxes.
class TriangleGrid {
public:
    // `at`: plan positions (east, north) that replace those of the points it names.
    explicit TriangleGrid(const std::vector<TinTriangle>& triangles,
                          const std::unordered_map<const Point*, QPointF>* at = nullptr);
    // Inside or on the border of some triangle.
    bool covers(double east, double north) const;
    // Some triangle's interior overlaps the interior of t (touching does not count).
    bool overlaps_interior(const TinTriangle& t) const;
    // Some triangle's box meets the box of t.
    bool box_meets(const TinTriangle& t) const;
    bool empty() const { return tris_.empty(); }

private:
    template <typename F>
    void visit_box(double x0, double y0, double x1, double y1, F&& f) const;

    struct Tri {
        double e[3], n[3];
    };
    std::vector<Tri> tris_;
    std::vector<std::uint32_t> start_, items_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
};

// True when the interiors of the two triangles overlap (separating-axis test with a
// tolerance relative to their size, so triangles sharing an edge or a vertex do not).
bool triangles_overlap(const TinTriangle& a, const TinTriangle& b);

struct PartialMerge {
    std::vector<TinTriangle> merged;  // kept old triangles in TIN order, then the added ones
    std::vector<TinTriangle> removed; // old triangles taken out
    std::vector<TinTriangle> added;   // new triangles put in
    // The added triangles and the kept ones around them (a superset of their edge
    // neighbours); empty: found from `merged` when needed.
    std::vector<TinTriangle> context;
    // The grid of `added` when the merge made one (empty: made when needed).
    std::shared_ptr<const TriangleGrid> added_grid;
    // Ground of removed triangles left without a triangle (m2): the merge is refused.
    double bare_area = 0;
    bool bare_outside_only = false; // all of it outside the replaced area
    bool tiled = false;             // the new triangles cover the replaced area exactly
};

// Where survey points stood when the contours were traced, while a build runs after they
// moved: the pieces over the replaced triangles are cut where those triangles stood
// then, not where their corners stand now. Set for the length of one build (interface
// thread only).
class ScopedTracedPositions {
public:
    explicit ScopedTracedPositions(std::unordered_map<const Point*, QPointF> positions);
    ~ScopedTracedPositions();
    ScopedTracedPositions(const ScopedTracedPositions&) = delete;
    ScopedTracedPositions& operator=(const ScopedTracedPositions&) = delete;

private:
    std::unordered_map<const Point*, QPointF> saved_;
};

// The positions in force (empty outside such a build).
std::unordered_map<const Point*, QPointF>& traced_positions();

// The base contours with the pieces over `removed` and `added` replaced by the contours
// of the merged TIN there (traced over the added triangles and their neighbours, and
// over the kept triangles on an edge of a removed one lying on a level, so an edge on a
// level is judged as in a whole build); levels sorted by elevation, index flags by the
// header's step, ends snapped. *capped is set when levels beyond the cap were left out.
std::vector<ElevationContour> replace_contours_over_triangles(SurfaceHost& host, const std::vector<ElevationContour>& base,
                                                              const PartialMerge& merge, bool* capped = nullptr);

// The parts of the polyline whose segments' midpoints are covered (inside = true) or
// not covered (inside = false) by the grid, cut at the polyline's own vertices.
void pieces_by_midpoint(const Polyline2D& line, const TriangleGrid& grid, bool inside, std::vector<Polyline2D>& out);
