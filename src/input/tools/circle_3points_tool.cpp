/*
 * Turns three picks into a circle element storing only centre and radius; the picks themselves are
 * not kept in it.
 */
#include "input/tools/circle_3points_tool.h"

#include "canvas/element_geometry.h"
#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

namespace df = drawing_figures;
namespace ek = element_keys;

void Circle3PointsTool::complete()
{
    const std::vector<QPointF> p = picks_xy();
    const auto circle = element_geometry::circle_through(p[0], p[1], p[2]);
    // Picks on one line have no circle, so the last is refused and no element is made.
    if (!circle) {
        refuse_last_pick(draw_text::collinear);
        return;
    }
    make_element(new_element(ek::type_circle,
                             DataMap{{ek::center, df::xy_value(circle->first)}, {ek::radius, circle->second}}),
                 "Создать окружность по 3 точкам", "_CreateDrawingCircle3Points", draw_text::circle_made);
}
