/*
 * Turns a snapshot of the model into a finished PDF in memory and writes it to disk as the last
 * step. The grid and the chosen sheets are settled first, so a print that must be refused fails
 * before anything is drawn. The calling thread then draws the sheets one by one, each through a
 * mapping from ground metres to page points, while worker threads close the pages already drawn.
 * Layout page and sheets collect as parts in one list, whose order is the page order. Cancelling
 * or failing on the way unwinds through exceptions and leaves the output path untouched.
 */
#include "print/tiled_pdf_export.h"

#include "app/language.h"
#include "print/pdf_canvas.h"
#include "print/pdf_parts.h"
#include "print/plan_content_pdf.h"
#include "surface/parallel_tasks.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>

namespace {

constexpr double mm = PT_PER_MM;

QString sheet_title(const QString& language, int n)
{
    return choose_text(language, QStringLiteral("Лист %1"), QStringLiteral("Sheet %1"), QStringLiteral("圖幅 %1"))
        .arg(n);
}

QString match_label(const QString& language, int n)
{
    return choose_text(language, QStringLiteral("Линия сводки с Листом %1"), QStringLiteral("Match line with Sheet %1"),
                       QStringLiteral("與第 %1 張圖幅接合線"))
        .arg(n);
}

// Measures the text in the font and size it is drawn with and starts half that width left of the
// centre. An exception costs only this text, not the page.
void draw_centred_text(PdfCanvas& c, const QString& font, double size, double centre_x, double baseline,
                       const QString& text)
{
    try {
        c.set_font(font, size);
        c.set_fill_rgb(0, 0, 0);
        const double w = PdfCanvas::string_width(text, font, size);
        c.draw_string(centre_x - w / 2.0, baseline, text);
    } catch (...) {
    }
}

// A label centred on (x, y), turned by the angle, on a white mask.
void draw_match_label(PdfCanvas& c, const QString& font, double x, double y, double angle, const QString& text)
{
    if (text.isEmpty())
        return;
    const double size = 3.0 * mm;
    QString used = font;
    if (!c.set_font(font, size)) {
        used = QStringLiteral("Helvetica");
        // Without any usable font neither mask nor text is drawn.
        if (!c.set_font(used, size))
            return;
    }
    const double tw = PdfCanvas::string_width(text, used, size);
    const std::optional<PdfFontMetrics> fm = PdfCanvas::font_metrics(used, size);
    // The text reaches from baseline + descent to baseline + ascent, so this puts its middle on y
    // = 0. An ascent of 2.2 mm and a descent of -0.6 mm give a baseline of -0.8 mm and text from
    // -1.4 to 1.4 mm.
    const double baseline = fm ? -(fm->ascent + fm->descent) / 2.0 : -1.5 * mm;
    // The move, the turn, the white colours and the solid dash apply to this label only; restoring
    // the state brings the page coordinates back for the next one.
    c.save_state();
    c.translate(x, y);
    if (angle != 0.0)
        c.rotate(angle);
    c.set_fill_rgb(1, 1, 1);
    c.set_stroke_rgb(1, 1, 1);
    c.set_dash({});
    // The mask is centred on the origin like the text and reaches 1 mm past it at each end. It
    // must be filled before the text, which it would otherwise cover.
    c.rect(-tw / 2.0 - 1.0 * mm, -1.65 * mm, tw + 2.0 * mm, 3.3 * mm, false, true);
    c.set_fill_rgb(0, 0, 0);
    c.draw_string(-tw / 2.0, baseline, text);
    c.restore_state();
}

// The sheets to print: a selection in force is checked against the grid, smallest
// number first, before anything is written.
std::vector<SheetTile> sheets_to_print(const SheetGrid& grid, const std::optional<std::set<int>>& selected)
{
    const int total = static_cast<int>(grid.tiles.size());
    // An empty selection means the same as none: every sheet is printed.
    if (!selected || selected->empty())
        return grid.tiles;
    for (int n : *selected)
        if (n < 1 || n > total)
            throw PrintError(QStringLiteral("Лист %1 вне диапазона 1..%2").arg(n).arg(total));
    std::vector<SheetTile> out;
    // Walks the grid rather than the selection, so the pages keep the order of the grid.
    for (const SheetTile& t : grid.tiles)
        if (selected->count(t.index))
            out.push_back(t);
    if (out.empty())
        throw PrintError(QStringLiteral("Не выбрано ни одного листа для печати."));
    return out;
}

// Reports a finished page. False from the callback cancels; an error of the export's
// own kind passes on, any other is ignored.
void report_page(const PdfProgressCallback& cb, int done, int total, int sheet_no)
{
    if (!cb)
        return;
    // Stays true when the callback throws a foreign exception, so a broken progress display does
    // not stop the print.
    bool go_on = true;
    try {
        go_on = cb(done, total, sheet_no);
    } catch (const TeskarError&) {
        throw;
    } catch (...) {
    }
    if (!go_on)
        throw PrintError(QStringLiteral("Печать PDF отменена."));
}

const QString kTitle = QStringLiteral("Teskar Print PDF");

// Each sheet is drawn into a document of its own, whose page the writer deflates on a
// worker thread while the next sheet is drawn (the deflating was half of a large
// print); the fonts are embedded on the drawing thread, which alone touches them. The
// finished documents join in sheet order.
class SheetDeflation {
public:
    // Leaves one core to the drawing thread and keeps between 1 and 3 workers: 8 cores give 3, 2
    // cores give 1, and a single core still gives 1.
    SheetDeflation(const QSizeF& page, std::vector<PdfPart>& parts)
        : page_(page), parts_(parts), workers_(std::clamp(static_cast<int>(usable_cores()) - 1, 1, 3))
    {
    }

    // Returns the same canvas until sheet_drawn takes it away, and makes a new one only on
    // request, so no blank page follows the last sheet.
    PdfCanvas& canvas()
    {
        if (!next_) {
            next_ = std::make_unique<PdfCanvas>(page_);
            next_->set_title(kTitle);
        }
        return *next_;
    }

    void sheet_drawn()
    {
        // The plain pointer stays valid for the worker: moving the owner into the queue moves the
        // unique_ptr, not the canvas it points to.
        PdfCanvas* c = &canvas();
        Flight f;
        f.canvas = std::move(next_);
        f.deflated = std::async(std::launch::async, [c] { c->close_page(); });
        flights_.push_back(std::move(f));
        // Waiting for the oldest sheet limits how many finished drawings are held in memory. With
        // 3 workers, the fourth sheet waits here until the first has landed.
        while (static_cast<int>(flights_.size()) > workers_)
            land_first();
    }

    // Must be called after the last sheet and before the parts are joined; sheets still in the
    // queue are not yet in the list.
    void finish()
    {
        while (!flights_.empty())
            land_first();
    }

private:
    // The order of the members matters. They are destroyed in reverse, and the future of a
    // std::async task blocks in its destructor until the task ends, so the canvas outlives
    // close_page even when a cancelled print discards the queue.
    struct Flight {
        std::unique_ptr<PdfCanvas> canvas;
        std::future<void> deflated; // waited for before the canvas goes
    };

    void land_first()
    {
        Flight f = std::move(flights_.front());
        flights_.pop_front();
        // Waits for the worker and rethrows its exception on the drawing thread; finish may touch
        // the canvas only after this.
        f.deflated.get();
        parts_.push_back({f.canvas->finish(), 1});
    }

    QSizeF page_;
    // Belongs to the caller and must outlive this object. A layout page already in it stays ahead
    // of the sheets.
    std::vector<PdfPart>& parts_;
    const int workers_;
    std::unique_ptr<PdfCanvas> next_;
    std::deque<Flight> flights_;
};

QSizeF format_size_pt(const QString& format, const QString& orientation)
{
    const QSizeF s = page_size_mm_of(format).value_or(QSizeF(210.0, 297.0)) * PT_PER_MM;
    return orientation == QLatin1String("landscape") ? s.transposed() : s;
}

} // namespace

// scale_out is written on both paths and must not be null. With a fit area the tile is not used:
// the print area itself sets the origin and the scale.
PageMapping _sheet_page_mapping(const PdfPrintSettings& settings, const SheetTile& tile,
                               const std::optional<PrintBBox>& fit, double* scale_out)
{
    const PdfPrintSettings s = settings.normalized();
    const double m = s.margin_pt();
    PageMapping map;
    if (!fit) {
        map.scale = s.pt_per_meter();
        map.world_x0 = tile.x0;
        map.world_y0 = tile.y0;
        map.page_x0 = m;
        map.page_y0 = m;
        *scale_out = static_cast<double>(s.scale_denom);
        return map;
    }
    const QSizeF d = s.draw_area_pt();
    const double W = fit->max_x - fit->min_x, H = fit->max_y - fit->min_y;
    // 5 mm free on each side, less on a draw area too small to keep it.
    const double cx = std::min(5.0 * mm, d.width() / 4.0), cy = std::min(5.0 * mm, d.height() / 4.0);
    // The tighter direction decides. An area of 360 by 267 m on a draw area of 190 by 277 mm gives
    // min(180/360, 267/267) = 0.5 mm per metre, which is 1:2000. With a 10 mm margin the plan
    // starts at x = 10 + (190 - 180) / 2 = 15 mm.
    const double p = std::min((d.width() - 2.0 * cx) / W, (d.height() - 2.0 * cy) / H);
    map.scale = p;
    map.world_x0 = fit->min_x;
    map.world_y0 = fit->min_y;
    map.page_x0 = m + (d.width() - W * p) / 2.0;
    map.page_y0 = m + (d.height() - H * p) / 2.0;
    *scale_out = p > 0.0 ? 1000.0 * PT_PER_MM / p : 1000.0;
    return map;
}

void _draw_one_sheet_page(const PdfPlan& plan, PdfCanvas& c, const PdfPrintSettings& settings,
                          const SheetTile& tile, int rows, int cols, const QString& font_name,
                          const std::optional<PrintBBox>& fit_area)
{
    const PdfPrintSettings s = settings.normalized();
    const double m = s.margin_pt();
    const QSizeF d = s.draw_area_pt();
    double scale = 1000.0;
    const PageMapping to_page = _sheet_page_mapping(s, tile, fit_area, &scale);
    const PdfPrintSnapshot& snap = plan.snap;

    // The clip lasts only until the state is restored. The title and the scale label lie outside
    // the draw area and would be cut off if drawn before that.
    c.save_state();
    try {
        c.clip_rect(m, m, d.width(), d.height());
    } catch (...) {
    }
    try {
        _draw_plan_content_like_existing_export(plan, c, to_page, scale, font_name,
                                                sheet_world_rect(to_page, QRectF(m, m, d.width(), d.height())));
    } catch (...) {
        c.restore_state();
        throw;
    }
    c.restore_state();

    draw_centred_text(c, font_name, 4.0 * mm, m + d.width() / 2.0, m + d.height() + 1.0 * mm,
                      sheet_title(snap.language, tile.index));
    try {
        c.set_dash({});
        c.set_stroke_rgb(0, 0, 0);
        c.set_line_width(0.2 * mm);
        c.rect(m, m, d.width(), d.height(), true, false);
    } catch (...) {
    }
    // A fitted sheet takes its scale from the size of the print area, so the denominator in the
    // settings would be untrue on it.
    if (!fit_area)
        draw_centred_text(c, font_name, 3.0 * mm, m + d.width() / 2.0, m - 3.5 * mm,
                          QStringLiteral("1:%1").arg(s.scale_denom));
    _draw_match_lines(snap, c, s, tile, rows, cols, font_name);
}

void _draw_match_lines(const PdfPrintSnapshot& snap, PdfCanvas& c, const PdfPrintSettings& settings,
                       const SheetTile& tile, int rows, int cols, const QString& font_name)
{
    const PdfPrintSettings s = settings.normalized();
    const double o = s.overlap_pt();
    // Without an overlap the match lines would fall on the frame itself, so none are drawn.
    if (!(o > 0.0))
        return;
    const double m = s.margin_pt();
    const double dw = s.draw_area_pt().width(), dh = s.draw_area_pt().height();
    const SheetNeighbors nb = sheet_neighbors(tile, rows, cols);
    struct Side {
        std::optional<int> neighbour;
        QLineF line;
        QPointF label;
        double angle;
    };
    // Each line runs one overlap inside its edge, with the label 2 mm further out, towards the
    // neighbour. With margin and overlap of 10 mm the left line is at x = 20 mm and its label
    // centred on 18 mm; the mask, 1.65 mm to each side, ends at 19.65 mm and does not touch the
    // line.
    const Side sides[] = {
        {nb.left, QLineF(m + o, m, m + o, m + dh), QPointF(m + o - 2.0 * mm, m + dh / 2.0), 90.0},
        {nb.right, QLineF(m + dw - o, m, m + dw - o, m + dh), QPointF(m + dw - o + 2.0 * mm, m + dh / 2.0), 90.0},
        {nb.top, QLineF(m, m + dh - o, m + dw, m + dh - o), QPointF(m + dw / 2.0, m + dh - o + 2.0 * mm), 0.0},
        {nb.bottom, QLineF(m, m + o, m + dw, m + o), QPointF(m + dw / 2.0, m + o - 2.0 * mm), 0.0},
    };
    for (const Side& side : sides) {
        if (!side.neighbour)
            continue;
        // The dash is set again for each side, and a failed line still gets its label.
        try {
            c.set_stroke_rgb(0, 0, 0);
            c.set_line_width(0.1 * mm);
            c.set_dash({6.0, 3.0});
            c.line(side.line.x1(), side.line.y1(), side.line.x2(), side.line.y2());
        } catch (...) {
        }
        draw_match_label(c, font_name, side.label.x(), side.label.y(), side.angle,
                         match_label(snap.language, *side.neighbour));
    }
    // The dash was set outside any saved state, so it is cleared here for whatever is drawn next.
    try {
        c.set_dash({});
    } catch (...) {
    }
}

// Both the check and the export get their grid here, so they refuse the same input. The settings
// are normalized inside, and callers may pass them raw.
SheetGrid pdf_sheet_grid(const std::vector<std::vector<PointPtr>>& boundaries, const PdfPrintSettings& settings,
                         bool center, bool fit_to_sheet)
{
    const PdfPrintSettings s = settings.normalized();
    const std::optional<PrintBBox> bbox = bbox_from_contours(boundaries);
    if (!bbox)
        throw PrintError(
            QStringLiteral("Нет контуров поверхности для печати. Сначала создайте контур поверхности."));
    SheetGrid grid = fit_to_sheet ? compute_single_fit_sheet(*bbox, s, center) : compute_tiles_for_bbox(*bbox, s, center);
    // Also catches a fitted print whose area has no width or no height, which would otherwise lead
    // to a division by zero in the page mapping.
    if (grid.tiles.empty())
        throw PrintError(QStringLiteral("Не удалось сформировать листы печати."));
    return grid;
}

void check_pdf_output(const std::vector<std::vector<PointPtr>>& boundaries, const PdfPrintSettings& settings,
                      const std::optional<std::set<int>>& selected_sheets, bool center, bool fit_to_sheet)
{
    // The list of sheets is discarded; only the exceptions matter.
    sheets_to_print(pdf_sheet_grid(boundaries, settings, center, fit_to_sheet), selected_sheets);
}

int export_tiled_pdf(const PdfPrintSnapshot& snap, const QString& out_path, const PdfPrintSettings& settings,
                     const std::optional<std::set<int>>& selected_sheets, const PdfProgressCallback& progress_cb,
                     bool center, bool fit_to_sheet, int* failed_objects)
{
    const PdfPrintSettings s = settings.normalized();
    const SheetGrid grid = pdf_sheet_grid(snap.boundaries, settings, center, fit_to_sheet);
    const std::vector<SheetTile> sheets = sheets_to_print(grid, selected_sheets);
    const bool layout_page = !fit_to_sheet && !selected_sheets && grid.tiles.size() > 1;
    const std::pair<QString, QString> layout_format = _determine_cartogram_page_format(grid.tiles, grid.rows, grid.cols);

    const QString font = _register_pdf_font();
    const int total = static_cast<int>(sheets.size());
    // Announces the start with zero pages done. The answer and any exception are ignored, so
    // cancelling takes effect from the first finished page. front() is valid because
    // sheets_to_print never returns an empty list.
    if (progress_cb) {
        try {
            progress_cb(0, total, sheets.front().index);
        } catch (...) {
        }
    }
    std::vector<PdfPart> parts;
    if (layout_page) {
        PdfCanvas c(format_size_pt(layout_format.first, layout_format.second));
        c.set_title(kTitle);
        _draw_sheet_layout_diagram(snap, c, s, grid.tiles, grid.rows, grid.cols, font, layout_format.first,
                                   layout_format.second);
        // Added before any sheet, which makes it the first page.
        parts.push_back({c.finish()});
    }
    // Its presence switches the sheet to the fitted mapping and drops the scale label.
    const std::optional<PrintBBox> fit_area = fit_to_sheet ? bbox_from_contours(snap.boundaries) : std::nullopt;
    // Built once and shared by all sheets; its failure count is read after the last one.
    const PdfPlan plan(snap);
    SheetDeflation deflation(s.page_size_pt(), parts);
    int done = 0;
    for (const SheetTile& t : sheets) {
        _draw_one_sheet_page(plan, deflation.canvas(), s, t, grid.rows, grid.cols, font, fit_area);
        deflation.sheet_drawn();
        ++done;
        // Counts sheets drawn, though their pages may still be closing on a worker. A cancel
        // throws from here: the queue waits for its running tasks and no file is written.
        report_page(progress_cb, done, total, t.index);
    }
    deflation.finish();
    const QByteArray pdf = join_pdf_parts(parts);
    if (pdf.isEmpty())
        throw FileError(QStringLiteral("Не удалось завершить документ PDF."));
    PdfCanvas::write_file(out_path, pdf);
    // Set only when the file has been written; after an exception the caller's value is unchanged.
    if (failed_objects)
        *failed_objects = plan.failures();
    return done + (layout_page ? 1 : 0);
}
