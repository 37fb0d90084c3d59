#pragma once
// Every trim of a polyline, polygon or single segment ends here: the target is refined
// so that its crossings with the boundary are vertices, snapped onto the boundary where
// it almost touches it, and then cut by the first strategy that gives a result:
//   closed boundary (circle, closed polyline): region trim with GEOS, then the interval
//     walk; a closed target cannot be trimmed against a closed boundary;
//   closed target, open boundary: the polygon split;
//   otherwise the stretch between the crossings nearest the click goes;
//   last, an edge-by-edge side test.
// Each strategy that fails (GEOS errors included) gives no result and the next one runs.
#include "geometry/boundary_spec.h"
#include "geometry/trim_primitives.h"
#include "geometry/trim_refine.h"

#include <optional>
#include <vector>

struct GEOSGeom_t;
typedef struct GEOSGeom_t GEOSGeometry;

namespace edit_trim {

// The pipeline: no result, an empty list (the whole target goes) or the kept pieces,
// the first taking the target's place. Pieces are open, except the rings of the polygon
// split, which repeat their first point. Vertices that are not finite are dropped.
// With `keep_own_vertices` the target's own vertices are never moved onto a closed
// boundary, neither snapped nor, as ends of kept pieces, put onto its outline: only the
// cut ends are (a contour polyline's vertices lie on its level).
TrimPieces _apply_trim_polyline_points(const Polyline& pts_raw, bool closed_hint, const Polyline& chain,
                                       QPointF click_w, const BoundarySpec* boundary_spec,
                                       bool keep_own_vertices = false);

// The strategies, each on the refined target (the polygon split on its open points).
// `own`, when given: the target's vertices, which as ends of kept pieces stay where they are.
TrimPieces _region_trim_closed_boundary(const Polyline& refined, bool closed, const Polyline& chain,
                                        QPointF click_w, const BoundarySpec* boundary_spec,
                                        const Polyline* own = nullptr);
TrimPieces _closed_boundary_interval_trim(const Polyline& refined, bool closed, QPointF click_w,
                                          const InsideTest& inside_fn);
TrimPieces _trim_closed_target_polygon_to_open_boundary(const Polyline& open_pts, const Polyline& chain,
                                                        QPointF click_w);
TrimPieces _trim_clicked_polyline_chunk(const Polyline& refined, bool closed, const Polyline& chain,
                                        QPointF click_w, const BoundarySpec* boundary_spec);
TrimPieces _trim_by_edge_sides(const Polyline& refined, bool closed, const Polyline& chain, QPointF click_w,
                               const BoundarySpec* boundary_spec);

// The vertex indices where the refined target meets an open boundary, one per crossing
// (the middle of a run that follows the boundary), ascending.
std::vector<std::size_t> _boundary_crossing_indices(const Polyline& refined, const Polyline& chain,
                                                    const BoundarySpec* boundary_spec);
// Vertices from start forward to end, both included, wrapping past the last one.
Polyline _walk_closed_vertices(const Polyline& refined, std::size_t start, std::size_t end);

// GEOS results as polylines and as closed rings; no result for unexpected types.
TrimPieces _geometry_to_polyline_components(const GEOSGeometry* geom);
TrimPieces _polygon_geometry_to_components(const GEOSGeometry* geom);

} // namespace edit_trim
