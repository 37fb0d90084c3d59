#pragma once
// The overlays of the interaction in progress that the canvas draws itself: rectangle
// delete, point-delete picks, the structural line being picked, the edge-flip preview, the
// delete highlight of drawing elements, the trim/extend boundary and the split preview.
// Screen pixels; world positions through the frame's mapping.
#include "model/draw_element.h"
#include "model/point.h"
#include "model/scene_state.h"

#include <QPoint>
#include <QPointF>

#include <optional>
#include <vector>

class QPainter;

struct RectDeleteOverlay {
    std::optional<QPoint> start, end;                 // widget pixels
    std::optional<QPointF> world_start, world_end;    // (east, north)
    const std::vector<PointPtr>* points = nullptr;    // inside the finished rectangle
};
void draw_rect_delete_overlay(QPainter& painter, const SceneState& state, bool dark, const RectDeleteOverlay& in);
void draw_point_delete_picks(QPainter& painter, const SceneState& state, const std::vector<PointPtr>& points);
void draw_struct_line_overlay(QPainter& painter, const SceneState& state, bool dark, const std::vector<PointPtr>& points);

// Ends (east, north) of the current edge and of the new diagonal of an edge flip.
struct EdgeFlipEnds {
    std::optional<QPointF> p1, p2, opp1, opp2;
};
void draw_edge_flip_preview(QPainter& painter, const SceneState& state, const EdgeFlipEnds& ends);

// Red trace of the elements picked for deletion; k = survey-scale denominator / 1000.
void draw_delete_highlight(QPainter& painter, const SceneState& state, double k,
                           const std::vector<DrawElementPtr>& elements);
// One element of the trace; false when it gets none.
bool draw_delete_highlight_element(QPainter& painter, const SceneState& state, double k, const DrawElement& e);

// A boundary chain in world (east, north): a line for two points, a closed outline when
// closed, else an open polyline.
void draw_trim_boundary_chain(QPainter& painter, const SceneState& state, const std::vector<QPointF>& chain,
                              bool closed);
// Rings at the split points and the dashed red piece to be removed.
void draw_split_overlay(QPainter& painter, const SceneState& state, const std::optional<QPointF>& first,
                        const std::optional<QPointF>& second, const std::vector<QPointF>& removed_piece);
