/*
 * Draws area and relief records as plain outlines with a QPainter. Both painters return early on
 * an invalid view or an empty list, take one colour for the whole kind, and map plan coordinates
 * to the screen through the SceneState. Pens are set anew before each group of shapes, because
 * dashed and solid parts alternate within a record. The painter's state is saved and restored
 * around the work.
 */
#include "areas/area_outlines_gui.h"

#include "selection/scene_record_lists.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Null and non-finite points are dropped, so their neighbours become joined directly and the
// result may be shorter than the input. Callers therefore test the size of the polygon, not of the
// contour.
QPolygonF screen_of(const SceneState& state, const std::vector<PointPtr>& pts)
{
    QPolygonF out;
    for (const PointPtr& p : pts)
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            out << state.to_screen_coords(p->east, p->north);
    return out;
}

QPen pen_of(const QColor& c, double width, bool dashed)
{
    QPen pen(c, width);
    // A cosmetic pen keeps its width under a painter transform. Dash lengths count in pen widths:
    // a 2.0 pen gets dashes of 12 and gaps of 8.
    pen.setCosmetic(true);
    if (dashed)
        pen.setDashPattern({6, 4});
    return pen;
}

// The radius on screen, at least 2 pixels so that a small circle stays visible. At scale 10 a
// radius of 0.5 gives 5 and one of 0.1 gives 2; a negative radius counts as 0 and also gives 2.
double circle_px(const SceneState& state, double r) { return std::max(std::max(r, 0.0) * std::max(state.scale, 1e-6), 2.0); }

} // namespace

void paint_area_outlines(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                         const std::vector<AreaSymbolRecord>& records)
{
    if (!state.valid || records.empty())
        return;
    const QColor c = scene_symbol_line_colour(kind, dark);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const AreaSymbolRecord& rec : records) {
        const QPolygonF ring = screen_of(state, rec.contour);
        painter.setPen(pen_of(c, 1.0, true));
        // Two usable points give a single segment, and fewer draw nothing; the circles below are
        // drawn either way.
        if (ring.size() >= 3)
            painter.drawPolygon(ring);
        else if (ring.size() == 2)
            painter.drawLine(ring[0], ring[1]);
        painter.setPen(pen_of(c, 1.0, false));
        for (const TalusCircle& tc : rec.circles)
            if (std::isfinite(tc.x) && std::isfinite(tc.y) && std::isfinite(tc.radius)) {
                const double r = circle_px(state, tc.radius);
                painter.drawEllipse(state.to_screen_coords(tc.x, tc.y), r, r);
            }
    }
    painter.restore();
}

void paint_relief_outlines(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                           const std::vector<ReliefSymbolRecord>& records)
{
    if (!state.valid || records.empty())
        return;
    const QColor c = scene_symbol_line_colour(kind, dark);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const ReliefSymbolRecord& rec : records) {
        const QPolygonF up = screen_of(state, rec.upper), low = screen_of(state, rec.lower);
        // Each edge is tested on its own, so a record with one usable edge still shows it.
        if (up.size() >= 2) {
            painter.setPen(pen_of(c, 2.0, false));
            painter.drawPolyline(up);
        }
        if (low.size() >= 2) {
            painter.setPen(pen_of(c, 2.0, true));
            painter.drawPolyline(low);
        }
        painter.setPen(pen_of(c, 1.0, false));
        for (const ReliefStroke& s : rec.strokes)
            painter.drawLine(state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2));
        for (const ReliefCircle& d : rec.circles)
            if (std::isfinite(d.e) && std::isfinite(d.n) && std::isfinite(d.r)) {
                const double r = circle_px(state, d.r);
                painter.drawEllipse(state.to_screen_coords(d.e, d.n), r, r);
            }
    }
    painter.restore();
}
