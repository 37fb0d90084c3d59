/*
 * Paints the outlines and fills of areas, from cached payloads for most kinds and from the
 * records' own circles for talus. The painter is first given the scene's world transform, so
 * coordinates are in world units, pens are cosmetic to keep their width in pixels, and pixel
 * lengths are divided by the scale. For each area that is not skipped, the outline is stroked
 * first and the fill drawn over it. The fills of one kind share a FillPass, so the view, the block
 * reaches and the signs painter are made at most once per pass. The contour preview differs: it
 * maps its picks itself and draws in screen coordinates.
 */
#include "areas/area_fill_paint_gui.h"

#include "areas/surface_fills.h"
#include "signs/block_drawing.h"
#include "signs/block_library.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QColor BROWN(139, 69, 19);
const QColor DARK_BROWN(120, 72, 0);
const QColor SOIL_DARK(200, 150, 100);
const QColor BOG_GREEN(0, 128, 0);

QColor edge_colour(bool dark) { return dark ? QColor(200, 200, 200) : QColor(0, 0, 0); }

QPen cosmetic(const QColor& c, double width = 1.0, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(c, width, style);
    // Without this the width would be scaled by the world transform, and a pen of 1.0 would be one
    // world unit thick.
    p.setCosmetic(true);
    return p;
}

QPolygonF ring_of(const std::vector<QPointF>& pts)
{
    QPolygonF out;
    out.reserve(static_cast<int>(pts.size()));
    for (const QPointF& p : pts)
        out << p;
    return out;
}

// The position is the number that area keys carry: the entry's place in the payload for most
// kinds, the record's index for gravel, boulder and talus.
SceneObjectKey contour_key(const QString& kind, int position)
{
    return SceneObjectKey{kind, {qint64(position), QStringLiteral("contour")}};
}

QPen outline_pen(const AreaFillPaintContext& ctx, const QPen& base, const QString& kind, int position)
{
    // The override changes a copy, so a highlight on one area does not carry over to the next one
    // drawn with the same base pen.
    QPen pen = base;
    if (ctx.apply_pen_override)
        ctx.apply_pen_override(pen, contour_key(kind, position), ctx.state.scale);
    return pen;
}

// One call per list: the painter maps and strokes the batch at once.
void draw_segments(QPainter& p, const std::vector<FillSegment>& segs)
{
    QVector<QLineF> lines;
    lines.reserve(static_cast<int>(segs.size()));
    for (const FillSegment& s : segs)
        lines.append(QLineF(s.a, s.b));
    p.drawLines(lines);
}

void draw_circles(QPainter& p, const SceneState& state, const std::vector<QPointF>& centres, double radius)
{
    // The lower limit depends on the radius and the scale alone, so it is worked out once for the
    // whole list. Zero means there is nothing to draw.
    const double r = ensure_min_radius(radius, state);
    if (r <= 0.0)
        return;
    for (const QPointF& c : centres)
        p.drawEllipse(c, r, r);
}

// Filled rings of at least min_points (exactly, when exact) in the painter's pen and
// brush. Rings outside the view are passed over; a ring under 1.5 px across is drawn as
// the one pixel at its centre in the brush colour (at plan scale a boulder of 38 vertices
// or a stone triangle is about a pixel: the outline would not show).
void draw_rings(QPainter& p, const SceneState& state, const std::vector<FillRing>& rings, std::size_t min_points,
                bool exact = false)
{
    // mapRect returns a normalised box, so left and top are the smaller world coordinates even
    // when the transform flips an axis. The comparisons below rely on that.
    const QRectF view = state.transform().inverted().mapRect(QRectF(0, 0, state.width, state.height));
    // The pixel limit in world units: at 3 pixels per unit it is 0.5. The floor on the scale
    // prevents a division by zero.
    const double tiny = 1.5 / std::max(state.scale, 1e-9);
    QPolygonF poly, dots;
    for (const FillRing& r : rings) {
        // The first vertex is read right after this test, so min_points must be at least 1.
        if (r.size() < min_points || (exact && r.size() != min_points))
            continue;
        double x0 = r[0].x(), x1 = x0, y0 = r[0].y(), y1 = y0;
        for (const QPointF& q : r) {
            x0 = std::min(x0, q.x());
            x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y());
            y1 = std::max(y1, q.y());
        }
        if (x1 < view.left() || x0 > view.right() || y1 < view.top() || y0 > view.bottom())
            continue;
        // Both extents must be small: a long thin ring is still drawn as a polygon.
        if (x1 - x0 < tiny && y1 - y0 < tiny) {
            dots << QPointF((x0 + x1) / 2.0, (y0 + y1) / 2.0);
            continue;
        }
        poly.resize(0);
        for (const QPointF& q : r)
            poly << q;
        p.drawPolygon(poly);
    }
    if (dots.isEmpty())
        return;
    // Points are drawn with the pen, and the current one may be Qt::NoPen, as for reeds. The brush
    // colour is lent to a pen for the dots, then the caller's pen is put back.
    const QPen keep = p.pen();
    p.setPen(cosmetic(p.brush().color()));
    p.drawPoints(dots);
    p.setPen(keep);
}

// Under a rotated transform this is the bounding box of the view, so it can be larger than what is
// seen but not smaller.
QRectF visible_world(const SceneState& s)
{
    const QTransform inv = s.transform().inverted();
    return inv.mapRect(QRectF(0, 0, s.width, s.height));
}

// A sign is drawn only when its anchor lies within its reach of the view (the signs
// painter culls so); twice the reach is allowed here, and a block whose box is unknown is
// never passed over.
struct SignReach {
    std::vector<std::pair<QString, double>> known;
    double survey_k = 1.0;
    // The reach comes from the box corner farthest from the block's origin. For a box from (-1,
    // -2) to (3, 4) that corner is 5 away; with survey_k at 0.5 it becomes 2.5, and the reach is 2
    // x 2.5 + 1 = 6.
    double of(const QString& block)
    {
        for (const auto& [name, r] : known)
            if (name.constData() == block.constData() || name == block)
                return r;
        // A block that cannot be had is not drawn at all (the signs painter passes it over).
        double reach = -std::numeric_limits<double>::infinity();
        // A failure is remembered like a result, so a block that cannot be loaded is tried once in
        // a pass and not again for each area that uses it.
        try {
            if (const std::shared_ptr<const BlockGraphics> g = get_block_graphics(block)) {
                const std::array<double, 4> b = graphics_local_bbox(*g);
                double r = 0.0;
                for (double x : {b[0], b[2]})
                    for (double y : {b[1], b[3]})
                        r = std::max(r, std::hypot(x, y));
                r *= std::fabs(survey_k);
                if (std::isfinite(r))
                    reach = 2.0 * r + 1.0;
            }
        } catch (...) {
        }
        known.emplace_back(block, reach);
        return reach;
    }
};

// A dashed cosmetic outline with its dashes laid from its first vertex (from each vertex
// when `restart`), cut to the view and stroked solid: the picture then depends neither on
// where the frame ends nor on how it is split into parts drawn apart (Qt lays the dashes
// from where it clips a line). Other pens are stroked as Qt strokes them.
void stroke_outline(QPainter& p, const SceneState& st, const QPen& pen, const std::vector<QPointF>& pts, bool restart)
{
    const bool dashed = pen.isCosmetic() && pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen;
    const QVector<qreal> pattern = dashed ? pen.dashPattern() : QVector<qreal>();
    // Qt gives dash lengths in multiples of the pen width, and a cosmetic width of 0 is drawn as
    // one pixel. A pattern of 4 and 2 at width 1.5 is thus a dash of 6 pixels and a gap of 3, with
    // a period of 9.
    const double width = std::max(1.0, pen.widthF());
    double period = 0.0;
    for (qreal d : pattern)
        period += d * width;
    const double scale = st.scale;
    // The walk below needs dash and gap in pairs, a positive period for fmod and no dash offset.
    // Pens that do not fit are left to Qt.
    if (!dashed || pattern.size() < 2 || pattern.size() % 2 || !(period > 0.0) || !(scale > 0.0) ||
        pen.dashOffset() != 0.0) {
        p.setPen(pen);
        if (restart)
            for (std::size_t i = 0; i < pts.size(); ++i)
                p.drawLine(pts[i], pts[(i + 1) % pts.size()]);
        else
            p.drawPolygon(ring_of(pts));
        return;
    }
    // Two pixels beyond the view on every side, in world units.
    const QRectF view = visible_world(st).adjusted(-2.0 / scale, -2.0 / scale, 2.0 / scale, 2.0 / scale);
    QVector<QLineF> pieces;
    double along = 0.0;  // pixels from the outline's start
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % pts.size()];
        if (restart)
            along = 0.0;
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y()) * scale;
        // An edge without length would lead to a division by zero further down, and one that is
        // not finite would spoil the running distance for the edges after it.
        if (!(len > 0.0) || !std::isfinite(len))
            continue;
        // The part of the edge inside the view (Liang-Barsky).
        double t0 = 0.0, t1 = 1.0;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        // Each call trims the visible range t0 to t1 against one side of the view: q below zero
        // means the edge is entering there, above zero that it is leaving, and zero that it runs
        // parallel. An edge from x = -10 to 30 with a view from 0 to 20 gets t0 = 10/40 = 0.25 and
        // t1 = 30/40 = 0.75. False means nothing of the edge is left.
        auto cut = [&](double q, double r) {
            if (q == 0.0)
                return r >= 0.0;
            const double t = r / q;
            if (q < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            return t0 <= t1;
        };
        if (cut(-dx, a.x() - view.left()) && cut(dx, view.right() - a.x()) && cut(-dy, a.y() - view.top()) &&
            cut(dy, view.bottom() - a.y())) {
            // Walk the pattern from the start of the visible part.
            double at = t0 * len;
            // Where in the pattern the visible part starts. With a period of 6, 10 pixels already
            // walked and 3 cut off, it is 13 mod 6 = 1, one pixel into the first dash.
            double phase = std::fmod(along + at, period);
            int k = 0;
            // Moves on to the pattern element that holds the phase. The wrap keeps k in range
            // should rounding carry the phase past the last element.
            while (phase >= pattern[k] * width) {
                phase -= pattern[k] * width;
                k = (k + 1) % pattern.size();
            }
            const double end = t1 * len;
            while (at < end) {
                // A step stops at the end of the pattern element or of the visible part, whichever
                // is nearer. The phase shortens just the first step and is zero from then on.
                const double step = std::min(pattern[k] * width - phase, end - at);
                // Even elements are dashes and odd ones gaps, so gaps advance the position without
                // adding a piece.
                if (k % 2 == 0)
                    pieces.append(QLineF(a + (b - a) * (at / len), a + (b - a) * ((at + step) / len)));
                at += step;
                phase = 0.0;
                k = (k + 1) % pattern.size();
            }
        }
        // The full length is added even when the edge lies outside the view. Adding the visible
        // part alone would make the dashes on later edges slide as the view moves.
        along += len;
    }
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    // A square cap, the QPen default, would lengthen each dash by half the pen width at both ends
    // and eat into the gaps.
    solid.setCapStyle(Qt::FlatCap);
    p.setPen(solid);
    p.drawLines(pieces);
}

// What a pass over the fills of a kind shares: the edge pen, and for the fill signs,
// made on the first fill with signs, the view, the blocks' reaches and the signs painter.
struct FillPass {
    QColor edge;
    QPen line;
    std::optional<QRectF> view;
    SignReach reach;
    std::optional<SignBatch> batch;

    // The line pen is made from edge, so edge must stay declared before line: members are
    // initialised in order of declaration.
    explicit FillPass(bool dark) : edge(edge_colour(dark)), line(cosmetic(edge)) {}
};

// Only the fills whose signs may reach the view are handed to the signs painter, which
// passes over each sign outside it.
void draw_placements(QPainter& p, const AreaFillPaintContext& ctx, const AreaFillEntry& e, FillPass& pass)
{
    if (e.placements.empty())
        return;
    if (!pass.view) {
        pass.view = visible_world(ctx.state);
        // Must be set before the first reach is asked for, because reaches are stored already
        // multiplied by it.
        pass.reach.survey_k = geodetic_display_scale_k(ctx.survey_scale);
    }
    const QRectF& view = *pass.view;
    // The box test needs a single reach for the whole area, so areas that mix blocks go straight
    // to the signs painter.
    if (e.placements_one_block) {
        const double r = pass.reach.of(e.placements.front().block_name);
        // The negated comparison also turns away the minus infinity of a block that cannot be had.
        // Otherwise the box is widened: anchors from 10 to 30 with a reach of 6 are tested as 4 to
        // 36.
        if (!(r >= 0.0) || !e.placement_anchors.adjusted(-r, -r, r, r).intersects(view))
            return;
    }
    if (!pass.batch)
        pass.batch.emplace(p, ctx.survey_scale, ctx.dark);
    pass.batch->draw(e.placements, view);
}

void draw_marks(QPainter& p, const std::vector<SurfaceOutlineMark>& marks, bool dark)
{
    const QPen brown = cosmetic(dark ? SOIL_DARK : BROWN), edge = cosmetic(edge_colour(dark));
    p.setBrush(Qt::NoBrush);
    for (const SurfaceOutlineMark& m : marks) {
        if (m.kind == QLatin1String("outline_cross")) {
            p.setPen(edge);
            for (const FillSegment& s : cross_world_segments(m))
                p.drawLine(s.a, s.b);
            continue;
        }
        std::vector<QPointF> ring = mark_world_ring(m);
        if (ring.size() < 2)
            continue;
        // drawPolygon joins the last vertex to the first by itself, so the ring's final point is
        // dropped. The size test before it guards the removal.
        ring.pop_back();
        p.setPen(brown);
        p.drawPolygon(ring_of(ring));
    }
}

// The fill of one entry, after its outline.
void draw_fill(QPainter& p, const AreaFillPaintContext& ctx, const QString& kind, const AreaFillEntry& e,
               FillPass& pass)
{
    const SceneState& st = ctx.state;
    const QColor& ec = pass.edge;
    const QPen& line = pass.line;
    p.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("forest") || kind == QLatin1String("sparse_forest") || kind.endsWith(QLatin1String("_dxf"))) {
        if (kind == QLatin1String("surface_dxf")) {
            // One form is drawn, by precedence: the hexagon mesh, then outline marks, then placed
            // signs.
            if (!e.hex_mesh_segments.empty()) {
                p.setPen(line);
                draw_segments(p, e.hex_mesh_segments);
            } else if (!e.outline_marks.empty()) {
                draw_marks(p, e.outline_marks, ctx.dark);
            } else {
                draw_placements(p, ctx, e, pass);
            }
            return;
        }
        // The "_dxf" kinds end here even with nothing placed. Forest and sparse forest go on to
        // draw trees, which can come only from stored lists, as the block route generates no
        // circles.
        if (!e.placements.empty() || kind.endsWith(QLatin1String("_dxf"))) {
            draw_placements(p, ctx, e, pass);
            return;
        }
        p.setPen(line);
        draw_circles(p, st, e.fill.trees, e.fill.tree_radius);
        if (kind == QLatin1String("sparse_forest"))
            draw_segments(p, e.fill.strokes);
    } else if (kind == QLatin1String("bush")) {
        // Placed signs take precedence; the circles below are the stored form of a bush fill and
        // are drawn when there are none.
        if (!e.placements.empty()) {
            draw_placements(p, ctx, e, pass);
            return;
        }
        p.setPen(line);
        for (const FillCircle& c : e.fill.circles) {
            const double r = ensure_min_radius(c.radius, st);
            if (r <= 0.0 || !std::isfinite(c.east) || !std::isfinite(c.north))
                continue;
            // Set for each circle, since filled and hollow ones may be mixed in one list.
            p.setBrush(c.filled ? QBrush(ec) : QBrush(Qt::NoBrush));
            p.drawEllipse(QPointF(c.east, c.north), r, r);
        }
    } else if (kind == QLatin1String("forest_regrowth") || kind == QLatin1String("garden")) {
        p.setPen(line);
        draw_circles(p, st, e.fill.trees, e.fill.tree_radius);
    } else if (kind == QLatin1String("windfall") || kind == QLatin1String("clearcut")) {
        QPen flat = line;
        // Flat caps end the strokes exactly at the segment ends instead of half a pen width beyond
        // them.
        flat.setCapStyle(Qt::FlatCap);
        p.setPen(flat);
        draw_segments(p, e.fill.lines);
    } else if (kind == QLatin1String("grass") || kind == QLatin1String("tall_grass")) {
        p.setPen(line);
        draw_segments(p, e.fill.strokes);
    } else if (kind == QLatin1String("lawn")) {
        p.setPen(line);
        draw_segments(p, e.fill.strokes);
        for (const FillCircle& c : e.fill.circles) {
            const double r = ensure_min_radius(c.radius, st);
            if (r > 0.0)
                p.drawEllipse(QPointF(c.east, c.north), r, r);
        }
    } else if (kind == QLatin1String("bog")) {
        p.setPen(cosmetic(BOG_GREEN, 1.2));
        draw_segments(p, e.fill.strokes);
    } else if (kind == QLatin1String("reed")) {
        // Tufts are filled shapes without an edge. Those too small to show take the brush colour
        // as dots in draw_rings.
        p.setPen(Qt::NoPen);
        p.setBrush(ec);
        draw_rings(p, st, e.fill.polygons, 3);
    } else if (kind == QLatin1String("stone")) {
        p.setPen(line);
        p.setBrush(ctx.dark ? SOIL_DARK : BROWN);
        draw_rings(p, st, e.fill.triangles, 3, true);
    }
}

// Gravel and boulder: edges dashed one by one (the dash restarts at every vertex), the
// polygons filled under a clip to the contour.
void paint_soil_kind(QPainter& p, const AreaFillPaintContext& ctx, const QString& kind, const AreaFillPayload& payload)
{
    const QColor c = ctx.dark ? SOIL_DARK : (kind == QLatin1String("boulder") ? DARK_BROWN : BROWN);
    // A scale text that is not a positive number counts as 1000, so k is 1; "500" gives 0.5.
    const double k = std::max(1.0, ctx.survey_scale.toDouble() > 0 ? ctx.survey_scale.toDouble() : 1000.0) / 1000.0;
    QPen dashed = cosmetic(c);
    // One dash is k world units long, turned into pixels because the pen is cosmetic with width 1:
    // k = 0.5 at 4 pixels per unit gives 2. The floor keeps the pattern from shrinking to nothing
    // when zoomed far out.
    const double dash = std::max(k * ctx.state.scale, 0.1);
    dashed.setDashPattern({dash, dash});
    for (const AreaFillEntry& e : payload.areas) {
        // These kinds are keyed by record index and not by entry position, which is how
        // area_fill_entry_hook looks them up.
        if (ctx.skip && ctx.skip(kind, e.source_index))
            continue;
        p.setBrush(Qt::NoBrush);
        stroke_outline(p, ctx.state, outline_pen(ctx, dashed, kind, e.source_index), e.contour, true);
        if (e.fill.polygons.empty())
            continue;
        // The clip belongs to this area alone; without the save and restore, clips would intersect
        // and the following areas would vanish.
        p.save();
        QPainterPath clip;
        clip.addPolygon(ring_of(e.contour));
        clip.closeSubpath();
        p.setClipPath(clip, Qt::IntersectClip);
        p.setPen(cosmetic(c));
        p.setBrush(c);
        draw_rings(p, ctx.state, e.fill.polygons, 3);
        p.restore();
    }
}

} // namespace

double ensure_min_radius(double radius, const SceneState& state)
{
    // The negated comparison catches a NaN radius as well as zero and negative ones. Callers take
    // the returned 0 as a sign to draw nothing.
    if (!(radius > 0.0) || !state.valid)
        return 0.0;
    const double scale = std::max(state.scale, 1e-9);
    // A circle smaller than a pixel in radius is raised to one pixel: radius 0.2 at 2 pixels per
    // unit would be 0.4 pixels, so 0.5 is returned.
    return radius * scale >= 1.0 ? radius : 1.0 / scale;
}

void paint_area_fill_kind(QPainter& painter, const AreaFillPaintContext& ctx, const QString& kind,
                          const AreaFillPayload& payload)
{
    if (!ctx.state.valid || payload.areas.empty())
        return;
    painter.save();
    painter.setTransform(ctx.state.transform());
    if (kind == QLatin1String("gravel") || kind == QLatin1String("boulder")) {
        paint_soil_kind(painter, ctx, kind, payload);
        painter.restore();
        return;
    }
    const bool bog = kind == QLatin1String("bog");
    const QPen base = cosmetic(bog ? BOG_GREEN : edge_colour(ctx.dark), 1.0, Qt::DashLine);
    FillPass pass(ctx.dark);
    for (std::size_t i = 0; i < payload.areas.size(); ++i) {
        const AreaFillEntry& e = payload.areas[i];
        const int pos = static_cast<int>(i);
        // The position counts skipped areas too, so the keys of the areas after them do not shift.
        if (ctx.skip && ctx.skip(kind, pos))
            continue;
        painter.setBrush(Qt::NoBrush);
        // Dashes run on around the corners here, unlike the soil kinds, where they restart at each
        // vertex.
        stroke_outline(painter, ctx.state, outline_pen(ctx, base, kind, pos), e.contour, false);
        draw_fill(painter, ctx, kind, e, pass);
    }
    painter.restore();
}

void paint_talus_areas(QPainter& painter, const AreaFillPaintContext& ctx, const std::vector<AreaSymbolRecord>& records)
{
    if (!ctx.state.valid || records.empty())
        return;
    const QColor c = ctx.dark ? SOIL_DARK : BROWN;
    const double k = std::max(1.0, ctx.survey_scale.toDouble() > 0 ? ctx.survey_scale.toDouble() : 1000.0) / 1000.0;
    QPen dashed = cosmetic(c);
    const double dash = std::max(k * ctx.state.scale, 0.1);
    dashed.setDashPattern({dash, dash});
    painter.save();
    painter.setTransform(ctx.state.transform());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int pos = static_cast<int>(i);
        // Talus has no cache slot, so the coordinates are collected at each paint and the position
        // is the record's own index, short contours included.
        const std::vector<QPointF> contour = contour_coords_of(records[i]);
        if (contour.size() < 3 || (ctx.skip && ctx.skip(QStringLiteral("talus"), pos)))
            continue;
        painter.setBrush(Qt::NoBrush);
        stroke_outline(painter, ctx.state, outline_pen(ctx, dashed, QStringLiteral("talus"), pos), contour, true);
        painter.save();
        QPainterPath clip;
        clip.addPolygon(ring_of(contour));
        clip.closeSubpath();
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        for (const TalusCircle& t : records[i].circles) {
            // A stored radius that is zero, negative or NaN falls back to 0.1k, which is 0.05 for
            // a scale of 500. An infinite one is caught by the test below.
            const double r = t.radius > 0.0 ? t.radius : 0.1 * k;
            if (std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(r))
                painter.drawEllipse(QPointF(t.x, t.y), r, r);
        }
        painter.restore();
    }
    painter.restore();
}

void paint_area_contour_preview(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                                const std::vector<QPointF>& picks, const std::optional<QPointF>& mouse)
{
    if (!state.valid || picks.empty())
        return;
    QColor c(0, 200, 0);
    if (kind == QLatin1String("sparse_forest"))
        c = QColor(0, 180, 120);
    else if (kind == QLatin1String("forest_regrowth"))
        c = QColor(0, 160, 0);
    else if (kind == QLatin1String("garden"))
        c = QColor(0, 140, 0);
    else if (kind == QLatin1String("bog"))
        c = BOG_GREEN;
    else if (kind == QLatin1String("bush"))
        c = QColor(0, 150, 0);
    else if (kind == QLatin1String("bush_dxf"))
        c = QColor(0, 120, 80);
    else if (kind == QLatin1String("stone"))
        c = QColor(128, 128, 128);
    else if (kind == QLatin1String("gravel") || kind == QLatin1String("talus"))
        c = dark ? SOIL_DARK : BROWN;
    else if (kind == QLatin1String("boulder"))
        c = dark ? SOIL_DARK : DARK_BROWN;
    std::vector<QPointF> pts;
    // Mapped here because no world transform is set on the painter. The pens below are therefore
    // plain ones with widths in pixels.
    for (const QPointF& w : picks)
        pts.push_back(state.to_screen_coords(w.x(), w.y()));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("landslide")) {
        painter.setPen(QPen(QColor(255, 165, 0), 2, Qt::DashLine));
        // Written as i + 1 < size so that the unsigned index cannot wrap. One pick gives a circle
        // and no line, and the outline is left open.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            painter.drawLine(pts[i], pts[i + 1]);
        painter.setPen(QPen(BROWN, 3));
        for (const QPointF& p : pts)
            painter.drawEllipse(p, 4.0, 4.0);
        painter.restore();
        return;
    }
    painter.setPen(QPen(c, 3));
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        painter.drawLine(pts[i], pts[i + 1]);
    // The line to the cursor is drawn for these two kinds alone. The mouse position is used
    // unmapped, so it must already be in screen coordinates.
    if (mouse && !pts.empty() && (kind == QLatin1String("windfall") || kind == QLatin1String("clearcut")))
        painter.drawLine(pts.back(), *mouse);
    for (const QPointF& p : pts)
        painter.drawEllipse(p, 4.0, 4.0);
    painter.restore();
}
