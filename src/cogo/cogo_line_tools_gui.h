#pragma once
// The two COGO line tools: equal division of a picked linear object and the foot of the
// perpendicular from a survey point onto the straight edge under the cursor.
#include "cogo/cogo_edge_search.h"
#include "cogo/cogo_services_gui.h"
#include "geometry/boundary_spec.h"

#include <QPoint>
#include <QPointF>

#include <memory>
#include <optional>

class ModeCanvas;

namespace cogo {

struct CanvasEdgeHit {
    EdgeHit edge;
    const SceneObject* obj = nullptr; // in the canvas's cached list
};
// The nearest straight edge of the view's linear objects within 18 px, through the
// edge grid built with the canvas's selectable list.
std::optional<CanvasEdgeHit> find_nearest_linear_segment_screen(ModeCanvas& w, const QPointF& screen_pos);
std::shared_ptr<CogoPerpToLinePreview> perpendicular_foot_from_point(ModeCanvas& w, double base_east,
                                                                     double base_north, const QPointF& screen_pos);
// The linear object the divide tool takes at a press: the trim pick's object when the
// COGO test accepts it.
std::optional<SceneObject> find_divide_object(ModeCanvas& w, const QPointF& screen_pos);
std::optional<BoundarySpec> scene_object_boundary_spec(ModeCanvas& w, const SceneObject& obj);

} // namespace cogo
