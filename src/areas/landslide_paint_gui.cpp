/*
 * Paints each landslide in two stages: a filled ring with a dashed outline that covers what was
 * drawn before, then the elevation contours drawn again inside the area. The ring is converted to
 * screen coordinates point by point, while the contour paths stay in plan coordinates and go
 * through the painter's transform. Both stages get their dashes from landslide_dash_pattern.
 */
#include "areas/landslide_paint_gui.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace {

const QColor kBrown(139, 69, 19);
const QColor kIndexBrown(120, 72, 0);
const QColor kContourBrown(160, 100, 40);

QPolygonF screen_ring(const SceneState& s, const std::vector<QPointF>& pts)
{
    QPolygonF out;
    out.reserve(static_cast<int>(pts.size()));
    for (const QPointF& p : pts)
        out << s.to_screen_coords(p.x(), p.y());
    return out;
}

QRectF plane_bounds(const std::vector<QPointF>& pts)
{
    QPolygonF poly;
    for (const QPointF& p : pts)
        poly << p;
    return poly.boundingRect();
}

void redraw_contours_inside(QPainter& painter, const SceneState& state, const AreaFillEntry& e,
                            const LandslidePaintInput& in)
{
    if (!in.contours || in.contours->empty())
        return;
    // Taken from the stored contour in plan coordinates, the same space as the contour entries'
    // bounds, so entries far from the area are rejected cheaply before any path is drawn.
    const QRectF box = plane_bounds(e.contour);
    QPainterPath clip;
    clip.addPolygon(screen_ring(state, e.contour));
    clip.closeSubpath();
    painter.save();
    // The clip is set before the plan transform, because its ring is already in screen
    // coordinates; in the other order it would be transformed twice.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setWorldTransform(state.transform(), true);
    painter.setBrush(Qt::NoBrush);
    // Lengths in pixels. With k = 1 and scale = 0.5 the dash is max(2, 1.5) = 2 and the gap max(1,
    // 0.5) = 1.
    const double on = std::max(2.0, 3.0 * in.k * state.scale), off = std::max(1.0, 1.0 * in.k * state.scale);
    for (const ContourPathEntry& c : *in.contours) {
        // Closed boxes: a level contour has a box of no height.
        if (c.bounds.left() > box.right() || c.bounds.right() < box.left() || c.bounds.top() > box.bottom() ||
            c.bounds.bottom() < box.top())
            continue;
        const double width = c.thick ? 2.0 : 1.0;
        QPen pen(c.thick ? kIndexBrown : kContourBrown, width, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
        // Cosmetic keeps the width at 1 or 2 pixels whatever the plan scale.
        pen.setCosmetic(true);
        pen.setDashPattern(landslide_dash_pattern(on, off, width));
        painter.setPen(pen);
        painter.drawPath(contour_entry_path(c));
    }
    painter.restore();
}

} // namespace

QVector<qreal> landslide_dash_pattern(double on_px, double off_px, double pen_width)
{
    // A width of zero or less counts as 1, which avoids a division by zero. For 3 on, 1 off and a
    // pen of 2 the result is {1.5, 0.5}.
    const double w = pen_width > 0.0 ? pen_width : 1.0;
    return {std::max(1.0, on_px) / w, std::max(1.0, off_px) / w};
}

void paint_landslide_areas(QPainter& painter, const SceneState& state, const std::vector<AreaFillEntry>& entries,
                           const LandslidePaintInput& in)
{
    if (!state.valid || entries.empty())
        return;
    const double dash = 0.5 * in.k * state.scale;
    QPen outline(kBrown, 1, Qt::CustomDashLine);
    outline.setDashPattern(landslide_dash_pattern(dash, dash, 1.0));
    painter.save();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AreaFillEntry& e = entries[i];
        if (e.contour.size() < 3 || (in.skip && in.skip(int(i))))
            continue;
        // Falls back to the stored contour when there are fewer than three smoothed points.
        const std::vector<QPointF>& smooth = e.fill.smooth_contour.size() >= 3 ? e.fill.smooth_contour : e.contour;
        QPainterPath ring;
        ring.addPolygon(screen_ring(state, smooth));
        ring.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(in.fill);
        painter.drawPath(ring);
        // A fresh copy for each area, so one area's override does not carry over to the next. The
        // key uses i, the position in entries, which skipped areas do not shift.
        QPen pen = outline;
        if (in.apply_pen_override)
            in.apply_pen_override(pen, SceneObjectKey{QStringLiteral("landslide"), {qint64(i), QStringLiteral("contour")}},
                                  state.scale);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ring);
        try {
            redraw_contours_inside(painter, state, e, in);
        } catch (...) {
            // the area stays masked and outlined
        }
    }
    painter.restore();
}
