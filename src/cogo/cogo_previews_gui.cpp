// What the COGO tools show while they run: rings on the picks, base lines, dashed
// construction lines and the marker of the point to come; the divide tool's picked
// object and the perpendicular tool's edge and foot. Screen pixels; the same colours in
// both themes.
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "cogo/cogo_geometry.h"
#include "cogo/cogo_point_modes_gui.h"
#include "cogo/cogo_services_gui.h"
#include "cogo/cogo_tools.h"
#include "input/canvas_input_state.h"
#include "input/tool_registry.h"
#include "project/project.h"

#include <QPainter>

#include <cmath>

namespace {

const QColor kGreen(0, 255, 0);
const QColor kOrange(255, 165, 0);
const QColor kBlue(0, 100, 255);

// One paint pass over the construction. The scene state is taken once, so every shape in the pass
// goes through the same world-to-screen mapping. The canvas and painter are held by reference, so
// a Preview must not outlive the paint call.
struct Preview {
    ModeCanvas& w;
    QPainter& p;
    SceneState state;

    // Takes x as east and y as north in metres. The shapes below pass world points through here
    // and give their sizes in pixels, so rings and markers keep their size at every zoom.
    QPointF screen(const QPointF& en) const { return state.to_screen_coords(en.x(), en.y()); }

    void rings(const std::vector<QPointF>& picks)
    {
        p.setPen(QPen(kGreen, 3, Qt::SolidLine));
        p.setBrush(QColor(0, 255, 0, 100));
        for (const QPointF& en : picks)
            p.drawEllipse(screen(en), 6.0, 6.0);
    }
    void base_line(const QPointF& a, const QPointF& b)
    {
        p.setPen(QPen(kGreen, 2, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawLine(screen(a), screen(b));
    }
    void construction(const QPointF& a, const QPointF& b)
    {
        // The length is measured on the screen, not in metres, so the test follows the zoom. Ends
        // at (100, 100) and (100.3, 100.3) are about 0.42 px apart and draw nothing; this happens
        // when a result falls on its own pick.
        const QPointF sa = screen(a), sb = screen(b);
        if (std::hypot(sb.x() - sa.x(), sb.y() - sa.y()) < 0.5)
            return;
        p.setPen(QPen(kOrange, 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawLine(sa, sb);
    }
    void marker(const QPointF& en)
    {
        p.setPen(QPen(kOrange, 2, Qt::SolidLine));
        p.setBrush(QColor(255, 165, 0, 100));
        p.drawEllipse(screen(en), 5.0, 5.0);
    }
};

// Shows the figure as it would close if the point under the cursor were taken as the third pick.
// It needs exactly two picks: with one there is no side to build on, and a third is no longer a
// hover.
void fourth_preview(Preview& v, const std::vector<QPointF>& picks)
{
    if (picks.size() != 2)
        return;
    const auto hit = v.w.find_nearest_point(QPointF(v.w._input().mouse_position));
    if (!hit || !hit->point)
        return;
    // Hovering over a point that is already picked would give a collapsed figure, so it shows
    // nothing. The comparison is by identity; a pick made from bare coordinates yields null here
    // and cannot match, because hit->point was checked above.
    for (const DrawingPick& pk : v.w.tools().get<Cogo4thTool>().selected_cogo_points)
        if (cogo::pick_point(pk) == hit->point)
            return;
    // The corners run picks[0], picks[1], c, d, and the four dashed lines follow that order, with
    // the last one closing the figure. Changing the order of the arguments to fourth_point would
    // need the same change in the lines.
    const QPointF c(hit->point->east, hit->point->north);
    const QPointF d = cogo::fourth_point(picks[0], picks[1], c);
    v.construction(picks[0], picks[1]);
    v.construction(picks[1], c);
    v.construction(c, d);
    v.construction(d, picks[0]);
    v.marker(d);
}

// Perpendicular, polar, line and linear intersection: the base line, then in the
// creation state the lines to the result and its marker.
void two_pick_preview(Preview& v, const std::vector<QPointF>& picks, bool creating, const std::optional<QPointF>& result,
                      bool from_both)
{
    if (picks.size() != 2)
        return;
    v.base_line(picks[0], picks[1]);
    // The base line stays visible while the values are still being entered; the rest waits for
    // both the creation stage and a result.
    if (!creating || !result)
        return;
    // Set only for the linear intersection, whose point is given by a distance from each pick, so
    // both distances are drawn. The other modes draw only the line from the second pick.
    if (from_both)
        v.construction(picks[0], *result);
    v.construction(picks[1], *result);
    v.marker(*result);
}

void lines_preview(Preview& v, const std::vector<QPointF>& picks, bool confirming)
{
    // The first line appears as soon as it has both ends, so with three picks it is shown while
    // the second line is still incomplete.
    if (picks.size() >= 2)
        v.base_line(picks[0], picks[1]);
    if (picks.size() == 4)
        v.base_line(picks[2], picks[3]);
    // The crossing is computed only at the confirming stage. A value here also implies four picks,
    // which the reads of picks[2] and picks[3] below depend on.
    const std::optional<QPointF> x = confirming ? cogo::line_intersection_result(v.w) : std::nullopt;
    if (!x)
        return;
    // Joins each picked segment to the crossing, starting from the crossing's projection on that
    // segment. Where the projection coincides with the crossing, construction() finds a zero
    // length and draws no line.
    v.construction(cogo::project_point_to_segment(*x, picks[0], picks[1]), *x);
    v.construction(cogo::project_point_to_segment(*x, picks[2], picks[3]), *x);
    v.marker(*x);
}

bool is(const QString& state, const char* tag) { return state == QLatin1String(tag); }

void draw_point_modes(ModeCanvas& w, QPainter& painter)
{
    if (!w.workbench() || w.workbench()->project().points.empty())
        return;
    Preview v{w, painter, w._build_scene_state()};
    if (!v.state.valid)
        return;
    // Refers to the pick list inside the tool instead of copying it, so a row is valid only during
    // this call.
    struct Row {
        bool on;
        const std::vector<DrawingPick>& picks;
    };
    // The position of a row is its case number in the switch below: row 0 is the fourth point and
    // row 5 the line intersection. A new or moved row needs the loop bound and the cases changed
    // with it.
    const Row rows[] = {{w.tools().is(ToolId::cogo_4th), w.tools().get<Cogo4thTool>().selected_cogo_points},
                        {w.tools().is(ToolId::cogo_perpendicular), w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_points},
                        {w.tools().is(ToolId::cogo_polar), w.tools().get<CogoPolarTool>().cogo_polar_points},
                        {w.tools().is(ToolId::cogo_line), w.tools().get<CogoLineTool>().cogo_line_points},
                        {w.tools().is(ToolId::cogo_linear_intersection), w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points},
                        {w.tools().is(ToolId::cogo_line_intersection), w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points}};
    for (std::size_t i = 0; i < 6; ++i) {
        if (!rows[i].on || rows[i].picks.empty())
            continue;
        const std::vector<QPointF> picks = cogo::pick_positions(rows[i].picks);
        v.rings(picks);
        // The results are computed as arguments, before two_pick_preview looks at the number of
        // picks or the stage. The result functions are therefore also called with a single pick or
        // missing values and must return nothing then.
        switch (i) {
        case 0: fourth_preview(v, picks); break;
        case 1:
            two_pick_preview(v, picks, is(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"), cogo::perpendicular_result(w), false);
            break;
        case 2: two_pick_preview(v, picks, is(w.tools().get<CogoPolarTool>().cogo_polar_state, "selecting_side"), cogo::polar_result(w), false); break;
        case 3: two_pick_preview(v, picks, is(w.tools().get<CogoLineTool>().cogo_line_state, "confirming"), cogo::line_result(w), false); break;
        case 4:
            two_pick_preview(v, picks, is(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"),
                             cogo::linear_intersection_result(w), true);
            break;
        default: lines_preview(v, picks, is(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming")); break;
        }
    }
}

// Draws the coordinates as they are, without the world-to-screen mapping, so the object has to
// hold screen pixels. Pen and brush are the caller's.
void outline(QPainter& p, const SceneObject& o)
{
    if (o.shape == QLatin1String("line")) {
        p.drawLine(o.p1, o.p2);
    } else if ((o.shape == QLatin1String("polyline") || o.shape == QLatin1String("polygon")) && o.points.size() >= 2) {
        // Draws the open run of edges, and the closing one is added separately: four points give
        // three edges here and a fourth only if the outline is closed.
        for (std::size_t i = 0; i + 1 < o.points.size(); ++i)
            p.drawLine(o.points[i], o.points[i + 1]);
        if (o.is_closed_outline())
            p.drawLine(o.points.back(), o.points.front());
    } else if (o.shape == QLatin1String("circle")) {
        // Keeps a circle that has shrunk below a pixel visible: a radius of 0.2 px is drawn as 1
        // px.
        const double r = std::max(o.radius_px, 1.0);
        p.drawEllipse(o.center, r, r);
    }
}

void draw_line_tools(ModeCanvas& w, QPainter& p)
{
    if (w.tools().is(ToolId::cogo_divide_equal) && w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj) {
        p.setPen(QPen(kBlue, 3, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        outline(p, *w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj);
    }
    // From here on only the perpendicular tool is served. It draws nothing until a base point is
    // held and the stage is "aim".
    const PointPtr base = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point;
    if (!w.tools().is(ToolId::cogo_perp_to_line) || !base || w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage != QStringLiteral("aim"))
        return;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return;
    const QPointF b = state.to_screen_coords(base->east, base->north);
    const std::shared_ptr<CogoPerpToLinePreview> pick = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview;
    p.setBrush(Qt::NoBrush);
    // No edge is aimed at yet, so a thin line from the base point simply follows the cursor.
    if (!pick) {
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        p.drawLine(b, QPointF(w._input().mouse_position));
        return;
    }
    // The edge is stored in screen pixels and drawn directly, while the foot is stored in metres
    // and has to be mapped first. Mixing up the two would put one of them in the wrong place.
    p.setPen(QPen(kBlue, 2, Qt::SolidLine));
    p.drawLine(pick->segment_screen.first, pick->segment_screen.second);
    const QPen dashed(kOrange, 2, Qt::DashLine);
    const QPointF foot = state.to_screen_coords(pick->foot_east, pick->foot_north);
    p.setPen(dashed);
    p.drawLine(b, foot);
    p.setBrush(QColor(255, 165, 0, 120));
    p.drawEllipse(foot, 5.0, 5.0);
}

} // namespace

// Registers the painters as callbacks on the canvas. They keep a plain pointer to it, so the hooks
// must not be called after the canvas is gone.
void install_cogo_paint_hooks(ModeCanvas& w)
{
    ElementHooks& eh = w.element_hooks();
    ModeCanvas* cw = &w;
    eh.draw_cogo_modes = [cw](QPainter& p, bool) {
        // The painter is shared with the rest of the canvas. Saving and restoring it keeps the
        // pens and brushes set here from leaking into what is painted next.
        p.save();
        draw_point_modes(*cw, p);
        p.restore();
    };
    eh.draw_cogo_line_tool_modes = [cw](QPainter& p, bool) {
        p.save();
        draw_line_tools(*cw, p);
        p.restore();
    };
}
