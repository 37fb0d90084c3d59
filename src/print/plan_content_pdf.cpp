// The plan on a sheet page: the terrain layers back to front, each while its View toggle
// is on. Paper sizes (line widths, labels, crosses) are kept at any print scale.
#include "print/plan_content_pdf.h"

#include "app/debug_log.h"
#include "areas/boulder_pattern.h"
#include "signs/block_library.h"
#include "model/data_value.h"
#include "print/pdf_canvas.h"
#include "print/pdf_signs.h"

#include <QLineF>
#include <QPainterPath>

#include <iostream>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

constexpr double mm = PT_PER_MM;

// Draws separate segments, so n points give n - 1 of them and one more when closed. Two points are
// not closed, since that would draw the same segment again.
void polyline_lines(PdfCanvas& c, const PageMapping& to_page, const std::vector<QPointF>& pts, bool closed)
{
    if (pts.size() < 2)
        return;
    std::vector<QLineF> segs;
    segs.reserve(pts.size());
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        segs.emplace_back(to_page(pts[i].x(), pts[i].y()), to_page(pts[i + 1].x(), pts[i + 1].y()));
    if (closed && pts.size() > 2)
        segs.emplace_back(to_page(pts.back().x(), pts.back().y()), to_page(pts.front().x(), pts.front().y()));
    c.lines(segs);
}

// Whether a world box grown by reach metres meets the sheet.
bool on_sheet(const QRectF& visible, const QRectF& box, double reach)
{
    return box.adjusted(-reach, -reach, reach, reach).intersects(visible);
}

QRectF box_of(const std::vector<QPointF>& pts)
{
    if (pts.empty())
        return {};
    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (const QPointF& p : pts) {
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
    // A flat box still meets the sheet it crosses.
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized().adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
}

// Null points are left out and the ring closes over the gap. The reach is one page point turned
// into metres, room for the half-point line of a boundary lying just off the sheet.
void draw_boundaries(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page, const QRectF& visible)
{
    c.set_stroke_rgb(1, 0, 0);
    c.set_line_width(0.5);
    c.set_dash({});
    for (const std::vector<PointPtr>& b : snap.boundaries) {
        std::vector<QPointF> pts;
        for (const PointPtr& p : b)
            if (p)
                pts.emplace_back(p->east, p->north);
        if (on_sheet(visible, box_of(pts), 1.0 / to_page.scale))
            polyline_lines(c, to_page, pts, true);
    }
}

// A solid line with round caps and joins, as the runs of its segments that meet the
// rectangle: the segments that cannot reach the sheet leave no pixel.
void polyline_runs_on_sheet(PdfCanvas& c, const PageMapping& to_page, const std::vector<QPointF>& pts,
                            const QRectF& r)
{
    // Consecutive segments that meet the rectangle are gathered into one polyline, so their
    // corners are joined. If only the third of four segments misses, the runs are points 0-1-2 and
    // 3-4.
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() >= 2)
            c.polyline(run, false);
        run.clear();
    };
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const QPointF& a = pts[i];
        const QPointF& b = pts[i + 1];
        // Compares the segment's box, edges included, so level and upright segments pass although
        // their box has no area. A slanted segment near a corner may pass without touching the
        // sheet, which only costs some drawing.
        const bool meets = std::max(a.x(), b.x()) >= r.left() && std::min(a.x(), b.x()) <= r.right() &&
                           std::max(a.y(), b.y()) >= r.top() && std::min(a.y(), b.y()) <= r.bottom();
        if (!meets) {
            flush();
            continue;
        }
        if (run.isEmpty())
            run << to_page(a.x(), a.y());
        run << to_page(b.x(), b.y());
    }
    flush();
}

// Draws from the chunk index instead of whole contours, so a long line costs a sheet only the
// chunks near it. Chunks come back in contour order, and colour and width are set only when the
// line kind changes.
void draw_contours(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double d, const QRectF& visible)
{
    c.set_line_join(1);
    c.set_line_cap(1);
    c.set_dash({});
    // d is the scale denominator: at 1:500 a millimetre of paper is 0.5 m of ground.
    const double reach = d / 1000.0; // 1 mm of paper holds any line width and round cap
    int style = -1;
    const QRectF near = visible.adjusted(-reach, -reach, reach, reach);
    for (const std::uint32_t k : plan.contour_chunk_index.query(near)) {
        const auto [index, first] = plan.contour_chunks[k];
        const PdfPlan::Contour& line = plan.contours[index];
        if (style != int(line.thick)) {
            style = int(line.thick);
            if (line.thick) {
                c.set_stroke_rgb(120 / 255.0, 72 / 255.0, 0);
                c.set_line_width(0.3 * mm);
            } else {
                c.set_stroke_rgb(160 / 255.0, 100 / 255.0, 40 / 255.0);
                c.set_line_width(0.1 * mm);
            }
        }
        // These 65 points must agree with index_for_sheets. Chunks start 64 points apart and share
        // their end point, where the round caps hide the seam.
        const std::size_t last = std::min<std::size_t>(line.points.size(), first + 65);
        const std::vector<QPointF> chunk(line.points.begin() + first, line.points.begin() + static_cast<long>(last));
        polyline_runs_on_sheet(c, to_page, chunk, near);
    }
}

// Draws only the base lines; the generated points of these lines print with the survey points.
void draw_structural_lines(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page,
                           const QRectF& visible)
{
    c.set_stroke_rgb(0.78, 0.08, 0.52);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    for (const PdfStructuralLine& s : snap.structural_lines)
        if (on_sheet(visible, box_of(s.base), mm / to_page.scale))
            polyline_lines(c, to_page, s.base, false);
}

// Crosses 6 mm wide on the paper.
void draw_grid_crosses(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page, double d,
                       const QRectF& visible)
{
    c.set_stroke_rgb(46 / 255.0, 125 / 255.0, 50 / 255.0);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    // Half an arm, 3 mm of paper in metres, is 1.5 m at 1:500. The margin below is then 4 m, so a
    // node just off the sheet still sends its arm in.
    const double h = 3.0 * d / 1000.0;
    std::vector<QLineF> segs;
    const QRectF reach = visible.adjusted(-2.0 * h - 1.0, -2.0 * h - 1.0, 2.0 * h + 1.0, 2.0 * h + 1.0);
    for (const QPointF& n : snap.grid_nodes) {
        if (!reach.contains(n))
            continue;
        const QPointF p = to_page(n.x(), n.y());
        double hx = std::abs(to_page(n.x() + h, n.y()).x() - p.x());
        double hy = std::abs(to_page(n.x(), n.y() + h).y() - p.y());
        // A zero arm would leave nothing to see, so it becomes one point.
        if (hx == 0.0)
            hx = 1.0;
        if (hy == 0.0)
            hy = 1.0;
        segs.emplace_back(p.x() - hx, p.y(), p.x() + hx, p.y());
        segs.emplace_back(p.x(), p.y() - hy, p.x(), p.y() + hy);
    }
    c.lines(segs);
}

// The index narrows the triangles to those near the sheet, and the extremes of the three corners
// are then compared with the sheet grown by 1 mm of paper. An edge shared by two printed triangles
// is drawn once for each.
void draw_tin(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, const QRectF& visible)
{
    const PdfPrintSnapshot& snap = plan.snap;
    c.set_stroke_rgb(0.5, 0.5, 0.5);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    const double r = mm / to_page.scale;
    const double x0 = visible.left() - r, x1 = visible.right() + r, y0 = visible.top() - r, y1 = visible.bottom() + r;
    std::vector<QLineF> segs;
    for (const std::uint32_t i : plan.tin_index.query(QRectF(QPointF(x0, y0), QPointF(x1, y1)))) {
        const std::array<QPointF, 3>& t = snap.tin_triangles[i];
        if (std::max({t[0].x(), t[1].x(), t[2].x()}) < x0 || std::min({t[0].x(), t[1].x(), t[2].x()}) > x1 ||
            std::max({t[0].y(), t[1].y(), t[2].y()}) < y0 || std::min({t[0].y(), t[1].y(), t[2].y()}) > y1)
            continue;
        for (int i = 0; i < 3; ++i) {
            const QPointF& a = t[static_cast<std::size_t>(i)];
            const QPointF& b = t[static_cast<std::size_t>((i + 1) % 3)];
            segs.emplace_back(to_page(a.x(), a.y()), to_page(b.x(), b.y()));
        }
    }
    c.lines(segs);
}

// Format, colour and sizes in page points, worked out once for a sheet and used for each of its
// points. r is the outer radius; outline_r is the radius of the stroked path.
struct PointSymbol {
    QString format;
    Rgb01 rgb;
    double r = 0.0, outline_w = 0.0, outline_r = 0.0;
};

PointSymbol point_symbol(const PdfPrintSnapshot& snap)
{
    PointSymbol s;
    s.format = _normalize_point_format(DataValue(snap.point_format));
    s.rgb = _normalize_point_color_rgb(DataValue(snap.point_color));
    const double size = std::isfinite(snap.point_size_mm) ? std::max(0.1, snap.point_size_mm) : 0.3;
    // The plain "point" format has a fixed diameter of 0.3 mm; the size setting counts only for
    // the circles.
    const double drawn = s.format == QLatin1String("point") ? 0.3 : size;
    s.r = std::max(0.01, drawn * mm / 2.0);
    // The stroke is 15% of the radius, held between 0.01 and 0.05 mm, and its path is drawn half a
    // stroke inward so the outer edge stays at r. A 2 mm circle has r = 1 mm, a stroke cut from
    // 0.15 to 0.05 mm and a path radius of 0.975 mm.
    s.outline_w = std::min(0.05 * mm, std::max(0.01 * mm, 0.15 * s.r));
    s.outline_r = std::max(0.01, s.r - s.outline_w / 2.0);
    return s;
}

// All symbols in one path: one colour, one fill or stroke.
void draw_point_symbols(PdfCanvas& c, const PointSymbol& sym, const PageMapping& to_page,
                        const std::vector<const Point*>& pts)
{
    const bool disc = sym.format == QLatin1String("point");
    const double r = disc ? sym.r : sym.outline_r;
    QPainterPath path;
    for (const Point* p : pts) {
        const QPointF at = to_page(p->east, p->north);
        path.addEllipse(at, r, r);
    }
    c.set_fill_rgb(sym.rgb[0], sym.rgb[1], sym.rgb[2]);
    c.set_stroke_rgb(sym.rgb[0], sym.rgb[1], sym.rgb[2]);
    if (!disc)
        c.set_line_width(sym.outline_w);
    c.path(path, !disc, disc || sym.format == QLatin1String("filled-circle"));
    // Back to black, because draw_point_labels sets no colour of its own and runs next.
    c.set_fill_rgb(0, 0, 0);
    c.set_stroke_rgb(0, 0, 0);
}

// The name ends 1 mm left of the point, so its width is measured to find where it starts; the
// height stands to the right and a little above, the annotation to the right and below. The canvas
// must already have this font and size selected, as both are used here only for measuring.
void draw_point_labels(PdfCanvas& c, const PdfPlanLayers& layers, const PageMapping& to_page, double d,
                       const QString& font, double font_size, const Point& p)
{
    const double k = d / 1000.0;
    if (layers.point_name && !p.name.isEmpty()) {
        const QPointF end = to_page(p.east - 1.0 * k, p.north);
        c.draw_string(end.x() - PdfCanvas::string_width(p.name, font, font_size), end.y(), p.name);
    }
    if (layers.point_height) {
        const QPointF s = to_page(p.east + 1.0 * k, p.north + 0.5 * k);
        c.draw_string(s.x(), s.y(), QString::number(p.height, 'f', 2));
    }
    if (layers.point_desc && !p.annotation.isEmpty()) {
        const QPointF s = to_page(p.east + 1.0 * k, p.north - 1.0 * k);
        c.draw_string(s.x(), s.y(), p.annotation);
    }
}

using PointKey = std::tuple<QString, double, double, double>;

// Identifies a point by name and coordinates rounded to a millionth of a metre, so copies that
// differ by rounding noise compare equal: 12.3456781 and 12.3456784 both become 12.345678.
PointKey point_key(const Point& p)
{
    const auto r6 = [](double v) { return std::nearbyint(v * 1e6) / 1e6; };
    return {p.name, r6(p.east), r6(p.north), r6(p.height)};
}

// Whether a point or one of its labels can reach the sheet: the labels stand within a
// font size of their row, no glyph wider than a font size.
bool point_on_sheet(const Point& p, const QRectF& visible, const PageMapping& to_page, double f, double sym_r)
{
    // At least 16 characters are allowed for, which leaves room for the height, whose text is not
    // measured here.
    const int chars = std::max({p.name.size(), p.annotation.size(), 16});
    const double reach = (chars * f + 2.0 * mm + f + sym_r) / to_page.scale;
    return visible.adjusted(-reach, -reach, reach, reach).contains(p.east, p.north);
}

// The survey points that print, in list order: the generated points of structural lines
// print only with the structural lines, and once when they are also in the point list.
std::vector<const Point*> printed_points(const PdfPrintSnapshot& snap)
{
    // Names serve to hide generated points when structural lines are off; the full keys serve to
    // spot duplicates when they are on.
    std::set<QString> generated_names;
    std::set<PointKey> generated_keys;
    for (const PdfStructuralLine& s : snap.structural_lines)
        for (const PointPtr& g : s.generated)
            if (g) {
                generated_names.insert(g->name);
                generated_keys.insert(point_key(*g));
            }
    // The pointers are borrowed from the snapshot, so its points have to outlive the list.
    std::vector<const Point*> out;
    std::set<PointKey> listed;
    for (const PointPtr& p : snap.points) {
        if (!p || (!snap.layers.structure_lines && generated_names.count(p->name)))
            continue;
        out.push_back(p.get());
        // Only points that match a generated one are noted. In the loop below insert then fails
        // for them, and also for a generated point that turns up twice, so each prints once.
        if (!generated_keys.empty()) {
            const PointKey key = point_key(*p);
            if (generated_keys.count(key))
                listed.insert(key);
        }
    }
    if (snap.layers.structure_lines)
        for (const PdfStructuralLine& s : snap.structural_lines)
            for (const PointPtr& g : s.generated)
                if (g && listed.insert(point_key(*g)).second)
                    out.push_back(g.get());
    return out;
}

// The symbols of all points that reach the sheet, then their labels over them.
void draw_points(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double d,
                 const QString& base_font, const QRectF& visible)
{
    const PdfPrintSnapshot& snap = plan.snap;
    const double f = std::max(4.0, 1.6 * mm);
    QString font = base_font;
    // The label widths depend on the font that was really selected, so the name is switched along
    // with the canvas.
    if (!c.set_font(font, f)) {
        font = QStringLiteral("Helvetica");
        c.set_font(font, f);
    }
    c.set_dash({});
    const PointSymbol sym = point_symbol(snap);
    // The query uses the longest text of the whole plan, so its reach is no smaller than that of a
    // single point. point_on_sheet then tests each hit with its own text length.
    const double reach = (std::max(plan.longest_point_text, 16) * f + 2.0 * mm + f + sym.r) / to_page.scale;
    std::vector<const Point*> on;
    for (const std::uint32_t i : plan.point_index.query(visible.adjusted(-reach, -reach, reach, reach)))
        if (point_on_sheet(*plan.points[i], visible, to_page, f, sym.r))
            on.push_back(plan.points[i]);
    draw_point_symbols(c, sym, to_page, on);
    for (const Point* p : on)
        draw_point_labels(c, snap.layers, to_page, d, font, f, *p);
}

// Signs keep their ground size of the survey scale; a sign that fails is counted and
// the next one follows.
void draw_signs(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, const QString& base_font,
                const QRectF& visible)
{
    const PdfPrintSnapshot& snap = plan.snap;
    constexpr double symbol_line_width = 0.1 * mm;
    // A blank survey scale is read as 1:1000.
    const QString scale = snap.survey_scale.trimmed().isEmpty() ? QStringLiteral("1000") : snap.survey_scale;
    const PdfSignFailure failed = [&plan](const QString& what) { plan.failed(what); };
    // A sign reaches at most 30 mm of the survey scale from its place.
    const double sign_k = geodetic_display_scale_k(scale);
    for (const std::vector<PointSignPlacement>& family : snap.point_signs) {
        std::vector<PointSignPlacement> near;
        for (const PointSignPlacement& p : family) {
            // A block scale below 1 does not shrink the reach. With sign_k at 1, a scale of 2
            // gives 60 m and a scale of 0.5 still gives 30 m. A reach that is not finite keeps the
            // sign instead of dropping it unseen.
            const double r = 30.0 * sign_k * std::max(1.0, std::abs(p.block_scale));
            if (!std::isfinite(r) || visible.adjusted(-r, -r, r, r).contains(p.east, p.north))
                near.push_back(p);
        }
        if (near.empty())
            continue;
        try {
            // The callback reports single signs; the catch is for an exception that ends the whole
            // family, after which the next family still draws.
            draw_point_sign_placements_pdf(c, near, scale, to_page, symbol_line_width, failed);
        } catch (...) {
            plan.failed(QStringLiteral("point-sign family"));
        }
    }
    // One try holds all line-sign groups, so an exception that gets out of one group also ends
    // those after it. Italic Arial is asked for the gap letters, with the base font as its
    // fallback.
    try {
        const QString letters = _register_pdf_text_font(QStringLiteral("Arial"), false, true, base_font);
        for (const auto& [prefix, records] : snap.line_signs)
            if (!records.empty())
                draw_line_sign_records_pdf(c, records, scale, to_page, prefix, symbol_line_width,
                                           snap.sign_style_overrides, letters, base_font, failed);
    } catch (...) {
        plan.failed(QStringLiteral("line signs"));
    }
}

} // namespace

// Does once the work that all sheets share: loads the patterns, smooths the contours and builds
// the indexes. Points that are not finite are dropped before smoothing, and a contour left with
// fewer than two is skipped. index_for_sheets comes last because it reads the finished contours.
PdfPlan::PdfPlan(const PdfPrintSnapshot& s) : snap(s), tin_(s.tin_surface)
{
    reed_pattern = load_reed_pattern();
    boulder_ring = load_boulder_pattern().value_or(std::vector<QPointF>{});
    const int passes = std::clamp(snap.contour_smoothing_passes, 1, 6);
    for (const ElevationContour& level : snap.elevation_contours)
        for (const Polyline2D& line : level.polylines) {
            std::vector<QPointF> pts;
            pts.reserve(line.size());
            for (const QPointF& p : line)
                if (std::isfinite(p.x()) && std::isfinite(p.y()))
                    pts.push_back(p);
            if (pts.size() < 2)
                continue;
            std::vector<QPointF> smooth;
            try {
                smooth = _smooth_contour_polyline(pts, passes);
            } catch (...) {
                smooth.clear();
            }
            Contour out;
            out.thick = level.thick;
            out.elevation = std::isfinite(level.elevation) ? level.elevation : 0.0;
            // When smoothing throws or returns fewer than two points, the unsmoothed line is kept,
            // so the contour still prints.
            out.points = smooth.size() < 2 ? std::move(pts) : std::move(smooth);
            out.box = box_of(out.points);
            contours.push_back(std::move(out));
        }
    index_for_sheets();
}

// Fills the three indexes. Box i must belong to item i of contour_chunks, snap.tin_triangles or
// points, because a query returns only positions; reordering one of those lists later would make
// the hits point at other items.
void PdfPlan::index_for_sheets()
{
    std::vector<QRectF> boxes;
    for (std::size_t i = 0; i < contours.size(); ++i)
        for (std::size_t first = 0; first + 1 < contours[i].points.size(); first += 64) {
            // A chunk takes one point more than the step, so no segment is lost between two
            // chunks. A line of 130 points gives 0 to 64, 64 to 128 and 128 to 129.
            const std::size_t last = std::min(contours[i].points.size(), first + 65);
            contour_chunks.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(first));
            boxes.push_back(box_of(std::vector<QPointF>(contours[i].points.begin() + static_cast<long>(first),
                                                        contours[i].points.begin() + static_cast<long>(last))));
        }
    contour_chunk_index.build(boxes);
    boxes.clear();
    for (const std::array<QPointF, 3>& t : snap.tin_triangles)
        boxes.push_back(box_of({t[0], t[1], t[2]}));
    tin_index.build(boxes);
    boxes.clear();
    points = printed_points(snap);
    for (const Point* p : points) {
        // A point is a box without area; the query counts touching edges as a hit, so it is still
        // found.
        boxes.emplace_back(p->east, p->north, 0.0, 0.0);
        longest_point_text = std::max({longest_point_text, p->name.size(), p->annotation.size()});
    }
    point_index.build(boxes);
}

// Sorts the boxes into a square grid and notes each in every cell it covers. Boxes that are not
// finite stay out of the cells but keep their place in boxes_, so positions still match the
// caller's list.
void PlanBoxIndex::build(const std::vector<QRectF>& boxes)
{
    boxes_ = boxes;
    cells_.clear();
    const auto finite = [](const QRectF& b) {
        return std::isfinite(b.left()) && std::isfinite(b.top()) && std::isfinite(b.width()) &&
               std::isfinite(b.height());
    };
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const QRectF& b : boxes)
        if (finite(b)) {
            x0 = std::min(x0, b.left()), x1 = std::max(x1, b.right());
            y0 = std::min(y0, b.top()), y1 = std::max(y1, b.bottom());
        }
    // The limits stay infinite when there is no finite box. The grid is then left empty and query
    // returns nothing.
    if (!(x1 >= x0) || !(y1 >= y0)) {
        nx_ = ny_ = 0;
        return;
    }
    // At most 256 cells a side, a cell no smaller than a metre.
    cell_ = std::max(1.0, std::max(x1 - x0, y1 - y0) / 256.0);
    x0_ = x0;
    y0_ = y0;
    // The extra cell takes boxes on the far edge. An extent of 1024 by 300 m has cells of 4 m, 257
    // by 76 of them.
    nx_ = static_cast<long>((x1 - x0) / cell_) + 1;
    ny_ = static_cast<long>((y1 - y0) / cell_) + 1;
    cells_.resize(static_cast<std::size_t>(nx_ * ny_));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& b = boxes[i];
        if (!finite(b))
            continue;
        const long cx0 = std::clamp(static_cast<long>((b.left() - x0_) / cell_), 0L, nx_ - 1);
        const long cx1 = std::clamp(static_cast<long>((b.right() - x0_) / cell_), 0L, nx_ - 1);
        const long cy0 = std::clamp(static_cast<long>((b.top() - y0_) / cell_), 0L, ny_ - 1);
        const long cy1 = std::clamp(static_cast<long>((b.bottom() - y0_) / cell_), 0L, ny_ - 1);
        for (long y = cy0; y <= cy1; ++y)
            for (long x = cx0; x <= cx1; ++x)
                cells_[static_cast<std::size_t>(y * nx_ + x)].push_back(static_cast<std::uint32_t>(i));
    }
}

// Positions of the boxes that meet r, touching edges included, in ascending order. Callers draw in
// that order, so it decides what lies on top.
std::vector<std::uint32_t> PlanBoxIndex::query(const QRectF& r) const
{
    std::vector<std::uint32_t> out;
    if (cells_.empty())
        return out;
    const auto cell_of = [this](double v, double origin, long n) {
        // Clamped while still a double, because converting a value too large for long is
        // undefined.
        const double c = std::floor((v - origin) / cell_);
        return static_cast<long>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
    };
    if (r.right() < x0_ || r.bottom() < y0_ || r.left() > x0_ + nx_ * cell_ || r.top() > y0_ + ny_ * cell_)
        return out;
    const long cx0 = cell_of(r.left(), x0_, nx_), cx1 = cell_of(r.right(), x0_, nx_);
    const long cy0 = cell_of(r.top(), y0_, ny_), cy1 = cell_of(r.bottom(), y0_, ny_);
    for (long y = cy0; y <= cy1; ++y)
        for (long x = cx0; x <= cx1; ++x)
            for (const std::uint32_t i : cells_[static_cast<std::size_t>(y * nx_ + x)]) {
                // A cell can hold boxes that lie in it but miss r, so each box is compared itself.
                const QRectF& b = boxes_[i];
                if (b.right() >= r.left() && b.left() <= r.right() && b.bottom() >= r.top() && b.top() <= r.bottom())
                    out.push_back(i);
            }
    // A box covering several cells is found once in each of them; sorting puts the repeats side by
    // side for unique.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Takes north before east, the reverse of PageMapping.
double PdfPlan::height_at(double north, double east) const
{
    return lookup_.interpolate_height_from_surface(tin_, north, east);
}

// Labels are placed over the thick contours of the whole plan, not of one sheet, and kept for each
// scale. A label on a seam therefore has the same place on both sheets.
const std::vector<IndexContourLabel>& PdfPlan::index_labels(double scale) const
{
    const auto it = labels_.find(scale);
    if (it != labels_.end())
        return it->second;
    std::vector<IndexPolyline> thick;
    for (const Contour& line : contours)
        if (line.thick)
            thick.push_back({line.elevation, line.points});
    const HeightAt heights = [this](double north, double east) -> std::optional<double> {
        return height_at(north, east);
    };
    return labels_[scale] = build_index_contour_labels_of_smoothed(thick, scale, heights);
}

// Calls make only the first time a list and record are asked for, so make must depend on nothing
// that differs between sheets. If it throws, nothing is stored and the next call tries again.
const std::vector<PointSignPlacement>& PdfPlan::block_placements(
    const char* list, std::size_t record, const std::function<std::vector<PointSignPlacement>()>& make) const
{
    const std::pair<QString, std::size_t> key(QString::fromLatin1(list), record);
    const auto it = blocks_.find(key);
    if (it != blocks_.end())
        return it->second;
    return blocks_[key] = make();
}

// Kept by record number alone, so all callers must count records in the same list.
const SurfaceFill& PdfPlan::surface_fill(std::size_t record, const std::function<SurfaceFill()>& make) const
{
    const auto it = surface_fills_.find(record);
    if (it != surface_fills_.end())
        return it->second;
    return surface_fills_[record] = make();
}

// The list name is part of the key because record 0 of one list is not record 0 of another.
const AreaFillEntry& PdfPlan::area_entry(const char* list, std::size_t record,
                                         const std::function<AreaFillEntry()>& make) const
{
    const std::pair<QString, std::size_t> key(QString::fromLatin1(list), record);
    const auto it = entries_.find(key);
    if (it != entries_.end())
        return it->second;
    return entries_[key] = make();
}

// Failures are told apart by their text alone, so two objects reported in the same words count as
// one.
void PdfPlan::failed(const QString& what) const
{
    // An object fails on every sheet it reaches: it counts once.
    if (!failed_.insert(what).second)
        return;
    const QString line = QStringLiteral("[PDF][SKIP] ") + what;
    std::cerr << line.toUtf8().constData() << std::endl;
    debug_log(QStringLiteral("edgeflip_debug.log"), line + QLatin1Char('\n'));
}

// The inverse of PageMapping for the sheet's area. With scale 2, world_x0 1000 and page_x0 10, an
// area starting at 30 and 100 wide becomes 1010 and 50 m. North grows with page y, so top() holds
// the smallest north. A scale that is not positive gives an empty rectangle.
QRectF sheet_world_rect(const PageMapping& to_page, const QRectF& area)
{
    if (!(to_page.scale > 0.0))
        return {};
    const double x0 = to_page.world_x0 + (area.left() - to_page.page_x0) / to_page.scale;
    const double y0 = to_page.world_y0 + (area.top() - to_page.page_y0) / to_page.scale;
    return QRectF(x0, y0, area.width() / to_page.scale, area.height() / to_page.scale);
}

// Brown heights on white masks, slanted, their tops uphill; a failure ends the labels of
// the sheet, those drawn stay.
void _draw_index_contour_labels_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                                    const QString& font_name, const QRectF& visible)
{
    try {
        const std::vector<IndexContourLabel>& labels = plan.index_labels(scale_val);
        if (labels.empty())
            return;
        const double f = 1.5 * mm;
        QString font = font_name;
        if (!c.set_font(font, f)) {
            font = QStringLiteral("Helvetica");
            if (!c.set_font(font, f))
                return;
        }
        const std::optional<PdfFontMetrics> fm = PdfCanvas::font_metrics(font, f);
        const double ascent = fm ? fm->ascent : 0.72 * f, descent = fm ? fm->descent : -0.28 * f;
        // Puts the middle of the text on the contour. With the fallback metrics the baseline is at
        // -0.22 f, and the letters run from -0.5 f to 0.5 f.
        const double y0 = -(ascent + descent) / 2.0;
        // The slant is 10 degrees, a sideways shift of about 0.176 for each unit of height.
        const double shear = std::tan(10.0 * std::acos(-1.0) / 180.0);
        c.set_dash({});
        for (const IndexContourLabel& l : labels) {
            const double tw = PdfCanvas::string_width(l.text, font, f);
            const double reach = (tw / 2.0 + 2.0 * mm) / to_page.scale;
            if (!on_sheet(visible, QRectF(l.x, l.y, 0, 0), reach))
                continue;
            const QPointF at = to_page(l.x, l.y);
            c.save_state();
            c.translate(at.x(), at.y());
            c.rotate(l.angle);
            c.set_fill_rgb(1, 1, 1);
            c.set_stroke_rgb(1, 1, 1);
            c.rect(-tw / 2.0 - 1.0 * mm, y0 - 0.85 * mm, tw + 2.0 * mm, 1.7 * mm, false, true);
            c.set_fill_rgb(120 / 255.0, 72 / 255.0, 0);
            // The inner state holds only the slant, applied after the rotation so that the letters
            // lean along their own baseline. The outer one undoes the move, the rotation and the
            // colours before the next label.
            c.save_state();
            c.transform(1, 0, shear, 1, 0, 0);
            c.draw_string(-tw / 2.0, y0, l.text);
            c.restore_state();
            c.restore_state();
        }
    } catch (const std::exception& e) {
        plan.failed(QStringLiteral("index-contour labels: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        plan.failed(QStringLiteral("index-contour labels"));
    }
}

// The order of the calls is the stacking order. Index labels follow the contours at once, so their
// white masks cover contour lines but nothing drawn later. Drawing elements come in four passes:
// fills beneath the signs, then elements, geometry, and last the height marks on top of the survey
// points.
void _draw_plan_content_like_existing_export(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                             double scale_val, const QString& font_name, const QRectF& visible)
{
    const PdfPrintSnapshot& snap = plan.snap;
    const PdfPlanLayers& on = snap.layers;
    c.set_line_width(0.5);
    if (on.boundaries)
        draw_boundaries(snap, c, to_page, visible);
    if (on.contours) {
        draw_contours(plan, c, to_page, scale_val, visible);
        _draw_index_contour_labels_pdf(plan, c, to_page, scale_val, font_name, visible);
    }
    if (on.draw)
        _draw_draw_element_fills_pdf(plan, c, to_page, visible);
    if (on.symbols) {
        _draw_area_symbols_pdf(plan, c, to_page, scale_val, visible);
        draw_signs(plan, c, to_page, font_name, visible);
    }
    if (on.structure_lines)
        draw_structural_lines(snap, c, to_page, visible);
    if (on.draw)
        _draw_draw_elements_pdf(plan, c, to_page, scale_val, font_name, visible);
    if (on.grid && !snap.grid_nodes.empty())
        draw_grid_crosses(snap, c, to_page, scale_val, visible);
    if (on.draw)
        _draw_draw_element_geometry_pdf(plan, c, to_page, scale_val, visible);
    if (on.tin)
        draw_tin(plan, c, to_page, visible);
    if (on.points)
        draw_points(plan, c, to_page, scale_val, font_name, visible);
    if (on.draw)
        _draw_elevation_height_marks_pdf(plan, c, to_page, scale_val, font_name, visible);
}
