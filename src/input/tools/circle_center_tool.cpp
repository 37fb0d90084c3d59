/*
 * Makes a circle from a picked centre and a radius asked for within the same press. press() stores
 * the centre, repaints, calls ask_radius, then either goes on to create() or drops the centre and
 * prompts again. The held centre doubles as a busy flag: until stop() or a refused radius clears
 * it, further presses are not taken.
 */
#include "input/tools/circle_center_tool.h"

#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <QMouseEvent>

namespace df = drawing_figures;
namespace ek = element_keys;

void CircleCenterTool::start()
{
    stop();
    status(draw_text::circle_center_prompt);
}

void CircleCenterTool::stop()
{
    drawing_circle_center_point.reset();
    drawing_circle_center_radius.reset();
}

bool CircleCenterTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || drawing_circle_center_point)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    // A failed pick still takes the press, but stores no centre.
    if (!pick)
        return true;
    drawing_circle_center_point = DrawingPick(*pick);
    view().repaint();
    const std::optional<double> r = ask_radius ? ask_radius() : std::nullopt;
    if (r && *r > 0) {
        drawing_circle_center_radius = *r;
        create();
        return true;
    }
    drawing_circle_center_point.reset();
    view().repaint();
    status(draw_text::circle_center_again);
    return true;
}

// Dereferences centre and radius unchecked; press() sets both first.
void CircleCenterTool::create()
{
    const QPointF c = df::pick_xy(*drawing_circle_center_point);
    make_element(new_element(ek::type_circle,
                             DataMap{{ek::center, df::xy_value(c)}, {ek::radius, *drawing_circle_center_radius}}),
                 "Создать окружность", "_CreateDrawingCircle", draw_text::circle_made);
}
