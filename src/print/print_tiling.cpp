/*
 * Cuts a world rectangle into overlapping sheets and turns a typed sheet list into sheet numbers.
 * The size getters read the settings through normalized(), so they work from whatever values are
 * stored, and the scale denominator turns paper millimetres into ground metres.
 * compute_tiles_for_bbox() combines tile and step sizes into a grid, whose one-based, row by row
 * numbering sheet_neighbors() relies on. Unusable single settings fall back to defaults, while an
 * impossible grid or sheet list raises a PrintError with a message for the user.
 */
#include "print/print_tiling.h"

#include "model/numbers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kOverlapTooLarge = QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба.");

double valid_length(double v)
{
    // NaN and infinity become 10 mm, whereas a negative length becomes 0.
    if (!std::isfinite(v))
        return 10.0;
    return v < 0.0 ? 0.0 : v;
}

// Sheets along one axis: one when the extent fits the tile (with a hair of allowance
// unless strict), else enough steps to reach past it. In doubles: the caller checks the
// size before anything is allocated.
double sheet_count(double extent, double tile, double step, bool strict)
{
    if (!strict && extent <= tile + 1e-9)
        return 1.0;
    if (strict && extent <= tile)
        return 1.0;
    // The first sheet covers one tile and each further one adds a step. An extent of 500 with tile
    // 190 and step 170 gives ceil(310 / 170) + 1 = 3 sheets, reaching 530. The step must be
    // positive, which the caller checks beforehand.
    return std::ceil((extent - tile) / step) + 1.0;
}

void check_sheet_total(double rows, double cols)
{
    const double total = rows * cols;
    // The comparison is negated so that a NaN total is refused too.
    if (!(total <= MAX_PRINT_SHEETS)) {
        // Totals from 1e18 up are shown as infinity, because converting a double beyond the qint64
        // range is undefined.
        const QString n = std::isfinite(total) && total < 1e18 ? QString::number(static_cast<qint64>(total))
                                                                : QString::fromUtf8("∞");
        throw PrintError(QStringLiteral("Слишком много листов: %1 (не более %2).").arg(n).arg(MAX_PRINT_SHEETS));
    }
}

SheetGrid lay_out(double left, double top, int rows, int cols, const QSizeF& tile, const QSizeF& step)
{
    SheetGrid g;
    g.rows = rows;
    g.cols = cols;
    g.tiles.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            SheetTile t;
            t.row = r;
            t.col = c;
            // Numbers start at 1 and run along a row before going down: with 3 columns, row 1 and
            // column 2 give sheet 6.
            t.index = r * cols + c + 1;
            // Northing grows upwards, so row 0 lies at the top edge and later rows move down by
            // the step, not by the tile height; the difference is the shared strip.
            t.y0 = top - tile.height() - r * step.height();
            t.y1 = t.y0 + tile.height();
            t.x0 = left + c * step.width();
            t.x1 = t.x0 + tile.width();
            g.tiles.push_back(t);
        }
    }
    return g;
}

// The error quotes the whole piece, so a bad half of a range is reported together with its other
// half.
std::int64_t sheet_number(const QString& text, const QString& piece)
{
    const std::optional<std::int64_t> v = parse_whole(text);
    if (!v)
        throw PrintError(QStringLiteral("Неверный номер листа: '%1'").arg(piece));
    return *v;
}

[[noreturn]] void out_of_range(std::int64_t n, int max_sheet)
{
    throw PrintError(QStringLiteral("Лист %1 вне диапазона 1..%2").arg(n).arg(max_sheet));
}

void add_range(const QString& piece, int max_sheet, std::set<int>& out)
{
    // The split is at the first dash. A piece such as "-3" therefore has an empty left side and is
    // refused as a range, not read as a negative number.
    const int dash = piece.indexOf(QLatin1Char('-'));
    const QString a = piece.left(dash).trimmed();
    const QString b = piece.mid(dash + 1).trimmed();
    if (a.isEmpty() || b.isEmpty())
        throw PrintError(QStringLiteral("Неверный диапазон: '%1'").arg(piece));
    std::int64_t start = sheet_number(a, piece);
    std::int64_t end = sheet_number(b, piece);
    if (start <= 0 || end <= 0)
        throw PrintError(QStringLiteral("Номера листов должны быть >= 1: '%1'").arg(piece));
    // A reversed range is accepted: "7-4" selects the same sheets as "4-7".
    if (end < start)
        std::swap(start, end);
    for (std::int64_t n = start; n <= end; ++n) {
        // Checking inside the loop ends a huge range at its first number past the limit:
        // "3-1000000" with 12 sheets stops at 13, so the loop length is bounded by the sheet count
        // and the cast to int cannot overflow.
        if (n > max_sheet)
            out_of_range(n, max_sheet);
        out.insert(static_cast<int>(n));
    }
}

} // namespace

// Sizes are portrait, width before height; landscape is made by swapping them in page_size_mm().
const std::array<PageFormatMm, 5>& PAGE_SIZES_MM()
{
    static const std::array<PageFormatMm, 5> table = {{
        {"A4", 210.0, 297.0},
        {"A3", 297.0, 420.0},
        {"A2", 420.0, 594.0},
        {"A1", 594.0, 841.0},
        {"A0", 841.0, 1189.0},
    }};
    return table;
}

// The match is exact and case-sensitive, so normalized() trims and upper-cases the name first.
std::optional<QSizeF> page_size_mm_of(const QString& format)
{
    for (const PageFormatMm& f : PAGE_SIZES_MM())
        if (format == QLatin1String(f.name))
            return QSizeF(f.width_mm, f.height_mm);
    return std::nullopt;
}

PdfPrintSettings PdfPrintSettings::normalized() const
{
    PdfPrintSettings n;
    QString fmt = page_format.isEmpty() ? QStringLiteral("A4") : page_format;
    fmt = fmt.toUpper().trimmed();
    // An unknown format falls back to A4, while " a3 " is accepted as A3.
    n.page_format = page_size_mm_of(fmt) ? fmt : QStringLiteral("A4");
    QString orient = orientation.isEmpty() ? QStringLiteral("portrait") : orientation;
    orient = orient.toLower().trimmed();
    n.orientation = orient == QLatin1String("landscape") ? orient : QStringLiteral("portrait");
    n.margin_mm = valid_length(margin_mm);
    n.overlap_mm = valid_length(overlap_mm);
    // A zero or negative denominator would make later divisions and ground sizes meaningless, so
    // it becomes 1000.
    n.scale_denom = scale_denom <= 0 ? 1000 : scale_denom;
    return n;
}

QSizeF PdfPrintSettings::page_size_mm() const
{
    const PdfPrintSettings n = normalized();
    // The optional always holds a value here, because normalized() leaves only names found in the
    // table.
    const QSizeF s = *page_size_mm_of(n.page_format);
    return n.orientation == QLatin1String("landscape") ? s.transposed() : s;
}

QSizeF PdfPrintSettings::page_size_pt() const
{
    return page_size_mm() * PT_PER_MM;
}

QSizeF PdfPrintSettings::draw_area_mm() const
{
    const double m = normalized().margin_mm;
    const QSizeF p = page_size_mm();
    // The margin is taken from both sides: A4 portrait with 10 mm leaves 190 by 277. The floor of
    // 1 mm keeps the area positive when the margins swallow the page, which the aspect ratio in
    // compute_single_fit_sheet() depends on.
    return QSizeF(std::max(1.0, p.width() - 2.0 * m), std::max(1.0, p.height() - 2.0 * m));
}

QSizeF PdfPrintSettings::draw_area_pt() const
{
    return draw_area_mm() * PT_PER_MM;
}

double PdfPrintSettings::margin_pt() const
{
    return normalized().margin_mm * PT_PER_MM;
}

double PdfPrintSettings::overlap_pt() const
{
    return normalized().overlap_mm * PT_PER_MM;
}

double PdfPrintSettings::pt_per_meter() const
{
    // One ground metre is 1000 / denominator millimetres on paper, for example 2 mm at 1:500, then
    // converted to points.
    return 1000.0 / static_cast<double>(normalized().scale_denom) * PT_PER_MM;
}

QSizeF PdfPrintSettings::tile_size_m() const
{
    // A draw area of 190 by 277 mm at 1:500 covers 95 by 138.5 m.
    return draw_area_mm() * static_cast<double>(normalized().scale_denom) / 1000.0;
}

double PdfPrintSettings::overlap_m() const
{
    const PdfPrintSettings n = normalized();
    return n.overlap_mm * static_cast<double>(n.scale_denom) / 1000.0;
}

QSizeF PdfPrintSettings::step_m() const
{
    const QSizeF t = tile_size_m();
    const double o = overlap_m();
    // The overlap counts on both sides of a sheet, so neighbours share twice its width: a 95 m
    // tile with 5 m overlap advances 85 m. The result can be zero or negative, so check it before
    // dividing by it.
    return QSizeF(t.width() - 2.0 * o, t.height() - 2.0 * o);
}

std::optional<PrintBBox> bbox_from_contours(const std::vector<std::vector<PointPtr>>& contours)
{
    std::optional<PrintBBox> box;
    for (const std::vector<PointPtr>& contour : contours) {
        for (const PointPtr& p : contour) {
            if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
                continue;
            // The first usable point sets both corners; without one the result stays empty instead
            // of being a box at the origin.
            if (!box) {
                box = PrintBBox{p->east, p->north, p->east, p->north};
                continue;
            }
            box->min_x = std::min(box->min_x, p->east);
            box->min_y = std::min(box->min_y, p->north);
            box->max_x = std::max(box->max_x, p->east);
            box->max_y = std::max(box->max_y, p->north);
        }
    }
    return box;
}

SheetGrid compute_tiles_for_bbox(const PrintBBox& bbox, const PdfPrintSettings& settings, bool center)
{
    const PdfPrintSettings s = settings.normalized();
    const QSizeF draw_mm = s.draw_area_mm();
    // A step of almost nothing on paper would need an unbounded grid: refused like an
    // overlap that leaves no step at all.
    if (draw_mm.width() - 2.0 * s.overlap_mm < MIN_SHEET_STEP_MM ||
        draw_mm.height() - 2.0 * s.overlap_mm < MIN_SHEET_STEP_MM)
        throw PrintError(kOverlapTooLarge);
    const QSizeF tile = s.tile_size_m();
    const QSizeF step = s.step_m();
    const double w = tile.width(), h = tile.height();
    double min_x = bbox.min_x, min_y = bbox.min_y, max_x = bbox.max_x, max_y = bbox.max_y;
    // Without centring, the grid starts at the top left corner of the box widened by the edge
    // offset, a paper distance converted to metres. A centred grid gets no such padding.
    if (!center) {
        const double pad = MODEL_EDGE_OFFSET_MM * static_cast<double>(s.scale_denom) / 1000.0;
        min_x -= pad;
        min_y -= pad;
        max_x += pad;
        max_y += pad;
    }
    const double X = max_x - min_x, Y = max_y - min_y;
    double cols = sheet_count(X, w, step.width(), false);
    double rows = sheet_count(Y, h, step.height(), false);
    double left = min_x, top = max_y;
    if (center) {
        // The first count tolerates a tile that is a hair too small. Centring needs the grid to
        // span the full extent, so a shortfall is counted again without that allowance.
        if (w + (cols - 1.0) * step.width() < X)
            cols = sheet_count(X, w, step.width(), true);
        if (h + (rows - 1.0) * step.height() < Y)
            rows = sheet_count(Y, h, step.height(), true);
        const double W = w + (cols - 1.0) * step.width();
        const double H = h + (rows - 1.0) * step.height();
        // The surplus is split evenly: a 530 m grid over a 500 m extent starts 15 m left of the
        // box.
        left = (bbox.min_x + bbox.max_x) / 2.0 - W / 2.0;
        top = (bbox.min_y + bbox.max_y) / 2.0 + H / 2.0;
    }
    // This has to come before the casts to int and the allocation in lay_out(), as the counts may
    // be far too large for either.
    check_sheet_total(rows, cols);
    return lay_out(left, top, static_cast<int>(rows), static_cast<int>(cols), tile, step);
}

SheetGrid compute_single_fit_sheet(const PrintBBox& bbox, const PdfPrintSettings& settings, bool)
{
    const double X = bbox.max_x - bbox.min_x, Y = bbox.max_y - bbox.min_y;
    // A box without width or height, or with NaN in its size, yields a default grid, which also
    // avoids dividing by zero below.
    if (!(X > 0.0) || !(Y > 0.0))
        return {};
    const QSizeF d = settings.draw_area_mm();
    const double a = d.width() / d.height();
    const double b = X / Y;
    // The box grows along one axis until it has the proportions of the draw area. A 400 by 100 box
    // on 190 by 277 mm keeps its width and becomes about 583 high. The scale denominator plays no
    // part here.
    const double width = b > a ? X : Y * a;
    const double height = b > a ? X / a : Y;
    const double cx = (bbox.min_x + bbox.max_x) / 2.0, cy = (bbox.min_y + bbox.max_y) / 2.0;
    SheetTile t;
    t.x0 = cx - width / 2.0;
    t.x1 = cx + width / 2.0;
    t.y0 = cy - height / 2.0;
    t.y1 = cy + height / 2.0;
    return SheetGrid{{t}, 1, 1};
}

// The rows and cols must be those of the grid the tile came from. In a 3 by 3 grid sheet 5 has 4
// and 6 beside it, 2 above and 8 below; sides at the grid's edge keep their default value.
SheetNeighbors sheet_neighbors(const SheetTile& tile, int rows, int cols)
{
    SheetNeighbors n;
    if (tile.col > 0)
        n.left = tile.index - 1;
    if (tile.col < cols - 1)
        n.right = tile.index + 1;
    if (tile.row > 0)
        n.top = tile.index - cols;
    if (tile.row < rows - 1)
        n.bottom = tile.index + cols;
    return n;
}

std::set<int> parse_sheet_selection(const QString& text, int max_sheet)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw PrintError(QStringLiteral("Пустой список листов."));
    if (max_sheet <= 0)
        throw PrintError(QStringLiteral("Нет листов для печати."));
    // A set merges repeats and sorts the numbers, so "3; 1-2, 2" gives 1, 2, 3.
    std::set<int> out;
    QString joined = t;
    joined.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString& raw : joined.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        // Empty pieces are tolerated, as in "1,,2"; text made of separators alone is caught by the
        // check after the loop.
        if (piece.isEmpty())
            continue;
        if (piece.contains(QLatin1Char('-'))) {
            add_range(piece, max_sheet, out);
            continue;
        }
        const std::int64_t n = sheet_number(piece, piece);
        if (n < 1 || n > max_sheet)
            out_of_range(n, max_sheet);
        out.insert(static_cast<int>(n));
    }
    if (out.empty())
        throw PrintError(QStringLiteral("Не выбрано ни одного листа."));
    return out;
}
