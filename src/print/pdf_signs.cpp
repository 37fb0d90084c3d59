/*
 * Draws point signs and line signs on a PDF canvas, turning ground coordinates into page positions
 * through the caller's PageMapping. A point sign is painted straight from its block geometry,
 * filled areas first and outlines over them. A line sign is first drawn into a recording canvas,
 * whose items are then replayed on the page in order. Both entry points catch errors sign by sign
 * and report them through an optional callback, so the remaining signs are still drawn. Colours,
 * line width and dash persist on the shared canvas, so the drawing steps set what they need
 * themselves.
 */
#include "print/pdf_signs.h"

#include "print/pdf_canvas.h"
#include "selection/scene_style_overrides.h"
#include "signs/block_drawing.h"
#include "signs/block_library.h"
#include "signs/line_sign_patterns.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Carries one sign's placement: block coordinates are scaled by k, rotated, shifted to east/north
// and then mapped to the page. It holds references to the canvas and the mapping, so it must not
// outlive them.
struct PointSignPage {
    PdfCanvas& c;
    const PageMapping& to_page;
    double east, north, k, cos_t, sin_t;

    QPointF page(double x, double y) const
    {
        // With k = 2, a rotation of 90 degrees and the sign at (100, 200), block point (1, 0)
        // lands at east 100, north 202 before the page mapping.
        return to_page(east + k * (x * cos_t - y * sin_t), north + k * (x * sin_t + y * cos_t));
    }
    QPolygonF ring(double cx, double cy, double r) const
    {
        QPolygonF out;
        // The circle becomes 48 vertices, one every 7.5 degrees, computed in block units so that
        // it gets the same scale and rotation as the rest of the sign. The first vertex is not
        // repeated at the end.
        for (int i = 0; i < 48; ++i)
            out << page(cx + r * std::cos(2 * kPi * i / 48), cy + r * std::sin(2 * kPi * i / 48));
        return out;
    }
    QPolygonF mapped(const BlockPoly& p) const
    {
        QPolygonF out;
        for (const auto& [x, y] : p)
            out << page(x, y);
        return out;
    }
    void area(const QPolygonF& p, bool white)
    {
        if (p.size() < 3)
            return;
        const double v = white ? 1.0 : 0.0;
        c.set_fill_rgb(v, v, v);
        c.polyline(p, true, false, true);
    }
    void areas(const BlockGraphics& g, const QString& block_name, const QString& survey_scale)
    {
        // These blocks are stacked differently: black hatch fills, then white interior discs, then
        // a black centre dot. The early return keeps the general underlay from being painted over
        // them.
        if (has_layered_center_hatch(g)) {
            for (const BlockPoly& f : split_hatch_fills(g.fills, g.background_radius).first)
                area(mapped(f), false);
            for (const Disc& d : g.interior_circles)
                area(ring(d.cx, d.cy, d.r), true);
            // The radius is passed as block units, since page() multiplies by k again.
            area(ring(0.0, 0.0, astronomical_center_dot_radius_block(k, survey_scale)), false);
            return;
        }
        // White areas hide what is already on the page beneath the sign. They must come before the
        // black fills, which they would otherwise erase.
        if (!block_skips_white_underlay(block_name)) {
            for (const Disc& d : unique_arc_circles(g.arcs))
                area(ring(d.cx, d.cy, d.r), true);
            for (const BlockPoly& f : interior_fills_for_underlay(g))
                area(mapped(f), true);
            for (const Disc& d : g.interior_circles)
                area(ring(d.cx, d.cy, d.r), true);
        }
        for (const BlockPoly& f : g.fills)
            area(mapped(f), false);
    }
    void outlines(const BlockGraphics& g, double line_width)
    {
        c.set_stroke_rgb(0, 0, 0);
        c.set_line_width(line_width);
        // Clears a dash pattern that earlier drawing may have left on the canvas.
        c.set_dash({});
        for (const BlockPoly& s : g.strokes)
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                const QPointF a = page(s[i].first, s[i].second), b = page(s[i + 1].first, s[i + 1].second);
                c.line(a.x(), a.y(), b.x(), b.y());
            }
        for (const LineSeg& l : g.lines) {
            const QPointF a = page(l.x0, l.y0), b = page(l.x1, l.y1);
            c.line(a.x(), a.y(), b.x(), b.y());
        }
        for (const ArcSeg& a : g.arcs) {
            double span = a.end_deg - a.start_deg;
            // An arc from 350 to 10 degrees gives -340 and becomes 20. Equal start and end angles
            // give 0, become 360 and are drawn as a full circle.
            if (span <= 0.0)
                span += 360.0;
            if (span >= 359.9) {
                const QPointF centre = page(a.cx, a.cy);
                // The radius is measured from the centre to a point a.r * k due east on the
                // ground, not along the block's own x axis. On a sign rotated by 90 degrees that
                // axis points north, and the x difference would shrink to nothing under a mapping
                // whose x follows east.
                const double wx = east + k * (a.cx * cos_t - a.cy * sin_t), wy = north + k * (a.cx * sin_t + a.cy * cos_t);
                double r = std::abs(to_page(wx + a.r * k, wy).x() - centre.x());
                // A radius that vanishes on the page is replaced by 1, so the circle is still
                // drawn.
                if (r == 0.0)
                    r = 1.0;
                c.circle(centre.x(), centre.y(), r, true, false);
                continue;
            }
            QPointF prev;
            // 33 points make 32 chords; a 90 degree arc gets one every 2.8125 degrees. The first
            // pass only sets prev.
            for (int i = 0; i <= 32; ++i) {
                const double t = (a.start_deg + span * i / 32) * kPi / 180.0;
                const QPointF p = page(a.cx + a.r * std::cos(t), a.cy + a.r * std::sin(t));
                if (i > 0)
                    c.line(prev.x(), prev.y(), p.x(), p.y());
                prev = p;
            }
        }
    }
};

void rgb_of(const QColor& q, double out[3])
{
    // The components run from 0 to 1, the same range area() uses for black and white. Alpha is
    // dropped.
    out[0] = q.redF();
    out[1] = q.greenF();
    out[2] = q.blueF();
}

void gap_letter(PdfCanvas& c, const RecordingSignCanvas::Item& i, const PageMapping& to_page, const QString& font,
                const QString& fallback)
{
    const QPointF p = i.points.front();
    const QPointF anchor = to_page(p.x(), p.y());
    const QPointF up = to_page(p.x(), p.y() + i.height);
    // The letter height is given in ground units, so the font size is the page distance between
    // the anchor and a point that much further north, with 2 as the lower limit.
    const double size = std::max(2.0, std::hypot(up.x() - anchor.x(), up.y() - anchor.y()));
    QString used = font;
    if (!c.set_font(font, size)) {
        // The name must follow the font actually set, because the ascent and the width below are
        // looked up by it. If neither font can be set, the letter is left out.
        used = fallback;
        if (!c.set_font(fallback, size))
            return;
    }
    // Estimates that stay in force when no QFont is found for the name.
    double ascent = 0.72 * size, descent = -0.28 * size;
    if (const std::optional<QFont> f = pdf_fonts::font_of(used)) {
        QFont sized = *f;
        sized.setPointSizeF(size);
        const QFontMetricsF m(sized);
        ascent = m.ascent();
        descent = -m.descent();
    }
    double width = PdfCanvas::string_width(i.text, used, size);
    // The negated test also catches NaN. The estimate counts code points, so a surrogate pair is
    // one character: two characters at size 10 give a width of 11.
    if (!(width > 0.0))
        width = static_cast<double>(i.text.toUcs4().size()) * size * 0.55;
    double rgb[3];
    rgb_of(i.text_color, rgb);
    c.save_state();
    // Translating before rotating makes the letter turn about its own anchor. The save and restore
    // around this keep both from affecting later items.
    c.translate(anchor.x(), anchor.y());
    c.rotate(line_geom::readable_rotation_deg(i.direction));
    c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
    c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
    // Centres the text box on the anchor. At size 10 with the estimated metrics, 7.2 and -2.8, the
    // baseline sits at -2.2 and the box runs from -5 to 5.
    c.draw_string(-width / 2.0, -(ascent + descent) / 2.0, i.text);
    c.restore_state();
}

// One recording in the order it was drawn, as the canvas stacks it.
void paint_recording(PdfCanvas& c, const RecordingSignCanvas& rec, const PageMapping& to_page, double line_width,
                     const QString& font, const QString& fallback)
{
    using Kind = RecordingSignCanvas::Kind;
    double rgb[3];
    c.set_dash({});
    // One width serves the whole recording; only the colour of the recorded pens is used.
    c.set_line_width(line_width);
    for (const RecordingSignCanvas::Item& i : rec.items()) {
        if (i.kind == Kind::line && i.pen && i.points.size() == 2) {
            rgb_of(i.pen->color(), rgb);
            c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
            const QPointF a = to_page(i.points[0].x(), i.points[0].y()), b = to_page(i.points[1].x(), i.points[1].y());
            c.line(a.x(), a.y(), b.x(), b.y());
        } else if (i.kind == Kind::polygon && i.points.size() >= 3) {
            QPolygonF page;
            for (const QPointF& p : i.points)
                page << to_page(p.x(), p.y());
            // The fill goes first, since painted later it would cover the inner half of the
            // outline.
            if (i.brush) {
                rgb_of(*i.brush, rgb);
                c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
                c.polyline(page, true, false, true);
            }
            if (i.pen) {
                rgb_of(i.pen->color(), rgb);
                c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
                c.polyline(page, true, true, false);
            }
        } else if (i.kind == Kind::ellipse && !i.points.empty()) {
            const QPointF w = i.points.front();
            // An ellipse is drawn as a circle of the mean radius, so 3 and 1 give 2. The tiny
            // minimum keeps the radius above zero.
            const double r = std::max((std::abs(i.rx) + std::abs(i.ry)) / 2.0, 1e-9);
            const QPointF centre = to_page(w.x(), w.y());
            double pr = std::abs(to_page(w.x() + r, w.y()).x() - centre.x());
            if (pr == 0.0)
                pr = 1.0;
            if (i.brush) {
                rgb_of(*i.brush, rgb);
                c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
                c.circle(centre.x(), centre.y(), pr, false, true);
            }
            if (i.pen) {
                rgb_of(i.pen->color(), rgb);
                c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
                c.circle(centre.x(), centre.y(), pr, true, false);
            }
        } else if (i.kind == Kind::world_text && !i.points.empty() && !i.text.isEmpty()) {
            gap_letter(c, i, to_page, font, fallback);
        }
    }
}

} // namespace

void draw_point_sign_placements_pdf(PdfCanvas& c, const std::vector<PointSignPlacement>& placements,
                                    const QString& survey_scale, const PageMapping& to_page, double line_width,
                                    const PdfSignFailure& failed)
{
    const double sk = geodetic_display_scale_k(survey_scale);
    for (const PointSignPlacement& p : placements) {
        if (p.block_name.isEmpty())
            continue;
        try {
            const std::shared_ptr<const BlockGraphics> g = get_block_graphics(p.block_name);
            // A scale of zero, NaN or infinity counts as 1. A negative one is kept and turns the
            // sign by half a circle.
            const double scale = (std::isfinite(p.block_scale) && p.block_scale != 0.0) ? p.block_scale : 1.0;
            // A missing rotation means 0; positive angles turn from east towards north.
            const double theta = p.rotation_deg.value_or(0.0) * kPi / 180.0;
            PointSignPage w{c, to_page, p.east, p.north, sk * scale, std::cos(theta), std::sin(theta)};
            w.areas(*g, p.block_name, survey_scale);
            w.outlines(*g, line_width);
        } catch (...) {
            // a sign without its block is passed over, as on the canvas
            if (failed)
                failed(QStringLiteral("point sign \"%1\" at %2, %3")
                           .arg(p.block_name)
                           .arg(p.east, 0, 'f', 3)
                           .arg(p.north, 0, 'f', 3));
        }
    }
}

void draw_line_sign_records_pdf(PdfCanvas& c, const std::vector<LineSignRecord>& records, const QString& survey_scale,
                                const PageMapping& to_page, const QString& scene_key_prefix, double line_width,
                                const SceneStyleOverrideMap& overrides, const QString& text_font,
                                const QString& fallback_font, const PdfSignFailure& failed)
{
    const double k = geodetic_display_scale_k(survey_scale);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LineSignRecord& r = records[i];
        if (r.block_name.isEmpty() || r.vertices.size() < 2)
            continue;
        try {
            std::vector<QPointF> pts;
            for (const LineSignVertex& v : r.vertices)
                pts.emplace_back(v.east, v.north);
            std::optional<LineSignOverride> style;
            // The override is looked up by the record's position in the list, and skipped records
            // count too. Filtering or reordering the records before this call would give signs the
            // wrong style.
            if (const DataMap* o = overrides.find(SceneObjectKey{scene_key_prefix, {static_cast<qint64>(i)}})) {
                LineSignOverride s;
                s.color = record_colour(*o);
                if (const DataValue* w = o->find(QStringLiteral("line_width_mm")); w && w->is_number())
                    s.line_width_mm = w->to_double();
                // An override with neither usable value leaves style unset, so the sign is drawn
                // as if it had none.
                if (!s.empty())
                    style = s;
            }
            // Each record gets its own recording, and the page is touched only after it is
            // complete. If drawing the sign throws, no part of it has reached the page.
            RecordingSignCanvas rec(true);
            draw_line_sign_polyline(rec, r.block_name, pts, k, false, std::nullopt, style);
            // A width the user set holds on paper, as on the canvas; otherwise the default.
            const double width = style && style->line_width_mm && std::isfinite(*style->line_width_mm) &&
                                         *style->line_width_mm > 0.0
                                     ? *style->line_width_mm * 72.0 / 25.4
                                     : line_width;
            // A set width of 0.5 mm arrives here as about 1.42 points; zero, negative or
            // non-finite widths have become line_width.
            paint_recording(c, rec, to_page, width, text_font, fallback_font);
        } catch (...) {
            // one bad record leaves the rest of the family on the page
            if (failed)
                failed(QStringLiteral("line sign %1 #%2 \"%3\"").arg(scene_key_prefix).arg(i).arg(r.block_name));
        }
    }
}
