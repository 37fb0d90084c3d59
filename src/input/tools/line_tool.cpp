/*
 * Turns the two picks of the line tool into one line element in the current line format and hands
 * it to the shared create-and-finish path.
 */
#include "input/tools/line_tool.h"

#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

namespace df = drawing_figures;
namespace ek = element_keys;

void LineTool::complete()
{
    const std::vector<QPointF> p = picks_xy();
    make_element(new_element(ek::type_line, DataMap{{ek::p1, df::xy_value(p[0])}, {ek::p2, df::xy_value(p[1])}}),
                 "Создать отрезок", "_CreateDrawingLine", draw_text::line_made);
}
