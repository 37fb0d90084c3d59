#pragma once
// Elevation contours of a TIN: levels, segments per triangle, splitting and snapping
// at on-level vertices, chaining into polylines, the index rule, end snapping and the
// fallback tracers used when the generator finds no line at all.
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"

#include <QString>

#include <optional>
#include <vector>

class SurfaceHost;

// Upper bound of the number of levels of one generation.
constexpr int MAX_CONTOUR_LEVELS = 10000;

// Tuning of the generator, for tests: the number of worker threads (0: chosen by the
// size of the TIN) and the number of on-level vertices of a level from which they are
// looked up through grids rather than by scanning. Interface thread only.
namespace contour_tuning {
extern unsigned threads;
extern std::size_t index_min_vertices;
} // namespace contour_tuning

// Levels from the lowest to the highest height by repeated addition of step, each
// rounded to 6 decimals; at most MAX_CONTOUR_LEVELS. *capped is set when levels
// beyond the cap were left out. Empty for step <= 0 or not finite.
std::vector<double> contour_levels(double zmin, double zmax, double step, bool* capped = nullptr);

// The contour levels of a triangle list, without index flags, in the order the
// generator met them. Empty for no triangles or step <= 0. Triangles with a missing
// vertex or a non-finite coordinate are skipped. *capped as for contour_levels.
std::vector<ElevationContour> generate_elevation_contours(const std::vector<TinTriangle>& triangles, double step,
                                                          bool* capped = nullptr);

// The polylines of the given levels over the triangles, traced by the generator's own
// steps (level crossings, splitting at on-level vertices, chaining): one list per entry
// of `levels`, in that order; a level repeated gets the same lines. eps: the distance
// within which a vertex height counts as on the level. The on-level vertex steps take
// fixed tolerances, so a part of a TIN traces as the whole does.
std::vector<std::vector<Polyline2D>> trace_contour_levels(const std::vector<TinTriangle>& triangles,
                                                          const std::vector<double>& levels, double eps = 1e-6);

// Index rule: thick when elevation modulo index_step lies within 1e-6 of 0 or of the
// step; nothing is thick for index_step <= 0.
bool is_index_contour(double elevation, double index_step);
void apply_index_rule(std::vector<ElevationContour>& contours, double index_step);

// The contour interval of a header text: the number, else `fallback`.
double contour_interval_from_text(const QString& text, double fallback = 0.5);
// The index step of a header text: the number, else max(5, 5 x interval).
double index_step_from_text(const QString& text, double interval);

// End snapping of one level's polylines: ends are clustered around the first end
// (the seed) within `tolerance`; every end becomes the mean of its cluster.
std::vector<Polyline2D> _snap_polyline_endpoints(const std::vector<Polyline2D>& polylines, double tolerance);
// The same where the polylines from `own_from` on are the generator's own pieces: two of
// their ends join only where they meet (kSameContourEnd); the tolerance serves the ends
// of pieces that come from elsewhere (kept, patched or merged lines). Ends of different
// lines of one level lie closer than the tolerance on large sites.
constexpr double kSameContourEnd = 1e-7;
std::vector<Polyline2D> _snap_polyline_endpoints(const std::vector<Polyline2D>& polylines, double tolerance,
                                                 std::size_t own_from);
// The ends of freshly generated contours joined where they meet, in place.
std::vector<ElevationContour>& join_generated_contour_ends(std::vector<ElevationContour>& contours);
// Snap tolerance from the point list: max(0.015, extent x 0.00012) m, 0.02 without points.
double _elevation_snap_tol(const std::vector<PointPtr>& points);
// The same over the vertices of the TIN the contours come from (the point list when it
// is empty): a stray point far outside the surface, such as one at (0, 0), would
// otherwise make the tolerance hundreds of metres and pull the ends of a level together.
double _elevation_snap_tol(const std::vector<TinTriangle>& tin, const std::vector<PointPtr>& points);
// Snaps the polyline ends of every level in place, with the host's tolerance.
std::vector<ElevationContour>& snap_elevation_contour_polylines(SurfaceHost& host, std::vector<ElevationContour>& contours);
std::vector<ElevationContour>& snap_elevation_contour_polylines(double tolerance, std::vector<ElevationContour>& contours);

// Fallback tracers. Both give one record per level of rule A in ascending order, an
// empty polyline list where nothing was traced.
// Marching triangles over the TIN's distinct vertex objects.
std::vector<ElevationContour> trace_contours_over_triangles(const std::vector<TinTriangle>& triangles, double step);
// Linear interpolation of the distinct vertex positions onto a grid of n x n nodes
// over their bounding box, then marching squares.
std::vector<ElevationContour> trace_contours_over_grid(const std::vector<TinTriangle>& triangles, double step,
                                                       int nodes = 200);
// Marching squares of one level over a grid of nx x ny heights spanning [x0, x1] x
// [y0, y1] (node (i, j) at index j * nx + i, as linear_grid_interpolation lays it out);
// cells with a NaN corner are skipped. Pieces are chained into polylines.
std::vector<Polyline2D> trace_grid_level(const std::vector<double>& grid, int nx, int ny, double x0, double x1,
                                         double y0, double y1, double level);

// True when some level holds at least one polyline.
bool contours_have_polylines(const std::vector<ElevationContour>& contours);

// Empties the canvas caches derived from the contours (no repaint).
void _invalidate_contour_display_caches(SurfaceHost& host);

// Regenerates every contour from the TIN with the header's interval and index step
// (no end joining, no fallbacks) and replaces elevation_contours; not a command.
// Nothing happens without a TIN or with a non-numeric interval. *capped as above.
// Returns true when the contours were replaced.
bool refresh_elevation_contours_from_tin(SurfaceHost& host, bool* capped = nullptr);

// The user notice shown when levels were left out by the cap.
QString contour_levels_capped_message(const SurfaceHost& host);
// Shows that message in a warning box titled "Горизонтали".
void show_levels_capped_warning(SurfaceHost& host);
