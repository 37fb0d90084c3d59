// The plan on a sheet page: the terrain layers back to front, each while its View toggle
// is on. Paper sizes (line widths, labels, crosses) are kept at any print scale.
#include "print/tiled_pdf_export.h"

#include "canvas/contour_display.h"
#include "model/data_value.h"
#include "print/pdf_canvas.h"
#include "print/pdf_signs.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

constexpr double mm = PT_PER_MM;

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

void draw_boundaries(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page)
{
    c.set_stroke_rgb(1, 0, 0);
    c.set_line_width(0.5);
    c.set_dash({});
    for (const std::vector<PointPtr>& b : snap.boundaries) {
        std::vector<QPointF> pts;
        for (const PointPtr& p : b)
            if (p)
                pts.emplace_back(p->east, p->north);
        polyline_lines(c, to_page, pts, true);
    }
}

void draw_contours(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page)
{
    c.set_line_join(1);
    c.set_line_cap(1);
    c.set_dash({});
    const int passes = std::clamp(snap.contour_smoothing_passes, 1, 6);
    for (const ElevationContour& level : snap.elevation_contours) {
        if (level.thick) {
            c.set_stroke_rgb(120 / 255.0, 72 / 255.0, 0);
            c.set_line_width(0.3 * mm);
        } else {
            c.set_stroke_rgb(160 / 255.0, 100 / 255.0, 40 / 255.0);
            c.set_line_width(0.1 * mm);
        }
        for (const Polyline2D& line : level.polylines) {
            if (line.size() < 2)
                continue;
            std::vector<QPointF> smooth;
            try {
                smooth = _smooth_contour_polyline(line, passes);
            } catch (...) {
                smooth.clear();
            }
            polyline_lines(c, to_page, smooth.empty() ? line : smooth, false);
        }
    }
}

void draw_structural_lines(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page)
{
    c.set_stroke_rgb(0.78, 0.08, 0.52);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    for (const PdfStructuralLine& s : snap.structural_lines)
        polyline_lines(c, to_page, s.base, false);
}

// Crosses 6 mm wide on the paper.
void draw_grid_crosses(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page, double d)
{
    c.set_stroke_rgb(46 / 255.0, 125 / 255.0, 50 / 255.0);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    const double h = 3.0 * d / 1000.0;
    std::vector<QLineF> segs;
    for (const QPointF& n : snap.grid_nodes) {
        const QPointF p = to_page(n.x(), n.y());
        double hx = std::abs(to_page(n.x() + h, n.y()).x() - p.x());
        double hy = std::abs(to_page(n.x(), n.y() + h).y() - p.y());
        if (hx == 0.0)
            hx = 1.0;
        if (hy == 0.0)
            hy = 1.0;
        segs.emplace_back(p.x() - hx, p.y(), p.x() + hx, p.y());
        segs.emplace_back(p.x(), p.y() - hy, p.x(), p.y() + hy);
    }
    c.lines(segs);
}

void draw_tin(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page)
{
    c.set_stroke_rgb(0.5, 0.5, 0.5);
    c.set_line_width(0.1 * mm);
    c.set_dash({});
    std::vector<QLineF> segs;
    segs.reserve(snap.tin_triangles.size() * 3);
    for (const std::array<QPointF, 3>& t : snap.tin_triangles)
        for (int i = 0; i < 3; ++i) {
            const QPointF& a = t[static_cast<std::size_t>(i)];
            const QPointF& b = t[static_cast<std::size_t>((i + 1) % 3)];
            segs.emplace_back(to_page(a.x(), a.y()), to_page(b.x(), b.y()));
        }
    c.lines(segs);
}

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
    const double drawn = s.format == QLatin1String("point") ? 0.3 : size;
    s.r = std::max(0.01, drawn * mm / 2.0);
    s.outline_w = std::min(0.05 * mm, std::max(0.01 * mm, 0.15 * s.r));
    s.outline_r = std::max(0.01, s.r - s.outline_w / 2.0);
    return s;
}

void draw_point(PdfCanvas& c, const PointSymbol& sym, const PdfPlanLayers& layers, const PageMapping& to_page,
                double d, const QString& font, double font_size, const Point& p)
{
    const QPointF at = to_page(p.east, p.north);
    c.set_fill_rgb(sym.rgb[0], sym.rgb[1], sym.rgb[2]);
    c.set_stroke_rgb(sym.rgb[0], sym.rgb[1], sym.rgb[2]);
    if (sym.format == QLatin1String("point")) {
        c.circle(at.x(), at.y(), sym.r, false, true);
    } else {
        c.set_line_width(sym.outline_w);
        c.circle(at.x(), at.y(), sym.outline_r, true, sym.format == QLatin1String("filled-circle"));
    }
    c.set_fill_rgb(0, 0, 0);
    c.set_stroke_rgb(0, 0, 0);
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

PointKey point_key(const Point& p)
{
    const auto r6 = [](double v) { return std::nearbyint(v * 1e6) / 1e6; };
    return {p.name, r6(p.east), r6(p.north), r6(p.height)};
}

// Survey points and their labels; the generated points of structural lines print only
// with the structural lines, and once when they are also in the point list.
void draw_points(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page, double d,
                 const QString& base_font)
{
    const double f = std::max(4.0, 1.6 * mm);
    QString font = base_font;
    if (!c.set_font(font, f)) {
        font = QStringLiteral("Helvetica");
        c.set_font(font, f);
    }
    c.set_dash({});
    const PointSymbol sym = point_symbol(snap);
    std::set<QString> generated_names;
    for (const PdfStructuralLine& s : snap.structural_lines)
        for (const PointPtr& g : s.generated)
            if (g)
                generated_names.insert(g->name);
    std::set<PointKey> drawn;
    for (const PointPtr& p : snap.points) {
        if (!p || (!snap.layers.structure_lines && generated_names.count(p->name)))
            continue;
        draw_point(c, sym, snap.layers, to_page, d, font, f, *p);
        drawn.insert(point_key(*p));
    }
    if (!snap.layers.structure_lines)
        return;
    for (const PdfStructuralLine& s : snap.structural_lines)
        for (const PointPtr& g : s.generated)
            if (g && drawn.insert(point_key(*g)).second)
                draw_point(c, sym, snap.layers, to_page, d, font, f, *g);
}

// Signs keep their ground size of the survey scale; a family that fails is passed over
// for the point signs, and ends the line signs.
void draw_signs(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page, const QString& base_font)
{
    constexpr double symbol_line_width = 0.1 * mm;
    const QString scale = snap.survey_scale.trimmed().isEmpty() ? QStringLiteral("1000") : snap.survey_scale;
    for (const std::vector<PointSignPlacement>& family : snap.point_signs) {
        if (family.empty())
            continue;
        try {
            draw_point_sign_placements_pdf(c, family, scale, to_page, symbol_line_width);
        } catch (...) {
        }
    }
    try {
        const QString letters = _register_pdf_text_font(QStringLiteral("Arial"), false, true, base_font);
        for (const auto& [prefix, records] : snap.line_signs)
            if (!records.empty())
                draw_line_sign_records_pdf(c, records, scale, to_page, prefix, symbol_line_width,
                                           snap.sign_style_overrides, letters, base_font);
    } catch (...) {
    }
}

} // namespace

void _draw_plan_content_like_existing_export(const PdfPrintSnapshot& snap, PdfCanvas& c, const PageMapping& to_page,
                                             double scale_val, const QString& font_name)
{
    const PdfPlanLayers& on = snap.layers;
    c.set_line_width(0.5);
    if (on.boundaries)
        draw_boundaries(snap, c, to_page);
    if (on.contours)
        draw_contours(snap, c, to_page);
    if (on.symbols)
        draw_signs(snap, c, to_page, font_name);
    if (on.structure_lines)
        draw_structural_lines(snap, c, to_page);
    if (on.grid && !snap.grid_nodes.empty())
        draw_grid_crosses(snap, c, to_page, scale_val);
    if (on.tin)
        draw_tin(snap, c, to_page);
    if (on.points)
        draw_points(snap, c, to_page, scale_val, font_name);
}
