// The sheet layout page: every sheet as a numbered rectangle over the outline of the
// surveyed area, the drawing lines and circles and the index contours, on one A4 page.
#include "app/language.h"
#include "canvas/paint_layers.h"
#include "geometry/geos_raii.h"
#include "print/pdf_canvas.h"
#include "print/print_outline.h"
#include "print/tiled_pdf_export.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Lengths below are written in millimetres and multiplied by this to give points: 5.0 * mm is
// about 14.17 pt.
constexpr double mm = PT_PER_MM;

struct Block {
    double min_x, min_y, width, height;
};

// Seeds the extremes from the first sheet and widens them with the rest, so shared ground counts
// once: sheets spanning x 0 to 190 and 170 to 360 give a width of 360. No sheets gives no block,
// which both callers test before dividing by its size.
std::optional<Block> block_of(const std::vector<SheetTile>& tiles)
{
    if (tiles.empty())
        return std::nullopt;
    double x0 = tiles[0].x0, y0 = tiles[0].y0, x1 = tiles[0].x1, y1 = tiles[0].y1;
    for (const SheetTile& t : tiles) {
        x0 = std::min(x0, t.x0);
        y0 = std::min(y0, t.y0);
        x1 = std::max(x1, t.x1);
        y1 = std::max(y1, t.y1);
    }
    return Block{x0, y0, x1 - x0, y1 - y0};
}

// A finite (east, north) position; anything else is no position.
std::optional<QPointF> xy_of(const DataValue* v)
{
    const std::optional<QPointF> p = v ? _xy_from_pair_or_point(*v) : std::nullopt;
    if (!p || !std::isfinite(p->x()) || !std::isfinite(p->y()))
        return std::nullopt;
    return p;
}

// One NaN or infinite coordinate would spoil a whole line on the page, so contour points are
// tested before they are mapped.
bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Sets colour (0 to 255 per channel), width and a solid dash together, so no layer inherits a dash
// or width from the one drawn before it.
void stroke_style(PdfCanvas& c, int r, int g, int b, double width_mm)
{
    c.set_stroke_rgb(r / 255.0, g / 255.0, b / 255.0);
    c.set_line_width(width_mm * mm);
    c.set_dash({});
}

// A sheet's label at up to 5 mm, shrunk to fit its rectangle: at most 0.6 of its height
// and 0.9 of its width. A large grid gives small rectangles; a label that would be under
// 1 mm is left out rather than printed as a smudge.
struct LabelFit {
    double size = 0.0, ascent = 0.0, gap = 0.0;
};

// Works in points from measurements taken once at 5 mm. Heights alone give: a 10 mm rectangle has
// 6 mm allowed, so the label stays at 5 mm; a 2 mm one gets 1.2 mm; a 1.6 mm one would get 0.96 mm
// and has no label.
std::optional<LabelFit> fit_label(double w, double h, double width_at_5mm, double ascent_at_5mm)
{
    const double full = 5.0 * mm;
    double size = std::min(full, 0.6 * h);
    // Text width grows in proportion to its size, so the width measured at 5 mm is enough to solve
    // for the size that fits. A zero width sets no limit and must not reach the division.
    if (width_at_5mm > 0.0)
        size = std::min(size, 0.95 * w * full / width_at_5mm);
    if (!(size >= 1.0 * mm))
        return std::nullopt;
    LabelFit f;
    f.size = size;
    f.ascent = ascent_at_5mm * size / full;
    // The gap above the label is normally 1 mm, or 2% of a tall rectangle, but never more than
    // half the free height, so the label cannot leave through the bottom. At a height of 2 mm and
    // a size of 1.2 mm it is 0.4 mm.
    f.gap = std::min(std::max(1.0 * mm, 0.02 * h), (h - size) / 2.0);
    return f;
}

void draw_sheets(PdfCanvas& c, const PageMapping& map, const std::vector<SheetTile>& tiles, double overlap_m,
                 const QString& language, const QString& font)
{
    const double full = 5.0 * mm;
    // Holds the name of the font really in force, because the metrics and widths below must be
    // measured in the font that draws the labels.
    QString used = font;
    if (!c.set_font(font, full)) {
        used = QStringLiteral("Helvetica");
        c.set_font(used, full);
    }
    const std::optional<PdfFontMetrics> fm = PdfCanvas::font_metrics(used, full);
    // Without metrics the ascent is taken as 0.72 of the size; fit_label scales it down with the
    // label.
    const double ascent = fm ? fm->ascent : 0.72 * full;
    const QString pattern =
        choose_text(language, QStringLiteral("Лист %1"), QStringLiteral("Sheet %1"), QStringLiteral("圖幅 %1"));
    for (const SheetTile& t : tiles) {
        // Each rectangle is drawn without its overlap strips, so neighbours stay readable as
        // separate sheets. When the strips take up the whole sheet, nothing is left and the full
        // sheet is drawn instead.
        double x0 = t.x0 + overlap_m, y0 = t.y0 + overlap_m, x1 = t.x1 - overlap_m, y1 = t.y1 - overlap_m;
        if (!(x1 > x0) || !(y1 > y0))
            x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1;
        const QPointF a = map(x0, y0), b = map(x1, y1);
        const double w = b.x() - a.x(), h = b.y() - a.y();
        stroke_style(c, 0, 0, 0, 0.2);
        c.rect(a.x(), a.y(), w, h, true, false);
        const QString label = pattern.arg(t.index);
        const std::optional<LabelFit> f = fit_label(w, h, PdfCanvas::string_width(label, used, full), ascent);
        // Only the label is dropped here; the rectangle is already on the page.
        if (!f)
            continue;
        // The size can differ from sheet to sheet, so the font is set again for each label and the
        // width measured at that size for centring.
        c.set_font(used, f->size);
        const double tw = PdfCanvas::string_width(label, used, f->size);
        c.set_fill_rgb(0, 0, 0);
        // Page y grows upwards and b is the top right corner, so the baseline lies one gap and one
        // ascent below the top edge.
        c.draw_string(a.x() + (w - tw) / 2.0, b.y() - f->gap - f->ascent, label);
    }
}

void draw_outline(PdfCanvas& c, const PageMapping& map, const std::vector<std::vector<PointPtr>>& boundaries)
{
    const std::vector<QPolygonF> rings = outline_rings(boundaries);
    if (rings.empty())
        return;
    stroke_style(c, 220, 0, 0, 1.0);
    for (const QPolygonF& ring : rings) {
        QPolygonF page;
        for (const QPointF& p : ring)
            page << map(p.x(), p.y());
        c.polyline(page, true, true, false);
    }
}

// Converts one element to page geometry and appends it to the shared lists; nothing is drawn here.
// An empty type counts as a line, and types other than line, polyline and circle add nothing.
void add_element_lines(const DrawElement& e, const PageMapping& map, std::vector<QLineF>& lines,
                       std::vector<std::pair<QPointF, double>>& circles)
{
    const QString type = e.element_type.isEmpty() ? QStringLiteral("line") : e.element_type;
    if (type == QLatin1String("line")) {
        const auto a = xy_of(e.data.find(QStringLiteral("p1"))), b = xy_of(e.data.find(QStringLiteral("p2")));
        if (a && b)
            lines.emplace_back(map(a->x(), a->y()), map(b->x(), b->y()));
    } else if (type == QLatin1String("polyline")) {
        const DataValue* pts = e.data.find(QStringLiteral("points"));
        if (!pts || !pts->is_list() || pts->as_list().size() < 2)
            return;
        const DataList& l = pts->as_list();
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            // A vertex without a position removes only the segments that touch it. With A, B, bad,
            // D, E the segments A-B and D-E remain, and no line is drawn across the gap.
            const auto a = xy_of(&l[i]), b = xy_of(&l[i + 1]);
            if (a && b)
                lines.emplace_back(map(a->x(), a->y()), map(b->x(), b->y()));
        }
    } else if (type == QLatin1String("circle")) {
        const auto centre = xy_of(e.data.find(QStringLiteral("center")));
        const DataValue* r = e.data.find(QStringLiteral("radius"));
        if (!centre || !r || !r->is_number() || !(r->to_double() > 0.0) || !std::isfinite(r->to_double()))
            return;
        const QPointF c = map(centre->x(), centre->y());
        // The page radius is measured by mapping a second point one radius to the east, so it
        // follows the scale of the mapping.
        const double pr = std::abs(map(centre->x() + r->to_double(), centre->y()).x() - c.x());
        // A tiny radius beside a large easting can be lost in rounding and come out as zero; such
        // a circle is skipped.
        if (pr > 0.0)
            circles.emplace_back(c, pr);
    }
}

void draw_elements(PdfCanvas& c, const PageMapping& map, const std::vector<DrawElementPtr>& elements)
{
    if (elements.empty())
        return;
    std::vector<QLineF> lines;
    std::vector<std::pair<QPointF, double>> circles;
    for (const DrawElementPtr& e : elements) {
        if (!e || !e->draw)
            continue;
        // One unreadable element must not cost the page. Whatever it appended before the exception
        // stays in the lists.
        try {
            add_element_lines(*e, map, lines, circles);
        } catch (...) {
        }
    }
    // Everything is collected first, so one style setting serves all the elements.
    stroke_style(c, 100, 100, 100, 0.3);
    c.lines(lines);
    for (const auto& [centre, r] : circles)
        c.circle(centre.x(), centre.y(), r, true, false);
}

void draw_index_contours(PdfCanvas& c, const PageMapping& map, const std::vector<ElevationContour>& contours)
{
    if (contours.empty())
        return;
    std::vector<QLineF> lines;
    for (const ElevationContour& ec : contours) {
        if (!ec.thick)
            continue;
        for (const Polyline2D& pl : ec.polylines) {
            if (pl.size() < 2)
                continue;
            // Starts at 1 and looks back, joining consecutive points; a non-finite point leaves a
            // gap instead of ending the contour.
            for (std::size_t i = 1; i < pl.size(); ++i)
                if (finite(pl[i - 1]) && finite(pl[i]))
                    lines.emplace_back(map(pl[i - 1].x(), pl[i - 1].y()), map(pl[i].x(), pl[i].y()));
        }
    }
    stroke_style(c, 180, 120, 80, 0.2);
    c.lines(lines);
}

} // namespace

std::pair<QString, QString> _determine_cartogram_page_format(const std::vector<SheetTile>& tiles, int, int)
{
    const QString a4 = QStringLiteral("A4");
    const std::optional<Block> b = block_of(tiles);
    if (!b || !(b->width > 0.0) || !(b->height > 0.0))
        return {a4, QStringLiteral("portrait")};
    // The figures are the free area that _draw_sheet_layout_diagram leaves on A4: 210 - 40 = 170
    // by 297 - 137 = 160 mm in portrait, 297 - 40 = 257 by 210 - 137 = 73 mm in landscape. Change
    // them together with the margins there.
    if (170.0 * mm / b->width >= 160.0 * mm / b->height)
        return {a4, QStringLiteral("portrait")};
    if (257.0 * mm / b->width >= 73.0 * mm / b->height)
        return {a4, QStringLiteral("landscape")};
    return {a4, QStringLiteral("portrait")};
}

void _draw_sheet_layout_diagram(const PdfPrintSnapshot& snap, PdfCanvas& c, const PdfPrintSettings& settings,
                                const std::vector<SheetTile>& tiles, int rows, int cols, const QString& font_name,
                                QString cartogram_format, QString cartogram_orientation)
{
    const std::optional<Block> b = block_of(tiles);
    if (!b || !(b->width > 0.0) || !(b->height > 0.0))
        return;
    // If either value is missing both are chosen afresh, so a caller's format is never paired with
    // an orientation worked out separately.
    if (cartogram_format.isEmpty() || cartogram_orientation.isEmpty())
        std::tie(cartogram_format, cartogram_orientation) = _determine_cartogram_page_format(tiles, rows, cols);
    QSizeF page = page_size_mm_of(cartogram_format).value_or(QSizeF(210.0, 297.0)) * mm;
    if (cartogram_orientation == QLatin1String("landscape"))
        page.transpose();
    // Keeps 20 mm free at the left and right, 77 mm at the bottom and 60 mm at the top.
    const double aw = page.width() - 40.0 * mm, ah = page.height() - 137.0 * mm;
    // One scale for both axes keeps the shape. A block of 200 by 400 m on portrait A4 gives
    // min(170/200, 160/400) = 0.4 mm per metre, so it is drawn 80 by 160 mm, starting at x = 20 +
    // (170 - 80) / 2 = 65 mm and y = 77 mm.
    const double f = std::min(aw / b->width, ah / b->height);
    PageMapping map;
    map.scale = f;
    map.world_x0 = b->min_x;
    map.world_y0 = b->min_y;
    map.page_x0 = 20.0 * mm + (aw - b->width * f) / 2.0;
    map.page_y0 = 77.0 * mm + (ah - b->height * f) / 2.0;

    // Later layers paint over earlier ones, so the sheet rectangles lie beneath the outline, the
    // drawing and the contours.
    draw_sheets(c, map, tiles, settings.normalized().overlap_m(), snap.language, font_name);
    draw_outline(c, map, snap.boundaries);
    draw_elements(c, map, snap.draw_elements);
    draw_index_contours(c, map, snap.elevation_contours);

    const QString title = choose_text(snap.language, QStringLiteral("Картограмма расположения листов"),
                                      QStringLiteral("Sheet Layout Diagram"), QStringLiteral("圖幅佈置圖"));
    const double size = 7.0 * mm;
    QString used = font_name;
    if (!c.set_font(font_name, size)) {
        used = QStringLiteral("Helvetica");
        c.set_font(used, size);
    }
    const double tw = PdfCanvas::string_width(title, font_name, size);
    c.set_fill_rgb(0, 0, 0);
    c.draw_string((page.width() - tw) / 2.0, page.height() - 10.0 * mm - 7.0 * mm, title);
}
