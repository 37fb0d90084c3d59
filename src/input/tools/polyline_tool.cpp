/*
 * Builds an open or closed polyline from left presses, with undo of the newest vertex. The vertex
 * list and the closed flag have to agree: press() sets the flag when it appends a copy of the
 * first vertex, undo_pick() works it out again, and stop() resets both. finish() makes one element
 * from the list.
 */
#include "input/tools/polyline_tool.h"

#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <QMouseEvent>

namespace df = drawing_figures;
namespace ek = element_keys;

void PolylineTool::start()
{
    // A closed flag left from the last line would keep the new one from closing, so the start goes
    // through stop().
    stop();
    status(draw_text::polyline_prompt);
}

void PolylineTool::stop()
{
    picks.clear();
    drawing_polyline_closed = false;
}

QString PolylineTool::closed_marker() const
{
    return drawing_polyline_closed ? tr(draw_text::closed_marker) : QString();
}

bool PolylineTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    if (!pick)
        return true;
    if (picks.size() >= 2 && !drawing_polyline_closed && df::picks_coincide(*pick, df::pick_xy(picks.front()))) {
        // The first pick is copied instead of storing the new one, so both ends match exactly.
        picks.push_back(picks.front());
        drawing_polyline_closed = true;
        view().repaint();
        status(draw_text::polyline_closed);
        return true;
    }
    picks.emplace_back(*pick);
    view().repaint();
    status(fill_placeholders(tr(draw_text::polyline_vertices),
                             {{"{n}", QString::number(picks.size())}, {"{c}", closed_marker()}}));
    return true;
}

void PolylineTool::undo_pick()
{
    if (picks.empty())
        return;
    const QString label = df::pick_label(picks.back());
    picks.pop_back();
    view().repaint();
    // Take A, B, A, C with the flag set: dropping C keeps the line closed, dropping the second A
    // opens it.
    drawing_polyline_closed = drawing_polyline_closed && picks.size() >= 2 &&
                              df::picks_coincide(df::pick_xy(picks.back()), df::pick_xy(picks.front()));
    status(fill_placeholders(tr(draw_text::removed_selected),
                             {{"{label}", label}, {"{n}", QString::number(picks.size())}, {"{c}", closed_marker()}}));
}

void PolylineTool::finish()
{
    if (picks.size() < 2)
        return;
    DataList points;
    for (const QPointF& p : picks_xy())
        points.push_back(df::xy_value(p));
    // The closing vertex is already in the list, so A, B, A goes out as three points with nothing
    // appended.
    make_element(new_element(ek::type_polyline,
                             DataMap{{ek::points, DataValue(std::move(points))}, {ek::is_regular_polyline, true}}),
                 "Создать полилинию", "_CreateDrawingPolyline", draw_text::polyline_made, true);
}
