/*
 * Paints the drawing elements in two passes: geometry in world coordinates under the scene's
 * transform, then texts in screen pixels with the transform reset. render_draw_elements() first
 * sorts the element list into those passes and hands height marks over to the context's pending
 * lists instead of painting them. The context's callbacks for selection, hiding and style are
 * optional, and small wrappers give a neutral answer where one is unset. An exception from one
 * element is swallowed at that element, so a broken record does not stop the rest. A separate
 * entry, draw_rectangle_stairs_fills(), fills closed shapes with the fill colour of the theme.
 */
#include "canvas/paint_elements.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_layers.h"
#include "model/element_keys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using namespace element_geometry;

// --- Context ---

bool ElementPaintContext::selected(const SceneObjectKey& key) const
{
    // An unset callback counts as "not selected"; the other wrappers below treat theirs alike, so
    // a context with few callbacks still paints elements in their plain style.
    return is_selected && is_selected(key);
}

bool ElementPaintContext::excluded(const SceneObjectKey& key) const
{
    return is_drag_excluded && is_drag_excluded(key);
}

bool ElementPaintContext::hidden(const SceneObjectKey& key) const
{
    return is_hidden && is_hidden(key);
}

bool ElementPaintContext::picked(const DrawElement& e) const
{
    if (!picked_for_delete)
        return false;
    // Compares addresses, not uids or contents: a copy of a picked element does not count as
    // picked.
    for (const DrawElementPtr& p : *picked_for_delete)
        if (p.get() == &e)
            return true;
    return false;
}

void ElementPaintContext::override_pen(QPen& pen, const SceneObjectKey& key, double scale) const
{
    if (apply_pen_override)
        apply_pen_override(pen, key, scale);
}

DataMap ElementPaintContext::style_map(const DrawElement& e, const QString& part) const
{
    if (text_style_map)
        return text_style_map(e, part);
    // Without a callback the part is ignored and the element's own data serves as its style.
    return e.data;
}

std::optional<SceneObjectKey> ElementPaintContext::group_of(const DrawElement& e) const
{
    return group_key ? group_key(e) : std::nullopt;
}

DataMap ElementPaintContext::record_of(const SceneObjectKey& key) const
{
    return record ? record(key) : DataMap();
}

bool ElementPaintContext::skip(const DrawElement& e) const
{
    return skip_main_draw && skip_main_draw(e);
}

SceneObjectKey draw_key(const DrawElement& e)
{
    // The element's key is its uid alone; the part and hatch keys below append to it, so a part
    // can be selected, hidden or restyled apart from the whole element.
    return SceneObjectKey{QStringLiteral("draw"), {static_cast<qint64>(e.uid)}};
}

SceneObjectKey draw_part_key(const DrawElement& e, const QString& part)
{
    return SceneObjectKey{QStringLiteral("draw"), {static_cast<qint64>(e.uid), part}};
}

SceneObjectKey draw_hatch_key(const DrawElement& e, std::size_t index)
{
    // The third hatch entry of element 7 gets the values 7, "hatch", 2.
    return SceneObjectKey{QStringLiteral("draw"),
                          {static_cast<qint64>(e.uid), QStringLiteral("hatch"), static_cast<qint64>(index)}};
}

MarkKind mark_kind_of(const QString& element_type)
{
    // Lower-casing makes the match ignore case. A type that matches none of the spellings gives
    // none, and render_draw_elements() then treats it as geometry.
    const QString t = element_type.toLower();
    if (t == QLatin1String("floor_height_mark") || t == QLatin1String("floor_height") ||
        t == QLatin1String("floor_mark") || t == QLatin1String("floor_level_mark"))
        return MarkKind::floor;
    if (t == QLatin1String("slope_height_mark") || t == QLatin1String("slope_height") ||
        t == QLatin1String("slope_mark"))
        return MarkKind::slope;
    if (t == QLatin1String("water_edge_mark") || t == QLatin1String("water_edge") ||
        t == QLatin1String("water_level_mark"))
        return MarkKind::water;
    return MarkKind::none;
}

QColor _get_fill_color(bool dark)
{
    return dark ? QColor(30, 30, 30) : QColor(254, 254, 254);
}

// --- Pens and fonts ---

QPen _line_pen_from_data(const DataMap& data, double k, double scale, bool dark)
{
    const QColor colour = style_colour(data, dark);
    double width = 1.0;
    // A width in pixels wins over one in millimetres, even when its value cannot be read; it then
    // falls back to 1. Both are held to at least 1 pixel.
    if (data.contains(ek::line_width_px)) {
        width = std::max(1.0, number_at(data, ek::line_width_px).value_or(1.0));
    } else if (data.contains(ek::line_width_mm)) {
        const std::optional<double> mm = number_at(data, ek::line_width_mm);
        // For example 0.5 mm with k 1 and a scale of 4 gives 2 pixels; with a scale of 1 the
        // product 0.5 is raised to 1.
        width = mm ? std::max(1.0, *mm * k * scale) : 1.0;
    }
    // Catches an infinite width, which the lower bound lets through. The width divides the dash
    // lengths below, so it has to be finite and above zero.
    if (!std::isfinite(width))
        width = 1.0;
    QPen pen(colour, width);
    // Geometry is painted under the world transform; a cosmetic pen keeps its width in pixels
    // instead of being scaled with it.
    pen.setCosmetic(true);
    // Flat caps end a dash at its exact length. Qt's default square caps would lengthen each dash
    // by a pen width and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QString style = data.contains(ek::line_style) ? text_at(data, ek::line_style) : QStringLiteral("solid");
    auto len = [&](const QString& key, double def) {
        const std::optional<double> v = number_at(data, key);
        return v ? *v : def;
    };
    // Qt counts dash entries in pen widths, not pixels, hence the division: 1 m at a scale of 20
    // with a 2 pixel pen is entry 10, which is 20 pixels on screen. The floor of 0.01 keeps zero,
    // negative and non-finite lengths out of the pattern.
    auto entry = [&](double metres) {
        const double e = metres * scale / width;
        return std::isfinite(e) ? std::max(0.01, e) : 0.01;
    };
    QVector<qreal> pattern;
    if (style == QLatin1String("dash")) {
        pattern = {entry(len(ek::dash_length_m, 1.0 * k)), entry(len(ek::gap_length_m, 1.0 * k))};
    } else if (style == QLatin1String("dash_dot")) {
        const double gap = len(ek::gap_length_m, 1.0 * k);
        // Qt expects an even number of entries, dash and gap in turn, so the gap is given again
        // after the dot.
        pattern = {entry(len(ek::dash_length_m, 1.5 * k)), entry(gap), entry(len(ek::dot_length_m, 0.5 * k)),
                   entry(gap)};
    } else if (style == QLatin1String("dotted")) {
        double dot;
        // The dot's own length comes first, then a fifth of the dash length, then a fifth of k: a
        // dash length of 1.5 without a dot length gives dots of 0.3.
        if (const std::optional<double> d = number_at(data, ek::dot_length_m))
            dot = *d;
        else if (const std::optional<double> d2 = number_at(data, ek::dash_length_m))
            dot = 0.2 * *d2;
        else
            dot = 0.2 * 1.0 * k;
        pattern = {entry(dot), entry(len(ek::gap_length_m, 1.0 * k))};
    }
    // Solid and unknown styles leave the pattern empty, and the pen stays a solid line.
    if (!pattern.isEmpty())
        pen.setDashPattern(pattern);
    return pen;
}

int text_pixel_size(double height_m, double scale)
{
    double px = height_m * scale;
    // A NaN would pass through the clamp and make the cast to int undefined. An infinite product
    // is caught here too and gives 4, not 64.
    if (!std::isfinite(px))
        px = 4.0;
    // In the default rounding mode halves go to the even neighbour: a height of 2 at a scale of
    // 5.25 is 10.5 and gives 10.
    return static_cast<int>(std::nearbyint(std::clamp(px, 4.0, 64.0)));
}

QFont text_font_from_style(const DataMap& style, const QString& default_family, bool default_italic, int pixel_size)
{
    QString family = text_at(style, ek::font_family);
    if (family.isEmpty())
        family = default_family;
    QFont f(family);
    // Qt accepts only pixel sizes above zero, hence the lower bound.
    f.setPixelSize(std::max(1, pixel_size));
    f.setBold(bool_or(style, ek::font_bold, false));
    f.setItalic(bool_or(style, ek::font_italic, default_italic));
    f.setUnderline(bool_or(style, ek::font_underline, false));
    return f;
}

namespace {

QPen theme_pen(bool dark, double width = 1.0)
{
    QPen p(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), width);
    p.setCosmetic(true);
    return p;
}

QPen cosmetic(const QColor& c, double width)
{
    QPen p(c, width);
    p.setCosmetic(true);
    return p;
}

QStringList text_rows(const QString& text)
{
    QString t = text;
    // Windows line ends are reduced first, or each row would keep a carriage return at its end.
    // Blank lines stay as empty rows and hold their place in the spacing.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

// Rows with their baselines at (0, r x line height) in the turned frame at the anchor.
void draw_rows(QPainter& painter, const QPointF& anchor, double rotation_deg, const QString& text)
{
    // The anchor is the start of the first row's baseline. Translating before rotating turns the
    // whole block around that point, and save and restore keep the turn from reaching the next
    // text.
    painter.save();
    painter.translate(anchor);
    painter.rotate(rotation_deg);
    const QFontMetricsF fm(painter.font());
    // The lower bound keeps rows from falling onto one another when the font reports no line
    // spacing.
    const double ls = std::max(1.0, fm.lineSpacing());
    const QStringList rows = text_rows(text);
    for (int r = 0; r < rows.size(); ++r)
        painter.drawText(QPointF(0.0, r * ls), rows[r]);
    painter.restore();
}

std::vector<QPointF> polyline_points(const DataMap& data)
{
    std::vector<QPointF> pts;
    // An unreadable vertex is dropped and its neighbours are joined directly.
    // draw_rectangle_stairs_fills() is stricter and gives up the whole shape.
    for (const DataValue* item : items_of(data.find(ek::points)))
        if (std::optional<QPointF> p = pair_of(item))
            pts.push_back(*p);
    return pts;
}

struct HatchSegment {
    std::size_t index;  // position in the hatching list, skipped entries counted
    QPointF a, b;
};

std::vector<HatchSegment> hatch_segments(const DataMap& data)
{
    std::vector<HatchSegment> out;
    const std::vector<const DataValue*> items = items_of(data.find(ek::hatching));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::vector<const DataValue*> ends = items_of(items[i]);
        if (ends.size() != 2)
            continue;
        const std::optional<QPointF> a = pair_of(ends[0]), b = pair_of(ends[1]);
        // The index is that of the list, not of the result: with entry 1 unreadable, entries 0 and
        // 2 keep the indices 0 and 2. The hatch keys are built from it, so renumbering would apply
        // a hidden flag or an override to the wrong line.
        if (a && b)
            out.push_back({i, *a, *b});
    }
    return out;
}

// A pen of the element's own style with the style override of its key (or part) over it.
QPen overridden(QPen pen, const SceneObjectKey& key, const ElementPaintContext& ctx, const SceneState& state)
{
    // The pen was taken by value, so the caller's own pen stays unchanged and can serve for the
    // next key.
    ctx.override_pen(pen, key, state.scale);
    return pen;
}

QPen element_pen(const DrawElement& e, const SceneObjectKey& key, const ElementPaintContext& ctx, double k,
                 const SceneState& state, bool dark)
{
    // Three layers, later ones on top: the element's own style, the override of its group, then
    // the override of the key itself. Where both overrides set the same property, the key's wins.
    QPen pen = _line_pen_from_data(e.data, k, state.scale, dark);
    if (const std::optional<SceneObjectKey> group = ctx.group_of(e))
        ctx.override_pen(pen, *group, state.scale);
    return overridden(pen, key, ctx, state);
}

void draw_polyline_element(QPainter& painter, const DrawElement& e, const ElementPaintContext& ctx, double k,
                           const SceneState& state, bool dark)
{
    const DataMap& d = e.data;
    const SceneObjectKey key = draw_key(e);
    std::vector<QPointF> pts = polyline_points(d);
    // Hiding the element's key removes the outline alone. The hatch lines below have keys of their
    // own and are drawn even when the outline is hidden or has fewer than two points.
    if (pts.size() >= 2 && !ctx.hidden(key)) {
        const QPen pen = element_pen(e, key, ctx, k, state, dark);
        painter.setPen(pen);
        // A fill needs at least three readable points and is not given to regular polylines;
        // otherwise the points are drawn as an open chain, even with the filled flag set.
        if (flag_at(d, ek::filled) && !flag_at(d, ek::is_regular_polyline) && pts.size() >= 3) {
            if (pts.front() != pts.back())
                pts.push_back(pts.front());
            painter.setBrush(pen.color());
            painter.drawPolygon(QPolygonF(QVector<QPointF>(pts.begin(), pts.end())));
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF(QVector<QPointF>(pts.begin(), pts.end())));
        }
    }
    painter.setBrush(Qt::NoBrush);
    // Hatch lines start from the element's own style without the overrides of the group or the
    // outline. Each line gets a fresh copy of this pen, so one line's override does not carry over
    // to the next.
    const QPen own = _line_pen_from_data(d, k, state.scale, dark);
    for (const HatchSegment& h : hatch_segments(d)) {
        const SceneObjectKey hkey = draw_hatch_key(e, h.index);
        if (ctx.hidden(hkey))
            continue;
        painter.setPen(overridden(own, hkey, ctx, state));
        painter.drawLine(h.a, h.b);
    }
}

void draw_geometry(QPainter& painter, const DrawElement& e, const ElementPaintContext& ctx, double k,
                   const SceneState& state, bool dark)
{
    const DataMap& d = e.data;
    const QString& type = e.element_type;
    const SceneObjectKey key = draw_key(e);
    // Polylines must branch off before the hidden test below, because a hidden outline may still
    // have visible hatch lines.
    if (type == ek::type_polyline) {
        draw_polyline_element(painter, e, ctx, k, state, dark);
        return;
    }
    if (ctx.hidden(key))
        return;
    if (type == ek::type_line) {
        // A missing end stands for the origin, while an end that is present but unreadable gives
        // nothing and drops the line.
        const std::optional<QPointF> a = d.contains(ek::p1) ? pair_of(d.find(ek::p1)) : QPointF(0, 0);
        const std::optional<QPointF> b = d.contains(ek::p2) ? pair_of(d.find(ek::p2)) : QPointF(0, 0);
        if (!a || !b)
            return;
        painter.setPen(element_pen(e, key, ctx, k, state, dark));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(*a, *b);
    } else if (type == ek::type_circle) {
        if (!d.contains(ek::center))
            return;
        const std::optional<QPointF> c = pair_of(d.find(ek::center));
        // A missing radius becomes 0 and an unreadable one -1; both fail the test below. It is
        // written as a negation so that NaN fails as well.
        const double r = d.contains(ek::radius) ? number_at(d, ek::radius).value_or(-1.0) : 0.0;
        if (!c || !(r > 0.0))
            return;
        const QPen pen = element_pen(e, key, ctx, k, state, dark);
        painter.setPen(pen);
        painter.setBrush(flag_at(d, ek::filled) ? QBrush(pen.color()) : QBrush(Qt::NoBrush));
        painter.drawEllipse(*c, r, r);
        // Clears the fill so that it does not stay on the painter for whatever is drawn next.
        painter.setBrush(Qt::NoBrush);
    } else if (type == ek::type_arc) {
        const std::optional<ArcGeometry> g = arc_geometry_from_data(d);
        if (!g)
            return;
        // The arc is drawn as a chain of points in world coordinates, and fewer than two of them
        // make no line.
        const std::vector<QPointF> pts = build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg);
        if (pts.size() < 2)
            return;
        painter.setPen(element_pen(e, key, ctx, k, state, dark));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF(QVector<QPointF>(pts.begin(), pts.end())));
    } else if (type == ek::type_coord_leader) {
        const std::optional<QPointF> p = xy_at(d, ek::point);
        const std::optional<QPointF> t = xy_at(d, ek::text_position);
        const std::optional<QPointF> end = _coord_leader_leader_end_world(d);
        if (!p || !t || !end)
            return;
        const SceneObjectKey leader = draw_part_key(e, ek::part_leader);
        // The leader line has its own part key, so this test comes on top of the one for the whole
        // element. A selected or dragged leader is left out of this pass. The coordinate texts
        // follow in the screen pass, in draw_leader_texts().
        if (ctx.selected(leader) || ctx.excluded(leader) || ctx.hidden(leader))
            return;
        painter.setPen(overridden(theme_pen(dark), leader, ctx, state));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(*p, *end);
    } else if (type == ek::type_stationing_mark) {
        const std::optional<QPointF> a = pair_of(d.find(ek::start)), b = pair_of(d.find(ek::end));
        if (!a || !b)
            return;
        // The red of a delete pick skips the style override, so an override cannot cover the
        // highlight.
        if (ctx.picked(e))
            painter.setPen(cosmetic(QColor(255, 0, 0), 2));
        else
            painter.setPen(overridden(cosmetic(style_colour(d, dark), 1), key, ctx, state));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(*a, *b);
    }
}

void draw_text_element(QPainter& painter, const DrawElement& e, const ElementPaintContext& ctx, double k,
                       const SceneState& state, bool dark, const QFont& default_font)
{
    const DataMap& d = e.data;
    const SceneObjectKey key = draw_key(e);
    const DataMap style = ctx.style_map(e, QString());
    const std::optional<QPointF> pos = xy_at(d, ek::position);
    const QString text = text_at(d, ek::text);
    const double rotation = number_at(d, ek::rotation).value_or(0.0);
    const bool selected = ctx.selected(key);
    const bool picked = ctx.picked(e);
    const bool stationing = e.element_type == ek::type_stationing_text;
    const bool dimension = e.element_type == ek::type_dimension_text;

    double height;
    // Stationing texts fall back from the style's size to the element's own font_size and then to
    // a fixed 3.0. The other texts fall back to 2.0 times k, so their default follows k.
    if (stationing) {
        height = number_at(style, ek::font_size_m).value_or(number_at(d, ek::font_size).value_or(3.0));
    } else {
        height = number_at(style, ek::font_size_m).value_or(2.0 * k);
    }
    // The same limits as in text_pixel_size() but without rounding: the selection frame of a
    // dimension text takes this value, while the font below needs the whole number.
    const double raw_px = std::clamp(height * state.scale, 4.0, 64.0);
    const int px = text_pixel_size(height, state.scale);
    if (!pos || text.isEmpty() || ctx.hidden(key))
        return;

    if (dimension) {
        // While the text grip of the parent dimension is dragged, the text is left out here. The
        // parent is looked up in the element list, so without a list the test is skipped.
        if (ctx.dimension_text_dragged && ctx.elements) {
            const DrawElementPtr parent = find_parent_dimension(e, *ctx.elements);
            if (parent && ctx.dimension_text_dragged(*parent))
                return;
        }
        DataMap ts = d;
        // Copies the six listed style keys and only where the source has them, so a record can
        // restyle the text but not change its wording or position.
        const auto lay = [&ts](const DataMap& from) {
            for (const QString& sk : {ek::font_family, ek::font_size_m, ek::font_bold, ek::font_italic,
                                      ek::font_underline, ek::color})
                if (const DataValue* v = from.find(sk))
                    ts.set(sk, *v);
        };
        // A grouped text starts from its own data, then takes the group's record and then its own,
        // so its own setting wins: a colour in the group's record and a size in the text's own
        // record both take effect.
        if (const std::optional<SceneObjectKey> group = ctx.group_of(e)) {
            lay(ctx.record_of(*group));
            lay(ctx.record_of(key));
        } else {
            lay(style);
        }
        // Selecting the group marks the text as well, even when its own key is not selected.
        const bool dim_selected =
            selected || (ctx.is_dimension_group_selected && ctx.is_dimension_group_selected(e));
        paint_dimension_text_screen(painter, state, ts, dim_selected, dark);
        if (dim_selected) {
            // The text is already painted by now; a failure while the frame's data is put together
            // or drawn costs the frame alone.
            try {
                const QPointF anchor = state.to_screen_coords(pos->x(), pos->y());
                DataMap pick = ts;
                pick.set(QStringLiteral("anchor"), DataValue::pair(anchor.x(), anchor.y()));
                pick.set(QStringLiteral("font_px"), raw_px);
                pick.set(QStringLiteral("rotation_deg"), dimension_text_screen_rotation_deg(rotation));
                pick.set(ek::text, text);
                const QString ah = text_at(ts, ek::align_h), av = text_at(ts, ek::align_v);
                pick.set(ek::align_h, ah.isEmpty() ? QStringLiteral("center") : ah);
                pick.set(ek::align_v, av.isEmpty() ? QStringLiteral("middle") : av);
                pick.set(ek::anchor_corner, text_at(ts, ek::anchor_corner));
                pick.set(ek::font_family, text_at(ts, ek::font_family));
                for (const QString& fk : {ek::font_bold, ek::font_italic, ek::font_underline})
                    pick.set(fk, bool_or(ts, fk, false));
                // The baseline comes from the merged style alone. The copy began as the element's
                // data and may still hold a baseline from there, so it is removed when the style
                // has none.
                if (const DataValue* b = style.find(ek::baseline_deg))
                    pick.set(ek::baseline_deg, *b);
                else
                    pick.remove(ek::baseline_deg);
                paint_dimension_text_selection_rect_screen(painter, pick);
            } catch (...) {
            }
        }
        return;
    }

    const QPointF anchor = state.to_screen_coords(pos->x(), pos->y());
    // Texts are italic by default, stationing texts upright; a font_italic entry in the style
    // decides over both.
    painter.setFont(text_font_from_style(style, QStringLiteral("Arial Narrow"), !stationing, px));
    // Selection comes before a delete pick, and a pick turns only stationing texts red. Other
    // texts keep their style colour when picked.
    if (selected)
        painter.setPen(cosmetic(QColor(0, 120, 255), 2));
    else if (stationing && picked)
        painter.setPen(cosmetic(QColor(255, 0, 0), 2));
    else
        painter.setPen(cosmetic(style_colour(style, dark), 1));
    draw_rows(painter, anchor, rotation, text);
    if (stationing) {
        painter.setFont(default_font);
        painter.setPen(theme_pen(dark));
    }
}

void draw_leader_texts(QPainter& painter, const DrawElement& e, const ElementPaintContext& ctx, double k,
                       const SceneState& state, bool dark)
{
    const DataMap& d = e.data;
    if (!pair_of(d.find(ek::text_position)))
        return;
    const QString north = text_at(d, ek::north_text).trimmed();
    // Both texts are needed: if either is blank, the other and the underline are not drawn.
    const QString east = text_at(d, ek::east_text).trimmed();
    if (north.isEmpty() || east.isEmpty())
        return;
    const auto [us, ue] = _coord_leader_underline_world_endpoints(d, k);
    const SceneObjectKey ukey = draw_part_key(e, ek::part_underline);
    // A selected underline is left out of this pass, whereas a selected text below is still drawn,
    // in blue.
    if (us && ue && !ctx.selected(ukey) && !ctx.excluded(ukey) && !ctx.hidden(ukey)) {
        QPen pen = theme_pen(dark);
        ctx.override_pen(pen, ukey, state.scale);
        painter.setPen(pen);
        painter.drawLine(state.to_screen_coords(us->x(), us->y()), state.to_screen_coords(ue->x(), ue->y()));
    }
    const double common = number_at(d, ek::rotation).value_or(0.0);
    // Draws one of the two coordinate texts under its own part key, so each can be hidden,
    // dragged, selected and styled without the other. The part decides which entry of the data
    // supplies the wording.
    auto one = [&](const QString& part, const std::optional<QPointF>& at, const QString& rot_key) {
        const SceneObjectKey key = draw_part_key(e, part);
        if (!at || ctx.excluded(key) || ctx.hidden(key))
            return;
        const DataMap style = ctx.style_map(e, part);
        const double h = number_at(style, ek::font_size_m).value_or(2.0 * k);
        painter.setFont(text_font_from_style(style, QStringLiteral("Arial Narrow"), true, text_pixel_size(h, state.scale)));
        QPen pen = ctx.selected(key) ? cosmetic(QColor(0, 120, 255), 2)
                                     : cosmetic(style_colour(style, dark), 1);
        // Applied after the selection colour is chosen, so an override can still change the pen of
        // a selected text.
        ctx.override_pen(pen, key, state.scale);
        painter.setPen(pen);
        // A text without a rotation of its own takes the one shared by the whole element.
        const double rot = number_at(d, rot_key).value_or(common);
        painter.save();
        painter.translate(state.to_screen_coords(at->x(), at->y()));
        painter.rotate(rot);
        painter.drawText(QPointF(0, 0), text_at(d, part == ek::part_north_text ? ek::north_text : ek::east_text));
        painter.restore();
    };
    one(ek::part_north_text, _coord_leader_north_text_world(d, k), ek::north_text_rotation);
    one(ek::part_east_text, _coord_leader_east_text_world(d, k), ek::east_text_rotation);
}

} // namespace

void render_draw_elements(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx)
{
    // The dimension previews show also before the first drawing element exists.
    const bool previews = ctx.dimension_preview_world || ctx.dimension_preview_screen;
    if (!state.valid || !ctx.draw_switch || !ctx.elements || (ctx.elements->empty() && !previews))
        return;
    const double k = ctx.k();
    // Plain pointers into the context's list, which must therefore keep its elements until both
    // passes are done.
    std::vector<const DrawElement*> geometry, texts;
    for (const DrawElementPtr& ep : *ctx.elements) {
        if (!ep || !ep->draw || ctx.skip(*ep))
            continue;
        const QString& t = ep->element_type;
        // The dimension records themselves are passed over; their text elements are separate
        // entries and go to the text pass.
        if (t == ek::type_aligned_dimension || t == ek::type_angular_dimension)
            continue;
        if (t == ek::type_text || t == ek::type_dimension_text || t == ek::type_stationing_text) {
            texts.push_back(ep.get());
            continue;
        }
        // The continue statements here go on with the next element, so a height mark does not
        // reach the geometry list even when no pending list is set. The break of the last case
        // leaves only the switch.
        switch (mark_kind_of(t)) {
        case MarkKind::floor:
            if (ctx.pending_floor)
                ctx.pending_floor->push_back(ep);
            continue;
        case MarkKind::slope:
            if (ctx.pending_slope)
                ctx.pending_slope->push_back(ep);
            continue;
        case MarkKind::water:
            if (ctx.pending_water)
                ctx.pending_water->push_back(ep);
            continue;
        case MarkKind::none:
            break;
        }
        geometry.push_back(ep.get());
    }

    painter.save();
    try {
        // Replaces the painter's transform instead of adding to it; the save and restore around
        // the pass bring the old one back.
        painter.setTransform(state.transform());
        painter.setPen(theme_pen(dark));
        painter.setBrush(Qt::NoBrush);
        for (const DrawElement* e : geometry) {
            try {
                draw_geometry(painter, *e, ctx, k, state, dark);
            } catch (...) {
            }
        }
        if (ctx.dimension_preview_world) {
            try {
                ctx.dimension_preview_world(painter, state);
            } catch (...) {
            }
        }
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();

    painter.save();
    try {
        // Text is placed by converting each anchor to screen coordinates, so the scene's transform
        // must be off here or it would be applied twice.
        painter.resetTransform();
        // Drawn before the element texts, which therefore lie on top of the preview.
        if (ctx.dimension_preview_screen) {
            try {
                ctx.dimension_preview_screen(painter, state);
            } catch (...) {
            }
        }
        QFont def(QStringLiteral("Arial Narrow"));
        // The same default height as for texts without a size: with k 1 and a scale of 10 it is 20
        // pixels.
        def.setPixelSize(text_pixel_size(2.0 * k, state.scale));
        painter.setFont(def);
        painter.setPen(theme_pen(dark));
        for (const DrawElement* e : texts) {
            try {
                draw_text_element(painter, *e, ctx, k, state, dark, def);
            } catch (...) {
            }
        }
        // Goes through the geometry list again, as leaders have their line in the world pass and
        // their texts here, above the other element texts.
        for (const DrawElement* e : geometry) {
            if (e->element_type != ek::type_coord_leader)
                continue;
            try {
                draw_leader_texts(painter, *e, ctx, k, state, dark);
            } catch (...) {
            }
        }
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

bool element_masks_below(const DrawElement& e)
{
    if (e.element_type != ek::type_polyline || flag_at(e.data, ek::is_regular_polyline))
        return false;
    const std::vector<const DataValue*> items = items_of(e.data.find(ek::points));
    // Any one of these marks a shape: the polygon flag, a hatching entry even if empty, or exactly
    // five points, which fits a rectangle whose first corner is repeated at the end. Each still
    // has to pass the closing test below.
    const bool shape = flag_at(e.data, ek::is_polygon) || e.data.contains(ek::hatching) || items.size() == 5;
    // Four entries are the least: a triangle with its first corner repeated.
    if (!shape || items.size() < 4)
        return false;
    auto exactly_two = [](const DataValue* v) {
        return v && ((v->is_pair()) || (v->is_list() && v->as_list().size() == 2));
    };
    // Only the two end vertices are checked for their form, since they decide whether the ring is
    // closed; an unreadable one in between is met by draw_rectangle_stairs_fills().
    if (!exactly_two(items.front()) || !exactly_two(items.back()))
        return false;
    const std::optional<QPointF> a = pair_of(items.front()), b = pair_of(items.back());
    // Closed means that the ends agree within 1e-6 on each axis: a gap of 0.0000005 passes, one of
    // 0.001 leaves the polyline open.
    return a && b && std::abs(a->x() - b->x()) <= 1e-6 && std::abs(a->y() - b->y()) <= 1e-6;
}

void draw_rectangle_stairs_fills(QPainter& painter, const SceneState& state, bool dark,
                                 const ElementPaintContext& ctx)
{
    try {
        if (!ctx.draw_switch || !ctx.elements || ctx.elements->empty() || !state.valid)
            return;
        painter.save();
        // The corners are converted to screen coordinates one by one, so the painter must carry no
        // transform of its own here. Without a pen the fill adds no outline.
        painter.resetTransform();
        painter.setPen(Qt::NoPen);
        painter.setBrush(_get_fill_color(dark));
        for (const DrawElementPtr& ep : *ctx.elements) {
            try {
                if (!ep || !ep->draw || ctx.skip(*ep) || !element_masks_below(*ep) || ctx.hidden(draw_key(*ep)))
                    continue;
                const std::vector<const DataValue*> items = items_of(ep->data.find(ek::points));
                QPolygonF ring;
                // The last entry repeats the first, as element_masks_below() has checked, and is
                // left out: five entries give four corners, and drawPolygon closes the ring
                // itself.
                for (std::size_t i = 0; i + 1 < items.size(); ++i) {
                    const std::optional<QPointF> p = pair_of(items[i]);
                    // A ring with a corner missing would cover the wrong area, so the exception
                    // drops this shape and the loop goes on with the next element.
                    if (!p)
                        throw std::runtime_error("bad vertex");
                    ring << state.to_screen_coords(p->x(), p->y());
                }
                painter.drawPolygon(ring);
            } catch (...) {
            }
        }
        painter.restore();
    } catch (...) {
    }
}
