/*
 * Draws the passing marks of an interaction over a finished canvas, in pixels, straight from the
 * inputs of the call and with nothing kept between calls. Most of the functions open a Restore,
 * which drops the painter's transform, then map world positions through screen_of or screen_poly
 * and draw with cosmetic pens. A position that does not map is left out and the rest of the
 * overlay is still drawn. The delete highlight works per element: draw_delete_highlight guards the
 * painter state and draw_delete_highlight_element picks the trace by element type, reading the
 * positions from the element's data map.
 */
#include "canvas/paint_overlays.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_elements.h"
#include "model/element_keys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using namespace element_geometry;

namespace {

QPen cosmetic(const QColor& c, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(c, width, style);
    p.setCosmetic(true);
    return p;
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Nothing comes back for an invalid state or for a result that is infinite or NaN, so callers can
// test the optional and hand the value straight to QPainter.
std::optional<QPointF> screen_of(const SceneState& state, const QPointF& en)
{
    if (!state.valid)
        return std::nullopt;
    const QPointF s = state.to_screen_coords(en.x(), en.y());
    if (!finite(s))
        return std::nullopt;
    return s;
}

// Saves the painter and drops its transform, so that coordinates mean device-independent pixels
// for the life of the object. The destructor undoes both on every way out of the scope, exceptions
// included. It holds a reference, so the painter has to outlive it.
struct Restore {
    QPainter& p;
    explicit Restore(QPainter& painter) : p(painter) { p.save(); p.resetTransform(); }
    ~Restore() { p.restore(); }
};

} // namespace

void draw_rect_delete_overlay(QPainter& painter, const SceneState& state, bool dark, const RectDeleteOverlay& in)
{
    if (!in.start || !in.end)
        return;
    Restore r(painter);
    // The widget pixels are the fallback. When both world corners are given and both map, they
    // replace it, so the rectangle stays on the ground if the view has moved since the corners
    // were picked. normalized() allows a drag in any direction: from (50, 40) to (10, 90) gives
    // left 10, top 40, width 40, height 50.
    QRectF rect = QRectF(QPointF(*in.start), QPointF(*in.end)).normalized();
    if (in.world_start && in.world_end) {
        const std::optional<QPointF> a = screen_of(state, *in.world_start), b = screen_of(state, *in.world_end);
        if (a && b)
            rect = QRectF(*a, *b).normalized();
    }
    // The mapped points are kept because they are drawn twice: yellow discs before the rectangle
    // and red rings after it. The translucent rectangle fill would otherwise tint the rings.
    std::vector<QPointF> held;
    if (in.points)
        for (const PointPtr& p : *in.points)
            if (p)
                if (std::optional<QPointF> s = screen_of(state, QPointF(p->east, p->north)))
                    held.push_back(*s);
    painter.setPen(cosmetic(QColor(255, 255, 0), 3));
    painter.setBrush(QColor(255, 255, 0, 120));
    for (const QPointF& s : held)
        painter.drawEllipse(s, 8.0, 8.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 180, 80));
    painter.drawRect(rect);
    painter.setPen(cosmetic(dark ? QColor(255, 255, 0) : QColor(0, 200, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.setPen(cosmetic(QColor(255, 0, 0), 3));
    for (const QPointF& s : held)
        painter.drawEllipse(s, 8.0, 8.0);
}

void draw_point_delete_picks(QPainter& painter, const SceneState& state, const std::vector<PointPtr>& points)
{
    Restore r(painter);
    painter.setPen(cosmetic(QColor(255, 0, 0), 3));
    painter.setBrush(Qt::NoBrush);
    for (const PointPtr& p : points)
        if (p)
            if (std::optional<QPointF> s = screen_of(state, QPointF(p->east, p->north)))
                painter.drawEllipse(*s, 6.0, 6.0);
}

void draw_struct_line_overlay(QPainter& painter, const SceneState& state, bool dark, const std::vector<PointPtr>& points)
{
    Restore r(painter);
    std::vector<QPointF> s;
    // Null points and points that do not map are dropped before the line is drawn, so their
    // neighbours are joined directly. With the second of three points dropped, one segment runs
    // from the first to the third.
    for (const PointPtr& p : points)
        if (p)
            if (std::optional<QPointF> q = screen_of(state, QPointF(p->east, p->north)))
                s.push_back(*q);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cosmetic(dark ? QColor(255, 105, 180) : QColor(255, 0, 255), 2));
    for (std::size_t i = 1; i < s.size(); ++i)
        painter.drawLine(s[i - 1], s[i]);
    painter.setPen(cosmetic(QColor(255, 0, 0), 3));
    for (const QPointF& q : s)
        painter.drawEllipse(q, 6.0, 6.0);
}

void draw_edge_flip_preview(QPainter& painter, const SceneState& state, const EdgeFlipEnds& ends)
{
    Restore r(painter);
    // A line needs both of its ends given and mapped; with one missing it is skipped and the other
    // line of the preview is still drawn.
    auto line = [&](const std::optional<QPointF>& a, const std::optional<QPointF>& b, const QPen& pen) {
        if (!a || !b)
            return;
        const std::optional<QPointF> sa = screen_of(state, *a), sb = screen_of(state, *b);
        if (!sa || !sb)
            return;
        painter.setPen(pen);
        painter.drawLine(*sa, *sb);
    };
    line(ends.p1, ends.p2, cosmetic(QColor(255, 140, 0), 3));
    line(ends.opp1, ends.opp2, cosmetic(QColor(255, 0, 255), 2, Qt::DashLine));
}

namespace {

// The anchor is the left end of the text's baseline and also the centre of rotation, because the
// text is drawn at the origin of the moved and turned system. Positive angles turn clockwise on
// screen. Pen and font are those already set on the painter.
void highlight_text(QPainter& painter, const QPointF& screen_anchor, double rotation, const QString& text)
{
    painter.save();
    painter.translate(screen_anchor);
    painter.rotate(rotation);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// Maps without testing the state or the results; draw_delete_highlight and draw_split_overlay have
// returned already when the state is invalid.
QPolygonF screen_poly(const SceneState& state, const std::vector<QPointF>& world)
{
    QPolygonF poly;
    for (const QPointF& p : world)
        poly << state.to_screen_coords(p.x(), p.y());
    return poly;
}

} // namespace

// Sets font, pen and brush and leaves them changed, so the caller puts a save and restore around
// it. World lengths become pixels by the factor s, and text heights that are not stored with the
// element grow with k. False means that the type has no trace here or that its data lacked what
// the trace needs.
bool draw_delete_highlight_element(QPainter& painter, const SceneState& state, double k, const DrawElement& e)
{
    const DataMap& d = e.data;
    const QString& t = e.element_type;
    const double s = state.scale;
    auto scr = [&](const QPointF& p) { return state.to_screen_coords(p.x(), p.y()); };
    QFont hf(QStringLiteral("Arial Narrow"));
    // The floor of 1e-6 keeps a zero or negative scale out of the size computation. This font
    // serves plain text and coordinate leaders; stationing texts and water marks set one of their
    // own below.
    hf.setPixelSize(text_pixel_size(2.0 * k, std::max(s, 1e-6)));
    painter.setFont(hf);
    const QPen red = cosmetic(QColor(255, 0, 0), 2);
    painter.setPen(red);
    painter.setBrush(Qt::NoBrush);
    const double rot = number_at(d, ek::rotation).value_or(0.0);
    if (t == ek::type_line) {
        const std::optional<QPointF> a = pair_of(d.find(ek::p1)), b = pair_of(d.find(ek::p2));
        if (!a || !b)
            return false;
        painter.drawLine(scr(*a), scr(*b));
        return true;
    }
    // The outline and the hatching count separately. Unreadable points are left out, an outline
    // needs two that remain, and a polyline without one still gets its trace from a single
    // readable hatching segment.
    if (t == ek::type_polyline) {
        std::vector<QPointF> pts;
        for (const DataValue* item : items_of(d.find(ek::points)))
            if (std::optional<QPointF> p = pair_of(item))
                pts.push_back(*p);
        bool any = false;
        if (pts.size() >= 2) {
            painter.drawPolyline(screen_poly(state, pts));
            any = true;
        }
        for (const DataValue* seg : items_of(d.find(ek::hatching))) {
            const std::vector<const DataValue*> ends = items_of(seg);
            if (ends.size() != 2)
                continue;
            const std::optional<QPointF> a = pair_of(ends[0]), b = pair_of(ends[1]);
            if (a && b) {
                painter.drawLine(scr(*a), scr(*b));
                any = true;
            }
        }
        return any;
    }
    if (t == ek::type_circle) {
        const std::optional<QPointF> c = pair_of(d.find(ek::center));
        const double r = number_at(d, ek::radius).value_or(0.0);
        // Written as !(r > 0) so that a NaN radius is refused along with zero and negative ones.
        if (!c || !(r > 0))
            return false;
        painter.drawEllipse(scr(*c), r * s, r * s);
        return true;
    }
    if (t == ek::type_arc) {
        const std::optional<ArcGeometry> g = arc_geometry_from_data(d);
        if (!g)
            return false;
        painter.drawPolyline(screen_poly(state, build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg)));
        return true;
    }
    if (t == ek::type_text) {
        const std::optional<QPointF> p = xy_at(d, ek::position);
        const QString text = text_at(d, ek::text);
        if (!p || text.isEmpty())
            return false;
        highlight_text(painter, scr(*p), rot, text);
        return true;
    }
    // The leader line and the text block are independent: either can be missing, and the result is
    // true when at least one was drawn. The text block needs both texts and a text position.
    if (t == ek::type_coord_leader) {
        bool any = false;
        const std::optional<QPointF> p = xy_at(d, ek::point);
        const std::optional<QPointF> end = _coord_leader_leader_end_world(d);
        if (p && end) {
            painter.drawLine(scr(*p), scr(*end));
            any = true;
        }
        const QString north = text_at(d, ek::north_text), east = text_at(d, ek::east_text);
        const std::optional<QPointF> tp = xy_at(d, ek::text_position);
        if (!north.isEmpty() && !east.isEmpty() && tp) {
            const QFontMetricsF fm(hf);
            // Half of k in world units, turned into pixels: k = 1 at 10 pixels per unit gives 5.
            // The shelf line under the upper text is as long as the wider of the two texts plus
            // this gap.
            const double o = 0.5 * k * s;
            const QPointF a = scr(*tp);
            const double w = std::max(fm.horizontalAdvance(north), fm.horizontalAdvance(east)) + o;
            painter.drawLine(a, a + QPointF(w, 0));
            // Positions computed from the data win. Without them the north text stands above the
            // shelf and the east text below it: the descent and the ascent are added to the gap,
            // so that the letters, not their baselines, keep the distance o from the line.
            const std::optional<QPointF> na = _coord_leader_north_text_world(d, k);
            const std::optional<QPointF> ea = _coord_leader_east_text_world(d, k);
            const QPointF ns = na ? scr(*na) : QPointF(a.x() + o, a.y() - o - fm.descent());
            const QPointF es = ea ? scr(*ea) : QPointF(a.x() + o, a.y() + o + fm.ascent());
            highlight_text(painter, ns, number_at(d, ek::north_text_rotation).value_or(rot), north);
            highlight_text(painter, es, number_at(d, ek::east_text_rotation).value_or(rot), east);
            any = true;
        }
        return any;
    }
    if (t == ek::type_stationing_text) {
        const std::optional<QPointF> p = xy_at(d, ek::position);
        const QString text = text_at(d, ek::text);
        if (!p || text.isEmpty())
            return false;
        QFont f(QStringLiteral("Arial Narrow"));
        f.setPixelSize(text_pixel_size(number_at(d, ek::font_size).value_or(3.0), s));
        painter.setFont(f);
        highlight_text(painter, scr(*p), rot, text);
        return true;
    }
    if (t == ek::type_stationing_mark) {
        const std::optional<QPointF> a = pair_of(d.find(ek::start)), b = pair_of(d.find(ek::end));
        if (!a || !b)
            return false;
        painter.drawLine(scr(*a), scr(*b));
        return true;
    }
    const MarkKind kind = mark_kind_of(t);
    if (kind == MarkKind::floor || kind == MarkKind::slope) {
        const std::optional<QPointF> pos = xy_at(d, ek::position);
        const QString text = text_at(d, ek::text);
        if (!pos || text.isEmpty())
            return false;
        painter.save();
        // The symbol is drawn in a system centred on the mark and turned with it. Local vertices
        // have y upwards while the screen has it downwards, hence the minus sign: the vertex (1,
        // 2) at scale 10 is drawn at (10, -20).
        painter.translate(scr(*pos));
        painter.rotate(rot);
        painter.setBrush(QColor(255, 0, 0));
        if (kind == MarkKind::floor) {
            const std::vector<const DataValue*> items = items_of(d.find(ek::triangle_local_vertices));
            QPolygonF tri;
            for (std::size_t i = 0; i < items.size() && i < 3; ++i)
                if (std::optional<QPointF> v = pair_of(items[i]))
                    tri << QPointF(v->x() * s, -v->y() * s);
            // Fewer than three readable vertices make no triangle. The restore comes before the
            // return because the save above would otherwise stay open.
            if (tri.size() < 3) {
                painter.restore();
                return false;
            }
            painter.drawPolygon(tri);
        } else {
            const double r = number_at(d, ek::circle_radius).value_or(0.4) * s;
            painter.drawEllipse(QPointF(0, 0), r, r);
        }
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        // A text of blanks passes the isEmpty test above, so such a mark gets its symbol but no
        // text.
        if (!text.trimmed().isEmpty())
            if (std::optional<QPointF> a = _floor_slope_mark_text_world(d))
                highlight_text(painter, scr(*a), rot, text);
        return true;
    }
    if (kind == MarkKind::water) {
        // Radius and text height fall back to 0.6 units and 1.8 k when the layout holds none above
        // zero; a k that is not positive is passed to the layout as 1.
        const std::optional<WaterEdgeLayout> l = _get_water_edge_layout_from_data(d, k > 0 ? k : 1.0);
        if (!l)
            return false;
        const double r = (l->circle_radius > 0 ? l->circle_radius : 0.6) * s;
        painter.drawEllipse(scr(l->center), r, r);
        painter.drawLine(scr(l->line_start), scr(l->line_end));
        QFont f(QStringLiteral("Arial Narrow"));
        f.setItalic(true);
        f.setPixelSize(text_pixel_size(l->text_height > 0 ? l->text_height : 1.8 * k, s));
        painter.setFont(f);
        const QString top = text_at(d, ek::top_text).trimmed(), bottom = text_at(d, ek::bottom_text).trimmed();
        if (!top.isEmpty())
            highlight_text(painter, scr(l->top_text_pos), number_at(d, ek::top_text_rotation).value_or(rot), top);
        if (!bottom.isEmpty())
            highlight_text(painter, scr(l->bottom_text_pos), number_at(d, ek::bottom_text_rotation).value_or(rot),
                           bottom);
        return true;
    }
    return false;
}

void draw_delete_highlight(QPainter& painter, const SceneState& state, double k,
                           const std::vector<DrawElementPtr>& elements)
{
    if (!state.valid)
        return;
    Restore r(painter);
    for (const DrawElementPtr& e : elements) {
        if (!e)
            continue;
        // The element painter changes font, pen and brush, hence a save around each call. An
        // element that throws is passed over and the loop goes on with the next.
        painter.save();
        try {
            draw_delete_highlight_element(painter, state, k, *e);
        } catch (...) {
        }
        painter.restore();
    }
}

void draw_trim_boundary_chain(QPainter& painter, const SceneState& state, const std::vector<QPointF>& chain,
                              bool closed)
{
    if (!state.valid)
        return;
    QPolygonF poly;
    for (const QPointF& p : chain)
        if (std::optional<QPointF> s = screen_of(state, p))
            poly << *s;
    if (poly.size() < 2)
        return;
    Restore r(painter);
    painter.setPen(cosmetic(QColor(0, 120, 255), 2));
    painter.setBrush(Qt::NoBrush);
    // Two points are joined by one line even when the chain is closed, since a polygon of two
    // points would run over the same segment twice.
    if (poly.size() == 2)
        painter.drawLine(poly[0], poly[1]);
    else if (closed)
        painter.drawPolygon(poly);
    else
        painter.drawPolyline(poly);
}

void draw_split_overlay(QPainter& painter, const SceneState& state, const std::optional<QPointF>& first,
                        const std::optional<QPointF>& second, const std::vector<QPointF>& removed_piece)
{
    if (!state.valid)
        return;
    Restore r(painter);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(cosmetic(QColor(255, 80, 0), 2));
    for (const std::optional<QPointF>& p : {first, second})
        if (p)
            if (std::optional<QPointF> s = screen_of(state, *p))
                painter.drawEllipse(*s, 5.0, 5.0);
    // The dashed piece waits for both split points, while a ring appears as soon as its own point
    // is known.
    if (first && second && removed_piece.size() >= 2) {
        painter.setPen(cosmetic(QColor(255, 0, 0), 3, Qt::DashLine));
        painter.drawPolyline(screen_poly(state, removed_piece));
    }
}
