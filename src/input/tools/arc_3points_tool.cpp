/*
 * Turns three picks into an arc element: the geometry is computed in pick order, a triple without
 * one refuses the last pick, and otherwise the element stores the picks together with the derived
 * centre, radius and angles.
 */
#include "input/tools/arc_3points_tool.h"

#include "canvas/element_geometry.h"
#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

namespace df = drawing_figures;
namespace ek = element_keys;

void Arc3PointsTool::complete()
{
    // Indexed up to p[2] without a size check, so three picks must be held.
    const std::vector<QPointF> p = picks_xy();
    const auto g = element_geometry::compute_arc_geometry(p[0], p[1], p[2]);
    if (!g) {
        refuse_last_pick(draw_text::arc_impossible);
        return;
    }
    DataList points;
    for (const QPointF& q : p)
        points.push_back(df::xy_value(q));
    DataMap data{{ek::points, DataValue(std::move(points))},
                 {ek::center, DataValue::pair(g->cx, g->cy)},
                 {ek::radius, g->radius},
                 {ek::start_angle, g->start_deg},
                 {ek::end_angle, g->end_deg}};
    make_element(new_element(ek::type_arc, std::move(data)), "Создать дугу по 3 точкам", "_CreateDrawingArc",
                 draw_text::arc_made);
}
