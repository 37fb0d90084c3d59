#pragma once
// The straight edge of the plan nearest to the cursor, in screen pixels, among the
// linear selectable objects of the view: the plain scan of every edge, and a grid over
// the edges inside the viewport that answers the same question from a few cells.
// Equal distances keep the first edge in object and edge order; only edges strictly
// nearer than the pick radius count.
#include "selection/scene_object.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace cogo {

inline constexpr double kPickPx = 18.0;

// Lines, polylines, polygons, arcs and circles (also drawing arcs).
bool is_cogo_linear_scene_object(const SceneObject& obj);

struct EdgeHit {
    std::uint32_t object = 0;  // position in the object list
    std::uint32_t edge = 0;    // edge of that object (0 for a circle)
    QPointF p1, p2;            // the straight edge (for a circle its one-pixel tangent)
    double distance = 0.0;
};

// The distance of the cursor to edge `edge` of a linear object, and the edge; nothing
// for an edge the object does not have.
std::optional<EdgeHit> edge_of(const std::vector<SceneObject>& objects, std::uint32_t object, std::uint32_t edge,
                               const QPointF& cursor);

// The pixel distance of the cursor to the object's strokes (its nearest edge); nothing for
// an object without edges.
std::optional<double> linear_stroke_distance(const SceneObject& obj, const QPointF& cursor);

std::optional<EdgeHit> nearest_linear_edge_scan(const std::vector<SceneObject>& objects, const QPointF& cursor,
                                                double pick_px = kPickPx);

// Built once for an object list and a viewport; cursors outside the viewport get the
// plain scan.
class LinearEdgeGrid {
public:
    LinearEdgeGrid() = default;
    LinearEdgeGrid(const std::vector<SceneObject>& objects, const QRectF& viewport, double pick_px = kPickPx);
    std::optional<EdgeHit> nearest(const std::vector<SceneObject>& objects, const QPointF& cursor) const;
    std::size_t entries() const { return refs_.size(); }

private:
    struct Ref {
        std::uint32_t object, edge;
    };
    template <typename Visit>
    void for_each_edge_cells(const std::vector<SceneObject>& objects, Visit&& visit) const;
    bool cell_of(double x, double y, int& cx, int& cy) const;
    QRectF area_;
    double pick_ = kPickPx;
    double cell_ = kPickPx;
    int cols_ = 0, rows_ = 0;
    std::vector<std::uint8_t> kinds_;   // the shape of each object
    std::vector<std::uint32_t> start_;  // CSR offsets per cell
    std::vector<Ref> refs_;
};

} // namespace cogo
