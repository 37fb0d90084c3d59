/*
 * Draws the temporary graphics of the active drawing and annotation tools over the canvas, and
 * finds the grid node nearest to a screen position. Tool picks arrive either as survey points or
 * as bare coordinates; both are reduced to (east, north), converted to widget pixels through the
 * scene state, and only then painted. One context object per call carries the painter, the scene
 * state and the tool input to the shared helpers for markers, rubber bands, end rings and offset
 * figures. The tool sections run in a fixed order, so later ones paint over earlier ones, and the
 * painter's state is saved before them and restored after them.
 */
#include "canvas/paint_previews.h"

#include "canvas/element_geometry.h"
#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using namespace element_geometry;

// A pick holding a null point pointer reads as 0.0 instead of being dereferenced; pick_north
// follows the same rule, so such a pick lands on the world origin.
double pick_east(const DrawingPick& p)
{
    if (const PointPtr* pt = std::get_if<PointPtr>(&p))
        return *pt ? (*pt)->east : 0.0;
    return std::get<QPointF>(p).x();
}

double pick_north(const DrawingPick& p)
{
    if (const PointPtr* pt = std::get_if<PointPtr>(&p))
        return *pt ? (*pt)->north : 0.0;
    return std::get<QPointF>(p).y();
}

// A linear scan that measures in screen pixels, so the catch radius stays the same on screen at
// any zoom. An invalid state, an empty list or no node in reach gives nullopt.
std::optional<QPointF> nearest_grid_node(const SceneState& state, const std::vector<GridNode>& nodes,
                                         const QPointF& screen_pos, double max_px)
{
    if (!state.valid)
        return std::nullopt;
    std::optional<QPointF> best;
    double best_d = 0.0;
    for (const GridNode& n : nodes) {
        const QPointF s = state.to_screen_coords(n.x(), n.y());
        const double d = std::hypot(s.x() - screen_pos.x(), s.y() - screen_pos.y());
        // Written as a negated comparison so that a NaN distance is dropped too; a node exactly
        // max_px away still counts.
        if (!(d <= max_px))
            continue;
        if (!best || d < best_d) {
            best = n;
            best_d = d;
        }
    }
    return best;
}

// The side is decided in screen space but returned as a unit vector in world space, so callers can
// multiply it by a width in world units.
std::optional<QPointF> rectangle_offset_direction(const QPointF& a_world, const QPointF& b_world,
                                                  const QPointF& a_screen, const QPointF& b_screen,
                                                  const QPointF& cursor_screen)
{
    const double len = std::hypot(b_world.x() - a_world.x(), b_world.y() - a_world.y());
    // Rejects coinciding picks, and NaN lengths through the negation, before the division by len.
    if (!(len > 1e-9))
        return std::nullopt;
    const QPointF d = (b_world - a_world) / len;  // (east, north)
    const QPointF a = b_screen - a_screen;
    const QPointF m = cursor_screen - (a_screen + b_screen) / 2.0;
    // The sign of this cross product tells the cursor's side, with screen y growing downward. Edge
    // (0,0) to (100,0) and cursor (50,30) give a = (100,0), m = (0,30), c = 3000. For a world edge
    // running east, d = (1,0), the result is then (0,-1), that is south.
    const double c = a.x() * m.y() - a.y() * m.x();
    if (c > 0)
        return QPointF(d.y(), -d.x());
    return QPointF(-d.y(), d.x());
}

namespace {

QPen pen_of(const QColor& c, double w, Qt::PenStyle s = Qt::SolidLine)
{
    QPen p(c, w, s);
    p.setCosmetic(true);
    return p;
}

// Holds references only, so it must not outlive the painter, state and input it was built from.
struct Ctx {
    QPainter& p;
    const SceneState& state;
    const ToolPreviewInput& in;

    QPointF scr(double e, double n) const { return state.to_screen_coords(e, n); }
    QPointF scr(const DrawingPick& pk) const { return scr(pick_east(pk), pick_north(pk)); }
    QPointF scr(const QPointF& en) const { return scr(en.x(), en.y()); }
    // A held snap wins over the mouse. Its position is cut to whole pixels, toward zero (10.9
    // becomes 10), so both branches return whole-pixel positions.
    QPointF cursor() const
    {
        if (in.snap_screen)
            return QPointF(std::trunc(in.snap_screen->x()), std::trunc(in.snap_screen->y()));
        return QPointF(in.mouse_position);
    }
    // World counterpart of cursor(): the snap's own coordinates are used unchanged, and otherwise
    // the mouse is mapped back through the inverse transform. A transform that cannot be inverted
    // gives nullopt, and callers then draw nothing that depends on the cursor.
    std::optional<QPointF> cursor_world() const
    {
        if (in.snap_world)
            return in.snap_world;
        bool ok = false;
        const QTransform inv = state.transform().inverted(&ok);
        if (!ok)
            return std::nullopt;
        return inv.map(QPointF(in.mouse_position));
    }
    void markers(const std::vector<DrawingPick>& picks) const
    {
        p.setPen(pen_of(QColor(0, 255, 0), 3));
        p.setBrush(QColor(0, 255, 0, 100));
        for (const DrawingPick& pk : picks)
            p.drawEllipse(scr(pk), 6.0, 6.0);
        // Clears the translucent fill, so shapes drawn next are not filled by accident.
        p.setBrush(Qt::NoBrush);
    }
    void segments(const std::vector<DrawingPick>& picks) const
    {
        p.setPen(pen_of(QColor(0, 0, 0), 1));
        for (std::size_t i = 1; i < picks.size(); ++i)
            p.drawLine(scr(picks[i - 1]), scr(picks[i]));
    }
    void band(const QPointF& a, const QPointF& b) const
    {
        p.setPen(pen_of(QColor(0, 0, 0), 1));
        p.drawLine(a, b);
    }
    void ring_nearer_end(const std::vector<QPointF>& pts) const
    {
        if (pts.size() < 2)
            return;
        const std::optional<QPointF> w = cursor_world();
        if (!w)
            return;
        // Squared distances are enough, since they are only compared with each other.
        auto d2 = [&](const QPointF& q) {
            const QPointF t = q - *w;
            return t.x() * t.x() + t.y() * t.y();
        };
        // The strict comparison gives a tie to the first vertex. With the cursor at (10,0) and
        // ends (0,0) and (30,0), 400 < 100 is false, so the front is ringed.
        const QPointF& end = d2(pts.back()) < d2(pts.front()) ? pts.back() : pts.front();
        p.setPen(pen_of(QColor(255, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(scr(end), 6.0, 6.0);
    }
    // Shared by rectangle and stairs. Markers are always drawn; the dashed outline needs exactly
    // two picks, a width and the side-selection state. A step is passed for stairs only.
    void rect_like(const std::vector<DrawingPick>& picks, const std::optional<double>& width, const QString& st,
                   const std::optional<double>& step) const
    {
        markers(picks);
        if (picks.size() != 2 || !width || st != QLatin1String("selecting_side"))
            return;
        const QPointF aw(pick_east(picks[0]), pick_north(picks[0])), bw(pick_east(picks[1]), pick_north(picks[1]));
        const std::optional<QPointF> dir = rectangle_offset_direction(aw, bw, scr(aw), scr(bw), cursor());
        if (!dir)
            return;
        // C and D are the picked edge moved by the width toward the cursor's side. Picks (0,0) and
        // (10,0) with width 4 and direction (0,1) give C = (10,4) and D = (0,4); the order A, B,
        // C, D keeps the outline from crossing itself.
        const QPointF A = scr(aw), B = scr(bw), C = scr(bw + *width * *dir), D = scr(aw + *width * *dir);
        p.setPen(pen_of(QColor(255, 165, 0), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({A, B, C, D}));
        if (step) {
            // The element's own step rule, so that the preview shows the steps it gets.
            const drawing_figures::SideFigure f{aw, bw, bw + *width * *dir, aw + *width * *dir,
                                                std::hypot(bw.x() - aw.x(), bw.y() - aw.y())};
            // The count is checked before the lines are built, so a tiny step cannot flood a
            // repaint with lines; above the limit only the outline shows.
            if (drawing_figures::stairs_step_count(f.side_length, *step) <= drawing_figures::max_stairs_steps) {
                p.setPen(pen_of(QColor(255, 165, 0), 1, Qt::DashLine));
                for (const auto& [from, to] : drawing_figures::stairs_step_lines(f, *step))
                    p.drawLine(scr(from), scr(to));
            }
        }
    }
};

// Returns world vertices for lines and polylines, and an empty list for other types. is_line is
// always written, so it must not be null.
std::vector<QPointF> element_vertices(const DrawElement& e, bool* is_line)
{
    std::vector<QPointF> pts;
    *is_line = e.element_type == ek::type_line;
    if (*is_line) {
        std::optional<QPointF> a = pair_of(e.data.find(ek::p1)), b = pair_of(e.data.find(ek::p2));
        // The start/end keys are read only when both p1 and p2 are absent. If just one of them
        // exists, or one is unreadable, the line yields no vertices.
        if (!e.data.contains(ek::p1) && !e.data.contains(ek::p2)) {
            a = pair_of(e.data.find(ek::start));
            b = pair_of(e.data.find(ek::end));
        }
        if (a && b)
            pts = {*a, *b};
    } else if (e.element_type == ek::type_polyline) {
        // Segments with an unreadable vertex are skipped, so keep the gaps.
        for (const DataValue* item : items_of(e.data.find(ek::points))) {
            const std::optional<QPointF> q = pair_of(item);
            pts.push_back(q ? *q : QPointF(qQNaN(), qQNaN()));
        }
    }
    return pts;
}

void draw_stationing_line(const Ctx& c, const std::vector<QPointF>& pts)
{
    c.p.setPen(pen_of(QColor(255, 0, 0), 3));
    c.p.setBrush(Qt::NoBrush);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF& a = pts[i - 1];
        const QPointF& b = pts[i];
        // Testing x is enough, because element_vertices sets both coordinates of a placeholder to
        // NaN together. Both segments touching the gap are left out, and its neighbours are not
        // joined.
        if (std::isnan(a.x()) || std::isnan(b.x()))
            continue;
        c.p.drawLine(c.scr(a), c.scr(b));
    }
}

} // namespace

void draw_tool_previews(QPainter& painter, const SceneState& state, const ToolPreviewInput& in)
{
    if (!in.has_survey_points || !state.valid)
        return;
    painter.save();
    // Everything below is already in widget pixels, so a transform left on the painter would be
    // applied on top of that conversion.
    painter.resetTransform();
    const Ctx c{painter, state, in};
    // Static because the lambda below returns a reference to it; a null list pointer thus reads as
    // an empty list.
    static const std::vector<DrawingPick> none;
    auto L = [](const std::vector<DrawingPick>* v) -> const std::vector<DrawingPick>& { return v ? *v : none; };

    // Line.
    if (in.line_mode && !L(in.line_points).empty()) {
        c.markers(L(in.line_points));
        if (L(in.line_points).size() == 1)
            c.band(c.scr(L(in.line_points)[0]), c.cursor());
    }
    // Polyline.
    if (in.polyline_mode && !L(in.polyline_points).empty()) {
        const auto& v = L(in.polyline_points);
        c.markers(v);
        c.segments(v);
        if (!in.polyline_closed)
            c.band(c.scr(v.back()), c.cursor());
    }
    // Circle by centre.
    if (in.circle_center_mode && in.circle_center) {
        c.markers({*in.circle_center});
        if (in.circle_radius) {
            painter.setPen(pen_of(QColor(0, 0, 0), 1));
            painter.setBrush(Qt::NoBrush);
            // The radius is in world units and scale turns it into pixels: radius 5 at scale 20
            // draws 100 pixels.
            const double r = *in.circle_radius * state.scale;
            painter.drawEllipse(c.scr(*in.circle_center), r, r);
        }
    }
    // Circle through three points.
    if (in.circle_3points_mode && !L(in.circle_3points).empty()) {
        const auto& v = L(in.circle_3points);
        c.markers(v);
        // With two points picked, the cursor stands in for the third. An empty result from
        // circle_through draws no circle.
        if (v.size() == 2)
            if (const std::optional<QPointF> w = c.cursor_world())
                if (auto circ = circle_through(QPointF(pick_east(v[0]), pick_north(v[0])),
                                               QPointF(pick_east(v[1]), pick_north(v[1])), *w)) {
                    painter.setPen(pen_of(QColor(255, 165, 0), 2, Qt::DashLine));
                    painter.setBrush(Qt::NoBrush);
                    const double r = circ->second * state.scale;
                    painter.drawEllipse(c.scr(circ->first), r, r);
                }
    }
    // Arc through three points.
    if (in.arc_3points_mode && !L(in.arc_3points).empty()) {
        const auto& v = L(in.arc_3points);
        c.markers(v);
        if (v.size() == 2)
            if (const std::optional<QPointF> w = c.cursor_world())
                if (auto g = compute_arc_geometry(QPointF(pick_east(v[0]), pick_north(v[0])),
                                                  QPointF(pick_east(v[1]), pick_north(v[1])), *w)) {
                    painter.setPen(pen_of(QColor(255, 165, 0), 2, Qt::DashLine));
                    painter.setBrush(Qt::NoBrush);
                    const double r = g->radius * state.scale;
                    const QPointF ctr = c.scr(g->cx, g->cy);
                    // drawArc takes the enclosing square, then the start angle and the span, not
                    // the end angle, in sixteenths of a degree. An arc from 30 to 120 degrees
                    // passes 480 and 1440.
                    painter.drawArc(QRectF(ctr.x() - r, ctr.y() - r, 2 * r, 2 * r),
                                    static_cast<int>(g->start_deg * 16), static_cast<int>((g->end_deg - g->start_deg) * 16));
                }
    }
    // Polygon.
    if (in.polygon_mode && !L(in.polygon_points).empty()) {
        const auto& v = L(in.polygon_points);
        c.markers(v);
        c.segments(v);
        c.band(c.scr(v.back()), c.cursor());
        // The closing side back to the first pick appears from two picks on; with one it would
        // only retrace the band just drawn.
        if (v.size() >= 2)
            c.band(c.cursor(), c.scr(v.front()));
    }
    // Coordinate cross.
    if (in.coord_cross_mode && in.grid_nodes && in.grid_nodes->has_value())
        if (const std::optional<QPointF> node = nearest_grid_node(state, **in.grid_nodes, QPointF(in.mouse_position))) {
            // The search uses the raw mouse position, not a held snap, and the default reach of 30
            // pixels.
            painter.setPen(pen_of(QColor(0, 255, 0), 3));
            painter.setBrush(QColor(0, 255, 0, 100));
            painter.drawEllipse(c.scr(*node), 8.0, 8.0);
            painter.setBrush(Qt::NoBrush);
        }
    // Stationing line and start point.
    if (in.stationing_mode) {
        if (in.stationing_line) {
            bool is_line = false;
            const std::vector<QPointF> pts = element_vertices(*in.stationing_line, &is_line);
            draw_stationing_line(c, pts);
        }
        if (in.stationing_start_point) {
            painter.setPen(pen_of(QColor(255, 0, 0), 3));
            painter.setBrush(QColor(255, 0, 0, 150));
            painter.drawEllipse(c.scr(in.stationing_start_point->east, in.stationing_start_point->north), 8.0, 8.0);
            painter.setBrush(Qt::NoBrush);
        }
    }
    // Profile line and its start-end ring.
    if (in.profile_mode) {
        // An exception here costs only this preview: the later sections and the final restore
        // still run.
        try {
            if (in.profile_polyline_points && in.profile_polyline_points->size() >= 2) {
                draw_stationing_line(c, *in.profile_polyline_points);
                if (in.profile_stage && *in.profile_stage == QLatin1String("select_start"))
                    c.ring_nearer_end(*in.profile_polyline_points);
            }
        } catch (...) {
        }
    }
    // Stationing start-end ring.
    try {
        if (in.stationing_stage && *in.stationing_stage == QLatin1String("select_start") &&
            in.stationing_polyline_points && in.stationing_polyline_points->size() >= 2)
            c.ring_nearer_end(*in.stationing_polyline_points);
    } catch (...) {
    }
    // Coordinate leader.
    try {
        if (in.coord_leader_mode && in.coord_leader_point && in.coord_leader_text_position) {
            // The gap between text and line, in pixels, grows with k and the zoom: k = 0.5 at
            // scale 8 gives 2.
            const double o = 0.5 * in.k * state.scale;
            const QPointF a = c.scr(*in.coord_leader_text_position);
            // X labels the north value and Y the east one, as in geodetic usage: a point at east
            // 100, north 200 reads "X= 200.00" over "Y= 100.00".
            const QString north = QStringLiteral("X= ") + QString::number(in.coord_leader_point->y(), 'f', 2);
            const QString east = QStringLiteral("Y= ") + QString::number(in.coord_leader_point->x(), 'f', 2);
            QFont f(QStringLiteral("Arial Narrow"));
            f.setPixelSize(12);
            // Must measure the same font that is set on the painter below, or the line would not
            // match the text width.
            const QFontMetricsF fm(f);
            const double w = std::max(fm.horizontalAdvance(north), fm.horizontalAdvance(east));
            const QColor orange(255, 165, 0);
            painter.setPen(pen_of(orange, 1));
            // The labels start o to the right of a, so adding o to the wider one ends the line
            // where that text ends.
            painter.drawLine(a, a + QPointF(w + o, 0));
            painter.setFont(f);
            // drawText takes the baseline. Subtracting the descent puts the bottom of the upper
            // label o above the line; adding the ascent puts the top of the lower one o below it.
            painter.drawText(QPointF(a.x() + o, a.y() - o - fm.descent()), north);
            painter.drawText(QPointF(a.x() + o, a.y() + o + fm.ascent()), east);
            painter.setPen(pen_of(orange, 2));
            painter.drawLine(c.scr(*in.coord_leader_point), a);
        }
    } catch (...) {
    }
    // Rectangle and stairs.
    if (in.rectangle_mode && !L(in.rectangle_points).empty())
        c.rect_like(L(in.rectangle_points), in.rectangle_width, in.rectangle_state, std::nullopt);
    if (in.stairs_mode && !L(in.stairs_points).empty()) {
        // Until a step width is known only the picks are marked, even if the stairs width is
        // already set.
        if (in.stairs_step_width)
            c.rect_like(L(in.stairs_points), in.stairs_width, in.stairs_state, in.stairs_step_width);
        else
            c.markers(L(in.stairs_points));
    }
    painter.restore();
}
