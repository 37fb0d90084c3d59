// Drawing elements on a sheet page: the near-white fills of closed outlines, annotation
// lines and texts, CAD geometry and the height marks, at their places in the sheet's
// layer order. Texts and marks keep their paper size; line widths are paper widths.
#include "print/plan_content_pdf.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "cogo/dimension_text.h"
#include "model/element_keys.h"
#include "print/pdf_canvas.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ek = element_keys;
using namespace element_geometry;

namespace {

// Page coordinates are in points, so a paper length in millimetres is multiplied by this before it
// reaches the canvas.
constexpr double mm = PT_PER_MM;

// What the drawing helpers share for one call. It holds references to the canvas, the mapping and
// the visible rectangle, so it must not outlive the function that builds it. The rectangle is in
// world metres, like the points tested against it, while d is the scale denominator, 500 for
// 1:500.
struct Page {
    PdfCanvas& c;
    const PageMapping& to_page;
    double d;
    const QRectF& visible;
    // A ground length in points: paper millimetres of the scale.
    double m_to_pt(double metres) const
    {
        // At d = 500 one metre of ground is 1000 / 500 = 2 mm of paper. A zero, negative or
        // non-finite scale falls back to 1 mm per metre, which is 1:1000.
        const double per_m = (std::isfinite(d) && d > 0.0) ? 1000.0 / d * mm : mm;
        return metres * per_m;
    }
    // Ground metres that make one paper millimetre, 0.5 at 1:500. Multiplying by it before m_to_pt
    // cancels the scale: m_to_pt(2.0 * k()) is 2 mm of paper at any scale. The fallback of 1000
    // has to match the one in m_to_pt for this to hold.
    double k() const { return (std::isfinite(d) && d > 0.0 ? d : 1000.0) / 1000.0; }
    // Whether a world point grown by reach metres meets the sheet.
    bool near_sheet(const QPointF& p, double reach) const
    {
        // The rectangle starts with no size, and QRectF::intersects is false for a rectangle
        // without width or height, so reach must be above zero for a point to be found at all.
        return QRectF(p, p).adjusted(-reach, -reach, reach, reach).intersects(visible);
    }
    bool box_on_sheet(const std::vector<QPointF>& pts, double reach) const
    {
        // This guards the read of pts[0], which starts the box below.
        if (pts.empty())
            return false;
        double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
        for (const QPointF& p : pts) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        // A level or upright line has a box without height or width, which QRectF never reports as
        // intersecting. A positive reach gives it an area, besides making room for the line width.
        return QRectF(QPointF(x0 - reach, y0 - reach), QPointF(x1 + reach, y1 + reach)).intersects(visible);
    }
};

std::vector<QPointF> points_at(const DataMap& data, const QString& key)
{
    // Entries that give no point are left out, so the result can be shorter than the stored list
    // and its indices need not match it.
    std::vector<QPointF> out;
    for (const DataValue* v : items_of(data.find(key)))
        if (std::optional<QPointF> p = xy_of(v))
            out.push_back(*p);
    return out;
}

bool same_point(const QPointF& a, const QPointF& b)
{
    // The tolerance applies per axis, in world units. It lets an outline count as closed when its
    // ends differ by rounding alone.
    return std::abs(a.x() - b.x()) <= 1e-6 && std::abs(a.y() - b.y()) <= 1e-6;
}

QPolygonF mapped(const Page& pg, const std::vector<QPointF>& pts)
{
    QPolygonF out;
    out.reserve(static_cast<int>(pts.size()));
    for (const QPointF& p : pts)
        out << pg.to_page(p.x(), p.y());
    return out;
}

// Each element in its own guard: one that fails is counted and the next follows.
template <typename F>
void each_shown(const PdfPlan& plan, const char* what, F&& f)
{
    // Elements are visited in plan order, so within one pass a later one paints over an earlier
    // one. Null entries and those with the draw flag off are passed over. Choosing by type is left
    // to the callback, which returns early for types it does not handle.
    for (const DrawElementPtr& e : plan.snap.draw_elements) {
        if (!e || !e->draw)
            continue;
        try {
            f(*e);
        } catch (const std::exception& ex) {
            // The texts go to one arg call, which replaces all the markers in a single pass. A
            // percent sign and digit inside the type or the exception text is therefore not taken
            // for a marker.
            plan.failed(QStringLiteral("%1 %2 #%3: %4")
                            .arg(QLatin1String(what), e->element_type, QString::number(e->uid),
                                 QString::fromUtf8(ex.what())));
        } catch (...) {
            plan.failed(QStringLiteral("%1 %2 #%3").arg(QLatin1String(what), e->element_type, QString::number(e->uid)));
        }
    }
}

QString type_of(const DrawElement& e)
{
    // An element without a type counts as a plain line. The passes compare types through this
    // function, so they agree on such elements.
    return e.element_type.isEmpty() ? ek::type_line : e.element_type;
}

std::optional<Rgb01> rgb255_at(const DataMap& data, const QString& key)
{
    // Reads a list of 0 to 255 values into 0 to 1. Entries after the third are ignored, and one
    // that is not a number rejects the whole colour, leaving the default to the caller. For
    // example 300, 128, 0 becomes 1.0, 0.502, 0.0.
    const DataValue* v = data.find(key);
    if (!v || !v->is_list() || v->as_list().size() < 3)
        return std::nullopt;
    Rgb01 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> n = number_of(&v->as_list()[i]);
        if (!n)
            return std::nullopt;
        out[i] = std::clamp(*n / 255.0, 0.0, 1.0);
    }
    return out;
}

// A font the page takes: the wanted one, else the base font.
QString use_font(PdfCanvas& c, const QString& wanted, const QString& base, double size)
{
    if (c.set_font(wanted, size))
        return wanted;
    // The name returned must be that of the font really set, because the caller measures row
    // widths with it for the underlines.
    c.set_font(base, size);
    return base;
}

double text_size_pt(const Page& pg, const QString& type, const DataMap& data)
{
    // The height is collected in ground metres and turned into points at the end. A stored zero is
    // treated like a missing value and moves on to the next source. With nothing stored at 1:500,
    // the last default is 2.0 * 0.5 = 1 m, which is 2 mm of paper.
    double h = 0.0;
    if (type == ek::type_stationing_text) {
        h = number_at(data, ek::font_size).value_or(0.0);
        if (h == 0.0)
            h = 3.0;
    } else {
        h = number_at(data, ek::font_size_m).value_or(0.0);
        if (h == 0.0)
            h = number_at(data, ek::height).value_or(0.0);
        if (h == 0.0)
            h = 2.0 * pg.k();
    }
    // Text does not go under 4 pt: a height of 0.5 m at 1:500 would be 1 mm, about 2.8 pt, and is
    // raised to 4.
    return std::max(4.0, pg.m_to_pt(h));
}

void draw_text_element(const Page& pg, const PdfPlan& plan, const DrawElement& e, const QString& base_font)
{
    const QString type = type_of(e);
    // Style overrides are merged in first, so size, colour, font and position below are read from
    // the merged data and not from e.data.
    const DataMap data = _merged_draw_export_data(plan.snap.style_overrides, e);
    const std::optional<QPointF> pos = xy_at(data, ek::position);
    const QString text = text_at(data, ek::text);
    if (!pos || text.isEmpty())
        return;
    const double size = text_size_pt(pg, type, data);
    const QStringList rows = text.split(QLatin1Char('\n'));
    // The reach counts one full text size per character as a generous width. Two rows, the longer
    // of 10 characters, at 10 pt give 100 + 24 + 10 = 134 pt, which the mapping's scale turns back
    // into world units for near_sheet.
    int longest = 0;
    for (const QString& r : rows)
        longest = std::max(longest, r.size());
    // Rows of any rotation lie within this reach of the anchor.
    const double reach = (longest * size + rows.size() * 1.2 * size + size) / pg.to_page.scale;
    if (!pg.near_sheet(*pos, reach))
        return;
    PdfCanvas& c = pg.c;
    Rgb01 rgb{0, 0, 0};
    QString font = base_font;
    // Stationing texts have their own 0 to 255 colour list and stay in the base font. The other
    // types also set the stroke colour, since their underline is a stroked line and not part of
    // the glyphs.
    if (type == ek::type_stationing_text) {
        rgb = rgb255_at(data, ek::color).value_or(Rgb01{0, 0, 0});
        c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
        c.set_font(base_font, size);
    } else {
        rgb = _draw_color_rgb01(data);
        c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
        c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
        const QString wanted = _register_pdf_text_font(text_at(data, ek::font_family).toLower(),
                                                       flag_at(data, ek::font_bold), flag_at(data, ek::font_italic),
                                                       base_font);
        // Keep the font that was really set: the widths measured below depend on it.
        font = use_font(c, wanted, base_font, size);
    }
    const QPointF at = pg.to_page(pos->x(), pos->y());
    const bool underline = type != ek::type_stationing_text && flag_at(data, ek::font_underline);
    const double ul_width = std::max(0.05 * mm, 0.04 * size);
    // From here the anchor is the origin and lengths are points. The saved state must be restored
    // at the end, or the shift and turn would carry over to the next element.
    c.save_state();
    c.translate(at.x(), at.y());
    if (type == ek::type_dimension_text) {
        // The helper's angle goes to the canvas as it is, unlike the plain rotation in the other
        // branch, which is negated.
        c.rotate(dimension_text_export_rotation_deg(data));
        // Both callbacks measure at the same size, one in the font in use and the other in the
        // base font. They hold references to locals of this function, so they are valid just for
        // this call.
        DimensionPdfFontMeasure measure;
        measure.font_width = [&](const QString& row) -> std::optional<double> {
            return PdfCanvas::string_width(row, font, size);
        };
        measure.fallback_width = [&](const QString& row) -> std::optional<double> {
            return PdfCanvas::string_width(row, base_font, size);
        };
        draw_dimension_text_export_pdf(data, size, measure,
                                       [&](double x, double y, const QString& row) { c.draw_string(x, y, row); });
        if (underline) {
            c.set_dash({});
            c.set_line_width(ul_width);
            const auto width_of = [&](const QString& row) { return PdfCanvas::string_width(row, font, size); };
            // Each row gets a line of its own width at its own place, 0.12 of the text size under
            // the baseline. The row places must come from the same data and size as the drawn
            // text, or the lines would drift from it.
            for (const DimensionTextRowPlacement& r :
                 dimension_text_local_draw_positions(dimension_text_rows(text), width_of, size, data))
                c.line(r.x, r.y - 0.12 * size, r.x + width_of(r.row), r.y - 0.12 * size);
        }
    } else {
        // The stored rotation runs clockwise while the canvas turns counterclockwise, hence the
        // minus sign.
        const double rotation = number_at(data, ek::rotation).value_or(0.0);
        if (rotation != 0.0)
            c.rotate(-rotation);
        double w = 0.0;
        // The first baseline lies on the anchor and further rows step down by 1.2 sizes: at 10 pt
        // they sit at 0, -12 and -24. The loop also finds the widest row for the underlines.
        for (int r = 0; r < rows.size(); ++r) {
            c.draw_string(0.0, -r * 1.2 * size, rows[r]);
            w = std::max(w, PdfCanvas::string_width(rows[r], font, size));
        }
        if (underline) {
            c.set_dash({});
            c.set_line_width(ul_width);
            // This needs a loop of its own because w is final only after all rows are measured.
            // Each row is underlined to the width of the widest, blank rows too.
            for (int r = 0; r < rows.size(); ++r) {
                const double y = -r * 1.2 * size - 0.12 * size;
                c.line(0.0, y, w, y);
            }
        }
    }
    c.restore_state();
}

// The north and east labels of a coordinate leader over their underline, at the places
// the canvas shows (dragged ones included).
void draw_leader_labels(const Page& pg, const DrawElement& e, const QString& base_font)
{
    const DataMap& data = e.data;
    const QString north = text_at(data, ek::north_text).trimmed(), east = text_at(data, ek::east_text).trimmed();
    const std::optional<QPointF> tp = xy_at(data, ek::text_position);
    // The labels are drawn as a pair: without a text position or either label, nothing is drawn.
    if (!tp || north.isEmpty() || east.isEmpty())
        return;
    PdfCanvas& c = pg.c;
    // k() cancels the scale, so the labels are 2 mm high on paper at every scale.
    const double size = std::max(4.0, pg.m_to_pt(2.0 * pg.k()));
    const double w = std::max(PdfCanvas::string_width(north, base_font, size),
                              PdfCanvas::string_width(east, base_font, size));
    if (!pg.near_sheet(*tp, (w + 10.0 * mm) / pg.to_page.scale))
        return;
    c.set_font(base_font, size);
    c.set_fill_rgb(0, 0, 0);
    c.set_stroke_rgb(0, 0, 0);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    // Stored underline ends count only as a pair. If either is missing, both are replaced by a
    // level line from the text position, as long as the wider label plus half a millimetre of
    // paper.
    std::optional<QPointF> u0 = xy_at(data, ek::underline_start_pos), u1 = xy_at(data, ek::underline_end_pos);
    if (!u0 || !u1) {
        u0 = *tp;
        u1 = *tp + QPointF(w / pg.to_page.scale + 0.5 * pg.k(), 0.0);
    }
    c.line(pg.to_page(u0->x(), u0->y()).x(), pg.to_page(u0->x(), u0->y()).y(), pg.to_page(u1->x(), u1->y()).x(),
           pg.to_page(u1->x(), u1->y()).y());
    // Each label falls back to the text position on its own when the helper gives no place for it.
    const QPointF n = _coord_leader_north_text_world(data, pg.k()).value_or(*tp);
    const QPointF s = _coord_leader_east_text_world(data, pg.k()).value_or(*tp);
    c.draw_string(pg.to_page(n.x(), n.y()).x(), pg.to_page(n.x(), n.y()).y(), north);
    c.draw_string(pg.to_page(s.x(), s.y()).x(), pg.to_page(s.x(), s.y()).y(), east);
}

void draw_annotation_line(const Page& pg, const DrawElement& e)
{
    const QString type = type_of(e);
    const DataMap& data = e.data;
    // These stay empty for types other than the two below, and the check after them then returns.
    // The caller can therefore pass plain lines or circles here without drawing them.
    std::optional<QPointF> a, b;
    Rgb01 rgb{0, 0, 0};
    if (type == ek::type_coord_leader) {
        a = xy_at(data, ek::point);
        // The leader's end is worked out only when a text position exists; otherwise b stays empty
        // and the leader is skipped.
        b = xy_at(data, ek::text_position) ? _coord_leader_leader_end_world(data) : std::nullopt;
    } else if (type == ek::type_stationing_mark) {
        a = xy_at(data, ek::start);
        b = xy_at(data, ek::end);
        rgb = rgb255_at(data, ek::color).value_or(Rgb01{0, 0, 0});
    }
    if (!a || !b || !pg.box_on_sheet({*a, *b}, pg.k()))
        return;
    // Only the colour is set here. Width, dash, cap and join are those _draw_draw_elements_pdf
    // sets before this pass, so a new caller has to set them as well.
    pg.c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
    const QPointF p = pg.to_page(a->x(), a->y()), q = pg.to_page(b->x(), b->y());
    pg.c.line(p.x(), p.y(), q.x(), q.y());
    pg.c.set_stroke_rgb(0, 0, 0);
}

bool is_text_type(const QString& t)
{
    // These types are drawn by the text pass and kept out of the annotation line pass. A new text
    // type has to be added here to get both.
    return t == ek::type_text || t == ek::type_stationing_text || t == ek::type_dimension_text;
}

bool is_mark_type(const QString& t)
{
    // Keeps the marks out of the annotation line pass; _draw_elevation_height_marks_pdf draws
    // them.
    return t == ek::type_floor_height_mark || t == ek::type_slope_height_mark || t == ek::type_water_edge_mark;
}

// The local place of a world point in a mark's frame turned clockwise by the rotation.
QPointF world_to_mark_local(const QPointF& origin, const QPointF& world, double rotation_deg)
{
    // With a rotation of 90, a point one metre below the origin has dx = 0 and dy = -1 and becomes
    // local (1, 0). The canvas turn of -90 in the mark's drawing then brings it back below the
    // anchor.
    const double r = rotation_deg * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double dx = world.x() - origin.x(), dy = world.y() - origin.y();
    return QPointF(dx * c - dy * s, dx * s + dy * c);
}

// Floor and slope marks: the triangle or the disc and the text, turned with the mark.
void draw_floor_or_slope_mark(const Page& pg, const PdfPlan& plan, const DrawElement& e, const QString& base_font)
{
    const DataMap& data = e.data;
    const bool floor = type_of(e) == ek::type_floor_height_mark;
    const std::optional<QPointF> pos = xy_at(data, ek::position);
    const QString text = text_at(data, ek::text).trimmed();
    const double radius = number_at(data, ek::circle_radius).value_or(0.0);
    // Only slope marks need a radius. The negated comparison also turns away a radius that is not
    // a number.
    if (!pos || text.isEmpty() || (!floor && !(radius > 0.0)))
        return;
    const double size = std::max(4.0, pg.m_to_pt(2.0 * pg.k()));
    if (!pg.near_sheet(*pos, (text.size() * size + 20.0 * mm) / pg.to_page.scale))
        return;
    // Triangle corners are local ground metres around the anchor. A floor mark with fewer than
    // three readable corners takes the default shape for the survey scale, not for the print
    // scale.
    std::vector<QPointF> tri = points_at(data, ek::triangle_local_vertices);
    if (floor && tri.size() < 3)
        tri = floor_mark_default_triangle(annotation_scale_k(plan.snap.survey_scale));
    const double rotation = number_at(data, ek::rotation).value_or(0.0);
    // Without a text place from the helper, a floor mark's text starts at the anchor and a slope
    // mark's at the right edge of its disc.
    QPointF local = floor ? QPointF(0, 0) : QPointF(radius, 0);
    // The helper's place is in world coordinates, but the text is drawn inside the turned frame.
    // It has to be turned back first, or the rotation would move it a second time.
    if (std::optional<QPointF> tw = _floor_slope_mark_text_world(data))
        local = world_to_mark_local(*pos, *tw, rotation);
    PdfCanvas& c = pg.c;
    const QPointF at = pg.to_page(pos->x(), pos->y());
    c.save_state();
    c.translate(at.x(), at.y());
    if (rotation != 0.0)
        c.rotate(-rotation);
    c.set_fill_rgb(0, 0, 0);
    c.set_stroke_rgb(0, 0, 0);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    if (floor) {
        // The origin already stands at the mark's page position, so the corners need only the
        // change of length to points. Sending them through to_page would add the position again.
        QPolygonF poly;
        for (const QPointF& v : tri)
            poly << QPointF(pg.m_to_pt(v.x()), pg.m_to_pt(v.y()));
        c.polyline(poly, true, true, true);
    } else {
        c.circle(0, 0, pg.m_to_pt(radius), true, true);
    }
    c.set_font(base_font, size);
    c.draw_string(pg.m_to_pt(local.x()), pg.m_to_pt(local.y()), text);
    c.restore_state();
}

void draw_water_edge_mark(const Page& pg, const PdfPlan& plan, const DrawElement& e, const QString& base_font)
{
    // The layout follows the survey scale, while the lengths taken from it are converted to paper
    // with the print scale.
    const std::optional<WaterEdgeLayout> l =
        _get_water_edge_layout_from_data(e.data, water_edge_scale_k(plan.snap.survey_scale));
    // The box holds just the layout's key points, so 10 mm of paper is added around it for the
    // disc and the texts.
    if (!l || !pg.box_on_sheet({l->center, l->line_start, l->line_end, l->top_text_pos, l->bottom_text_pos},
                               10.0 * pg.k()))
        return;
    PdfCanvas& c = pg.c;
    // Zero means not set. The defaults are ground metres: at 1:500 a radius of 0.6 is 1.2 mm on
    // paper and a text height of 1.8 is 3.6 mm.
    const double r = l->circle_radius != 0.0 ? l->circle_radius : 0.6;
    const double t = l->text_height != 0.0 ? l->text_height : 1.8;
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    // The white disc with its green rim comes first, so the black line drawn next lies over it
    // where they meet.
    c.set_fill_rgb(1, 1, 1);
    c.set_stroke_rgb(0, 128 / 255.0, 0);
    const QPointF ctr = pg.to_page(l->center.x(), l->center.y());
    c.circle(ctr.x(), ctr.y(), pg.m_to_pt(r), true, true);
    c.set_stroke_rgb(0, 0, 0);
    const QPointF a = pg.to_page(l->line_start.x(), l->line_start.y()), b = pg.to_page(l->line_end.x(), l->line_end.y());
    c.line(a.x(), a.y(), b.x(), b.y());
    // Text is painted in the fill colour, which is still the disc's white at this point.
    c.set_fill_rgb(0, 0, 0);
    c.set_font(base_font, std::max(4.0, pg.m_to_pt(t)));
    const std::pair<QString, QPointF> texts[] = {{text_at(e.data, ek::top_text).trimmed(), l->top_text_pos},
                                                 {text_at(e.data, ek::bottom_text).trimmed(), l->bottom_text_pos}};
    for (const auto& [text, p] : texts)
        if (!text.isEmpty())
            c.draw_string(pg.to_page(p.x(), p.y()).x(), pg.to_page(p.x(), p.y()).y(), text);
}

// A circle as 96 points; a filled one is filled in its line colour under its outline.
void draw_circle_element(const Page& pg, const DataMap& data)
{
    const std::optional<QPointF> ctr = xy_at(data, ek::center);
    const double r = number_at(data, ek::radius).value_or(0.0);
    // The centre alone, grown by the radius and 1 mm of paper, gives the circle's bounding square,
    // so off-sheet circles are dropped before any point is computed.
    if (!ctr || !(r > 0.0) || !std::isfinite(r) || !pg.box_on_sheet({*ctr}, r + pg.k()))
        return;
    std::vector<QPointF> pts;
    // The last point is at 95 * 3.75 = 356.25 degrees. The start is not repeated, as the calls
    // below are told to close the shape.
    for (int i = 0; i < 96; ++i) {
        const double a = 2.0 * M_PI * i / 96.0;
        pts.emplace_back(ctr->x() + r * std::cos(a), ctr->y() + r * std::sin(a));
    }
    const QPolygonF page = mapped(pg, pts);
    // The fill has no stroke and goes first, so the styled outline stays whole on top of it.
    if (flag_at(data, ek::filled)) {
        const Rgb01 rgb = _draw_color_rgb01(data);
        pg.c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
        pg.c.polyline(page, true, false, true);
    }
    _draw_styled_page_polyline(pg.c, page, data, pg.to_page, true, 1.0);
}

void draw_geometry_element(const Page& pg, const PdfPlan& plan, const DrawElement& e)
{
    const QString type = type_of(e);
    const DataMap data = _merged_draw_export_data(plan.snap.style_overrides, e);
    const double reach = pg.k(); // 1 mm of paper holds the widest line
    // Types without a branch here, such as texts and marks, draw nothing, so the caller can pass
    // every element.
    if (type == ek::type_line) {
        const std::optional<QPointF> a = xy_at(data, ek::p1), b = xy_at(data, ek::p2);
        if (a && b && pg.box_on_sheet({*a, *b}, reach))
            _draw_styled_page_polyline(pg.c, mapped(pg, {*a, *b}), data, pg.to_page, false, 1.0);
    } else if (type == ek::type_polyline) {
        const std::vector<QPointF> pts = points_at(data, ek::points);
        // Returning here also drops the hatching, which is drawn as part of its polyline.
        if (pts.size() < 2 || !pg.box_on_sheet(pts, reach))
            return;
        _draw_styled_page_polyline(pg.c, mapped(pg, pts), data, pg.to_page, false, 1.0);
        // Counts the stored hatching entries, including those that can't be drawn. The number is
        // part of the key for a hatch line's own style, so skipping the count on a bad entry would
        // shift the styles of the lines after it.
        std::int64_t i = 0;
        for (const DataValue* h : items_of(data.find(ek::hatching))) {
            const std::vector<const DataValue*> ends = items_of(h);
            // An entry must hold exactly two items, both readable as points, to be drawn.
            const std::optional<QPointF> a = ends.size() == 2 ? xy_of(ends[0]) : std::nullopt;
            const std::optional<QPointF> b = ends.size() == 2 ? xy_of(ends[1]) : std::nullopt;
            if (a && b) {
                const DataMap hd =
                    _merged_draw_export_data(plan.snap.style_overrides, e, {DataValue("hatch"), DataValue(i)});
                _draw_styled_page_polyline(pg.c, mapped(pg, {*a, *b}), hd, pg.to_page, false, 1.0);
            }
            ++i;
        }
    } else if (type == ek::type_circle) {
        draw_circle_element(pg, data);
    } else if (type == ek::type_arc) {
        const std::optional<ArcGeometry> g = arc_geometry_from_data(data);
        // A radius that is infinite or not a number is stopped before the arc is split into
        // points.
        if (!g || !std::isfinite(g->radius))
            return;
        const std::vector<QPointF> pts = build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg);
        if (pts.size() >= 2 && pg.box_on_sheet(pts, reach))
            _draw_styled_page_polyline(pg.c, mapped(pg, pts), data, pg.to_page, false, 1.0);
    }
}

bool finite_all(const std::vector<QPointF>& pts)
{
    // One bad coordinate rejects the whole outline, so no fill is made from a broken shape.
    return std::all_of(pts.begin(), pts.end(),
                       [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

} // namespace

void _draw_draw_element_fills_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                  const QRectF& visible)
{
    // The scale of 1000 has no effect here: this pass uses only the mapping and the box test, and
    // neither reads d.
    const Page pg{c, to_page, 1000.0, visible};
    each_shown(plan, "fill", [&](const DrawElement& e) {
        if (type_of(e) != ek::type_polyline)
            return;
        const DataMap data = _merged_draw_export_data(plan.snap.style_overrides, e);
        std::vector<QPointF> pts = points_at(data, ek::points);
        // A polyline counts as an outline by its polygon flag, by having a hatching entry, or by
        // having five points, as a rectangle does with its first corner repeated. It must still
        // end where it starts, so an open line of five points gets no fill.
        const bool kind = flag_at(data, ek::is_polygon) || data.contains(ek::hatching) || pts.size() == 5;
        if (!kind || pts.size() < 4 || !same_point(pts.front(), pts.back()) || !finite_all(pts))
            return;
        // The repeated end point is dropped because the polyline call closes the shape itself.
        pts.pop_back();
        // With no reach, an outline whose points all lie on one level or upright line has an empty
        // box and is skipped; it has no area to fill.
        if (pts.size() < 3 || !pg.box_on_sheet(pts, 0.0))
            return;
        c.set_fill_rgb(254 / 255.0, 254 / 255.0, 254 / 255.0);
        c.set_stroke_rgb(254 / 255.0, 254 / 255.0, 254 / 255.0);
        c.polyline(mapped(pg, pts), true, false, true);
    });
}

void _draw_draw_elements_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                             const QString& font_name, const QRectF& visible)
{
    if (plan.snap.draw_elements.empty())
        return;
    const Page pg{c, to_page, scale_val, visible};
    // This state serves the annotation lines, which set only their colour. In PDF the value 1
    // means round joins and round caps.
    c.set_line_join(1);
    c.set_line_cap(1);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    c.set_stroke_rgb(0, 0, 0);
    c.set_fill_rgb(0, 0, 0);
    // The rest is whatever is not a text, a mark or a dimension. It includes plain geometry types,
    // which draw_annotation_line then ignores.
    const auto is_rest = [](const QString& t) {
        return !is_text_type(t) && !is_mark_type(t) && t != ek::type_aligned_dimension &&
               t != ek::type_angular_dimension;
    };
    // The three passes each go over all elements, so texts lie over the annotation lines and
    // leader labels over both, whatever the order of the elements in the plan.
    each_shown(plan, "annotation line", [&](const DrawElement& e) {
        if (is_rest(type_of(e)))
            draw_annotation_line(pg, e);
    });
    each_shown(plan, "text", [&](const DrawElement& e) {
        if (is_text_type(type_of(e)))
            draw_text_element(pg, plan, e, font_name);
    });
    each_shown(plan, "leader label", [&](const DrawElement& e) {
        if (type_of(e) == ek::type_coord_leader)
            draw_leader_labels(pg, e, font_name);
    });
}

void _draw_draw_element_geometry_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                                     const QRectF& visible)
{
    const Page pg{c, to_page, scale_val, visible};
    each_shown(plan, "geometry", [&](const DrawElement& e) { draw_geometry_element(pg, plan, e); });
}

void _draw_elevation_height_marks_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                      double scale_val, const QString& font_name, const QRectF& visible)
{
    const Page pg{c, to_page, scale_val, visible};
    // One full pass per kind fixes the paint order: slope marks lie over floor marks and water
    // edge marks over both. Plan order counts only within a kind.
    for (const QString& kind : {ek::type_floor_height_mark, ek::type_slope_height_mark, ek::type_water_edge_mark})
        each_shown(plan, "height mark", [&](const DrawElement& e) {
            if (type_of(e) != kind)
                return;
            if (kind == ek::type_water_edge_mark)
                draw_water_edge_mark(pg, plan, e, font_name);
            else
                draw_floor_or_slope_mark(pg, plan, e, font_name);
        });
}
