/*
 * Paints elevation marks (a filled triangle or disc with text, and a circle with a line and two
 * texts) and the live previews of a text or mark being placed. The layer call puts the painter on
 * an identity transform, runs the floor, slope and water lists through their painters and empties
 * them. Floor and slope marks share one routine that a flag steers, as do their previews.
 * Positions come from the state's screen mapping and sizes in metres are multiplied by its scale,
 * so the mark painters expect a painter without a world transform.
 */
#include "canvas/paint_marks.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_layers.h"
#include "model/element_keys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using namespace element_geometry;

namespace {

// The width stays in screen pixels whatever transform the painter holds, so outlines do not
// thicken with zoom.
QPen cosmetic(const QColor& c, double width)
{
    QPen p(c, width);
    p.setCosmetic(true);
    return p;
}

QColor theme_colour(bool dark)
{
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// Pixels per metre, floored at 1e-6 so that a zero or negative scale can neither collapse sizes to
// nothing nor mirror them.
double ppm_of(const SceneState& state)
{
    return std::max(state.scale, 1e-6);
}

// A rotation value: 0 when missing; nothing when present but not a number.
std::optional<double> rotation_of(const DataMap& d, const QString& key)
{
    const DataValue* v = d.find(key);
    if (!v || v->is_null())
        return 0.0;
    return number_of(v);
}

// The text of a mark part with its font, pen and turn, baseline starting at the anchor.
void draw_mark_text(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                    const DrawElement& e, const QString& part, const QPointF& world_anchor, double rotation,
                    const QString& text, double default_height, bool picked)
{
    // The hidden test sits here for all mark texts; the excluded test is left to the callers,
    // which make it before calling.
    const SceneObjectKey key = draw_part_key(e, part);
    if (ctx.hidden(key))
        return;
    const DataMap style = ctx.style_map(e, part);
    const double h = number_at(style, ek::font_size_m).value_or(default_height);
    painter.setFont(text_font_from_style(style, QStringLiteral("Arial Narrow"), true, text_pixel_size(h, ppm_of(state))));
    const bool selected = ctx.selected(key);
    // For a text, selection (blue) wins over a pick (red), and both replace the style colour. The
    // override comes after this choice, so it works on the pen that was chosen.
    QPen pen = selected ? cosmetic(QColor(0, 120, 255), 2)
                        : picked ? cosmetic(QColor(255, 0, 0), 2)
                                 : cosmetic(style_colour(style, dark), 1);
    ctx.override_pen(pen, key, state.scale);
    painter.setPen(pen);
    painter.save();
    // Moving to the anchor before turning makes the text rotate about the start of its baseline;
    // in the other order the anchor itself would swing around the widget's corner. Positive angles
    // turn clockwise on screen.
    painter.translate(state.to_screen_coords(world_anchor.x(), world_anchor.y()));
    painter.rotate(rotation);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// Fill and outline of a floor triangle or slope disc, then its text.
bool paint_height_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                       const DrawElement& e, bool floor)
{
    const DataMap& d = e.data;
    const std::optional<QPointF> pos = xy_at(d, ek::position);
    if (!pos)
        return false;
    // A missing rotation counts as 0, but one that is present and not a number rejects the whole
    // mark, text included, before anything is painted.
    const std::optional<double> rot = rotation_of(d, ek::rotation);
    if (!rot)
        return false;
    const double k = ctx.k();
    const double ppm = ppm_of(state);
    const bool picked = ctx.picked(e);
    const QString part = floor ? ek::part_triangle : ek::part_circle;
    const SceneObjectKey key = draw_part_key(e, part);
    // Excluding or hiding the shape skips just this block; the text below has a key of its own and
    // can still appear.
    if (!ctx.excluded(key) && !ctx.hidden(key)) {
        QPen pen = picked ? cosmetic(QColor(255, 0, 0), 2) : cosmetic(theme_colour(dark), 1);
        // The override runs before the fill is taken from the pen, so a recoloured outline carries
        // its colour inside. A picked mark is filled red regardless.
        ctx.override_pen(pen, key, state.scale);
        // The solid triangle or disc takes the colour its record gives the outline.
        const QColor fill = picked ? QColor(255, 0, 0) : pen.color();
        painter.save();
        painter.translate(state.to_screen_coords(pos->x(), pos->y()));
        painter.rotate(*rot);
        painter.setPen(pen);
        painter.setBrush(fill);
        if (floor) {
            std::vector<QPointF> local;
            const std::vector<const DataValue*> items = items_of(d.find(ek::triangle_local_vertices));
            // Stored vertices count only as a complete set: the first three are read, and if one
            // of them is no readable pair the default triangle replaces them all.
            if (items.size() >= 3) {
                for (int i = 0; i < 3; ++i)
                    if (std::optional<QPointF> p = pair_of(items[i]))
                        local.push_back(*p);
            }
            if (local.size() < 3)
                local = floor_mark_default_triangle(k);
            QPolygonF tri;
            // Local vertices are metres with y upwards while screen y grows downwards, hence the
            // sign. At 10 pixels per metre, (0.6, 1.0) becomes (6, -10).
            for (const QPointF& p : local)
                tri << QPointF(p.x() * ppm, -p.y() * ppm);
            painter.drawPolygon(tri);
        } else {
            // The default radius follows the drawing scale, but a stored one is used as it is,
            // without k. With k = 0.5 and 20 pixels per metre the default is 0.2 m, or 4 pixels.
            double r = 0.4 * k;
            if (const std::optional<double> cr = number_at(d, ek::circle_radius))
                r = *cr;
            painter.drawEllipse(QPointF(0, 0), r * ppm, r * ppm);
        }
        painter.restore();
    }
    const std::optional<QPointF> anchor = _floor_slope_mark_text_world(d);
    const QString text = text_at(d, ek::text).trimmed();
    if (anchor && !text.isEmpty() && !ctx.excluded(draw_part_key(e, ek::part_text)))
        draw_mark_text(painter, state, dark, ctx, e, ek::part_text, *anchor, *rot, text, 2.0 * k, picked);
    // True means the data gave a position and a rotation, not that something was drawn: every part
    // may have been hidden or excluded.
    return true;
}

} // namespace

bool paint_floor_height_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                             const DrawElement& e)
{
    return paint_height_mark(painter, state, dark, ctx, e, true);
}

bool paint_slope_height_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                             const DrawElement& e)
{
    return paint_height_mark(painter, state, dark, ctx, e, false);
}

bool paint_water_edge_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                           const DrawElement& e)
{
    const DataMap& d = e.data;
    // Without a positive survey scale the sizes are taken at k = 1 and the context's own factor is
    // not asked for.
    const double k = ctx.survey_scale > 0 ? ctx.k() : 1.0;
    const std::optional<WaterEdgeLayout> l = _get_water_edge_layout_from_data(d, k);
    if (!l)
        return false;
    const QString top = text_at(d, ek::top_text).trimmed();
    const QString bottom = text_at(d, ek::bottom_text).trimmed();
    // This height is a fallback for both texts; a font size in the style of the text part takes
    // precedence in draw_mark_text.
    const double text_h = l->text_height > 0 ? l->text_height : 1.8 * k;
    const bool picked = ctx.picked(e);
    const bool circle_sel = ctx.selected(draw_part_key(e, ek::part_circle));
    const bool line_sel = ctx.selected(draw_part_key(e, ek::part_line));
    QPen circle_pen, line_pen;
    QColor circle_fill = _get_fill_color(dark);
    // Order of precedence: a pick turns circle and line red, with a pink fill; next a selected
    // circle goes red, and a line selected with it is red too; otherwise a selected line alone is
    // blue.
    if (picked) {
        circle_pen = cosmetic(QColor(255, 0, 0), 2);
        circle_fill = QColor(255, 200, 200);
        line_pen = cosmetic(QColor(255, 0, 0), 2);
    } else if (circle_sel) {
        circle_pen = cosmetic(QColor(255, 0, 0), 1);
        line_pen = cosmetic(line_sel ? QColor(255, 0, 0) : theme_colour(dark), 1);
    } else {
        circle_pen = cosmetic(QColor(0, 128, 0), 1);
        line_pen = cosmetic(line_sel ? QColor(0, 120, 255) : theme_colour(dark), 1);
    }
    // Turns the two texts alone, each unless it has a rotation of its own. The circle and line are
    // drawn straight from the layout's plane points. Unlike floor and slope marks, no value here
    // rejects the mark.
    const double rot = number_at(d, ek::rotation).value_or(0.0);
    const SceneObjectKey circle_key = draw_part_key(e, ek::part_circle);
    ctx.override_pen(circle_pen, circle_key, state.scale);
    if (!ctx.excluded(circle_key) && !ctx.hidden(circle_key)) {
        const double r = (l->circle_radius > 0 ? l->circle_radius : 0.6) * state.scale;
        painter.setPen(circle_pen);
        painter.setBrush(circle_fill);
        painter.drawEllipse(state.to_screen_coords(l->center.x(), l->center.y()), r, r);
        painter.setBrush(Qt::NoBrush);
    }
    const SceneObjectKey line_key = draw_part_key(e, ek::part_line);
    if (!ctx.excluded(line_key) && !ctx.hidden(line_key)) {
        ctx.override_pen(line_pen, line_key, state.scale);
        painter.setPen(line_pen);
        painter.drawLine(state.to_screen_coords(l->line_start.x(), l->line_start.y()),
                         state.to_screen_coords(l->line_end.x(), l->line_end.y()));
    }
    if (!top.isEmpty() && !ctx.excluded(draw_part_key(e, ek::part_top_text)))
        draw_mark_text(painter, state, dark, ctx, e, ek::part_top_text, l->top_text_pos,
                       number_at(d, ek::top_text_rotation).value_or(rot), top, text_h, picked);
    if (!bottom.isEmpty() && !ctx.excluded(draw_part_key(e, ek::part_bottom_text)))
        draw_mark_text(painter, state, dark, ctx, e, ek::part_bottom_text, l->bottom_text_pos,
                       number_at(d, ek::bottom_text_rotation).value_or(rot), bottom, text_h, picked);
    return true;
}

// Consumes its lists: after a drawn pass all three are empty and must be filled again for the next
// one. When the switch is off or the state is not valid it returns at once and leaves them
// untouched.
void draw_elevation_height_marks_layer(QPainter& painter, const SceneState& state, bool dark,
                                       const ElementPaintContext& ctx, std::vector<DrawElementPtr>& floor,
                                       std::vector<DrawElementPtr>& slope, std::vector<DrawElementPtr>& water)
{
    if (!ctx.draw_switch || !state.valid)
        return;
    painter.save();
    // to_screen_coords already yields final pixel positions, so a transform left on the painter
    // would be applied a second time.
    painter.resetTransform();
    auto run = [&](std::vector<DrawElementPtr>& list, bool (*paint)(QPainter&, const SceneState&, bool,
                                                                    const ElementPaintContext&, const DrawElement&)) {
        for (const DrawElementPtr& e : list) {
            if (!e)
                continue;
            // The save and restore keep one mark's pen, brush, font and turn from reaching the
            // next. A mark that throws is dropped and the loop goes on with the following one.
            painter.save();
            try {
                paint(painter, state, dark, ctx, *e);
            } catch (...) {
            }
            painter.restore();
        }
        list.clear();
    };
    // Later lists paint over earlier ones, so water edge marks end up on top of slope marks, and
    // those on top of floor marks.
    run(floor, &paint_floor_height_mark);
    run(slope, &paint_slope_height_mark);
    run(water, &paint_water_edge_mark);
    painter.restore();
}

// --- Previews ---

void draw_interactive_text_preview(QPainter& painter, const SceneState& state, bool dark, const TextPreviewInput& in)
{
    if (!in.mode || !in.position || !in.content || !state.valid)
        return;
    const QPointF anchor = state.to_screen_coords(in.position->x(), in.position->y());
    const DataMap& st = in.style;
    double h = 2.0;
    if (const std::optional<double> v = number_at(st, ek::font_size_m))
        h = *v;
    QFont f = text_font_from_style(st, QStringLiteral("Open Sans"), false, text_pixel_size(h, state.scale));
    // The canvas theme: black (the default colour) reads as white on the dark canvas.
    const QColor colour = _color_from_style(st, dark ? QColor(255, 255, 255) : QColor(0, 0, 0), dark);
    const QFontMetricsF fm(f);
    QString norm = *in.content;
    // Done before the caret is clamped, so the cursor index counts a line break as one character:
    // a, CR LF, b has positions 0 to 3.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The text being composed stands at the caret, underlined, and the caret after it.
    const int caret = std::clamp(in.cursor_index, 0, static_cast<int>(norm.size()));
    // With "ab", caret 1 and composed text "xy" the shown text is "axyb" and preedit_end is 3.
    // Everything below measures this combined text.
    norm.insert(caret, in.preedit);
    const int preedit_end = caret + static_cast<int>(in.preedit.size());
    // Empty text still splits into one empty row, so the frame and the caret keep the height of a
    // line.
    const QStringList rows = norm.split(QLatin1Char('\n'));
    const double ls = std::max(1.0, fm.lineSpacing());
    double w = 0.0;
    for (const QString& r : rows)
        w = std::max(w, fm.horizontalAdvance(r));
    // Keeps the frame visible around empty or very short text: at least 8 pixels, or 0.6 of the
    // font size when that is more, as 12 for a 20 pixel font.
    w = std::max(w, std::max(8.0, 0.6 * f.pixelSize()));
    const double height = ls * rows.size();
    const double ascent = fm.ascent(), descent = fm.descent();
    const double pad = 4.0;
    const bool rotating = in.stage && *in.stage == QLatin1String("rotating");
    painter.save();
    painter.resetTransform();
    painter.translate(anchor);
    if (rotating)
        painter.rotate(in.rotation);
    QPen frame(QColor(0, 120, 255), 1, Qt::DashLine);
    frame.setCosmetic(true);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // The origin is the first row's baseline, not its top, so the frame starts one ascent plus the
    // padding above it.
    painter.drawRect(QRectF(-pad, -ascent - pad, w + 2 * pad, height + descent + 2 * pad));
    painter.setFont(f);
    QPen tp(colour, 1);
    tp.setCosmetic(true);
    painter.setPen(tp);
    for (int r = 0; r < rows.size(); ++r)
        painter.drawText(QPointF(0, r * ls), rows[r]);
    // Row and x of a position of the shown text.
    const auto place = [&](int idx) {
        // In "ab", newline, "cd", position 4 has one break before it and its row starts at 3, so
        // the result is row 1 and the width of "c". On the first row the search gives -1, which
        // makes the start 0.
        const QString before = norm.left(idx);
        const int line_start = before.lastIndexOf(QLatin1Char('\n')) + 1;
        return std::make_pair(before.count(QLatin1Char('\n')), fm.horizontalAdvance(before.mid(line_start)));
    };
    if (!in.preedit.isEmpty()) {
        const auto [row, x0] = place(caret);
        const double x1 = place(preedit_end).second;
        painter.drawLine(QPointF(x0, row * ls + descent * 0.5), QPointF(x1, row * ls + descent * 0.5));
    }
    if (in.stage && *in.stage == QLatin1String("editing") && in.cursor_visible) {
        const auto [row, x] = place(preedit_end);
        const double y = row * ls;
        // The caret takes the theme colour instead of the text colour, so it stays visible when
        // the text is close to the background.
        QPen cp(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 1);
        cp.setCosmetic(true);
        painter.setPen(cp);
        painter.drawLine(QPointF(x, y - ascent), QPointF(x, y + descent));
    }
    painter.restore();
    // Drawn after the restore because both ends are screen positions; inside the turned frame the
    // line would miss the cursor.
    if (rotating) {
        painter.save();
        painter.resetTransform();
        painter.setPen(frame);
        painter.drawLine(anchor, QPointF(in.mouse_position));
        painter.restore();
    }
}

namespace {

void draw_mark_preview(QPainter& painter, const SceneState& state, bool dark, const MarkPreviewInput& in, bool floor)
{
    if (!in.mode || !in.position || !in.content || !state.valid)
        return;
    const double k = in.k;
    const double ppm = ppm_of(state);
    const QPointF at = state.to_screen_coords(in.position->x(), in.position->y());
    painter.save();
    painter.resetTransform();
    // Guide from the mark to the cursor, dashed in the selection blue as the text
    // preview's guide (readable in both themes).
    QPen guide(QColor(0, 120, 255), 1, Qt::DashLine);
    guide.setCosmetic(true);
    painter.setPen(guide);
    // Has to come before the translate and rotate below, as both ends are already in screen
    // pixels.
    painter.drawLine(at, QPointF(in.mouse_position));
    painter.translate(at);
    painter.rotate(in.rotation);
    const QColor c = theme_colour(dark);
    painter.setPen(cosmetic(c, 1));
    painter.setBrush(c);
    double text_x;
    if (floor) {
        QPolygonF tri;
        // The same default triangle that the finished mark falls back to, so the preview matches a
        // mark stored without vertices.
        for (const QPointF& p : floor_mark_default_triangle(k))
            tri << QPointF(p.x() * ppm, -p.y() * ppm);
        painter.drawPolygon(tri);
        // Half of the 1.2 k width plus a gap of 0.5 k: with k = 1 and 10 pixels per metre the text
        // starts 11 pixels from the mark's origin. The disc uses its 0.4 k radius and the same
        // gap, giving 9.
        text_x = (1.2 * k / 2.0 + 0.5 * k) * ppm;
    } else {
        painter.drawEllipse(QPointF(0, 0), 0.4 * k * ppm, 0.4 * k * ppm);
        text_x = (0.4 * k + 0.5 * k) * ppm;
    }
    QFont f(QStringLiteral("Arial Narrow"));
    f.setItalic(false);
    f.setBold(false);
    // 2.0 k is also the default height of the text of a placed floor or slope mark.
    f.setPixelSize(text_pixel_size(2.0 * k, ppm));
    painter.setFont(f);
    painter.drawText(QPointF(text_x, 0), *in.content);
    painter.restore();
}

} // namespace

void draw_interactive_floor_height_preview(QPainter& painter, const SceneState& state, bool dark,
                                           const MarkPreviewInput& in)
{
    draw_mark_preview(painter, state, dark, in, true);
}

void draw_interactive_slope_height_preview(QPainter& painter, const SceneState& state, bool dark,
                                           const MarkPreviewInput& in)
{
    draw_mark_preview(painter, state, dark, in, false);
}
