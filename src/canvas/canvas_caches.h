#pragma once
// The canvas's base-layer caches of its project's lists, kept in its paint pipeline
// (canvas/drawing_widget_paint.cpp). Without a window every list reads as empty; an
// empty point list also drops the survey-point bounds.
#include "canvas/paint_pipeline.h"

#include <vector>

class DrawingWidget;
class ModeCanvas;

const PointsPayload& canvas_points_cache(DrawingWidget& w);
// The version of that payload's content.
std::uint64_t canvas_points_content(DrawingWidget& w);
const TinEdgeList& canvas_tin_edges(DrawingWidget& w);
const StructuralPayload& canvas_structural_cache(DrawingWidget& w);
const std::vector<GridCross>& canvas_grid_cache(DrawingWidget& w);
// Empty while the contour switch is off or there are no contours.
const std::vector<ContourPathEntry>& canvas_contour_paths(DrawingWidget& w);
const std::vector<ContourPathEntry>& canvas_contour_paths(ModeCanvas& w);
// Interior TIN edges near (x, y) (east, north) within tol, from the edge index.
std::vector<EdgeCandidate> canvas_edge_grid_candidates(DrawingWidget& w, double x, double y, double tol);
