/*
 * Gathers vertices by left press and turns them into one closed polyline element. A press on the
 * first vertex, or a call from outside, leads to finish(), which builds the ring, runs the command
 * and stops the tool.
 */
#include "input/tools/polygon_tool.h"

#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <QMouseEvent>

namespace df = drawing_figures;
namespace ek = element_keys;

void PolygonTool::start()
{
    picks.clear();
    status(draw_text::polygon_prompt);
}

bool PolygonTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    if (!pick)
        return true;
    // The first vertex becomes the closing target once three vertices exist; the closing press
    // itself adds none.
    if (picks.size() >= 3 && df::picks_coincide(*pick, df::pick_xy(picks.front()))) {
        finish();
        return true;
    }
    picks.emplace_back(*pick);
    view().repaint();
    status(fill_placeholders(tr(draw_text::polygon_vertices), {{"{n}", QString::number(picks.size())}}));
    return true;
}

void PolygonTool::finish()
{
    if (picks.size() < 3)
        return;
    DataList points;
    for (const QPointF& p : picks_xy())
        points.push_back(df::xy_value(p));
    // The ring repeats its first point at the end: vertices A, B, C are stored as A, B, C, A.
    points.push_back(points.front());
    make_element(new_element(ek::type_polyline, DataMap{{ek::points, DataValue(std::move(points))}, {ek::is_polygon, true}},
                             false),
                 "Создать полигон", "_CreateDrawingPolygon", draw_text::polygon_made);
}
