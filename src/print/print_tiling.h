#pragma once
// Arithmetic of the tiled print: the settings record and its derived sizes, the page
// formats, the print area of the surface boundaries, the grid of overlapping sheets
// (plain or centred), the single fitted sheet, sheet neighbours and the typed sheet list.
// Ground metres with x = east and y = north; paper millimetres; PDF points.
#include "app/errors.h"
#include "model/point.h"

#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// Failures of the print computations and the PDF export; their texts are Russian only
// and shown to the user unchanged.
class PrintError : public TeskarError {
public:
    using TeskarError::TeskarError;
    QString kind() const override { return QStringLiteral("PrintError"); }
};

constexpr double PT_PER_MM = 72.0 / 25.4;
// Distance on paper between the print area and the draw-area edges of the plain grid.
constexpr double MODEL_EDGE_OFFSET_MM = 10.0;
// Refused grids: a step below this on paper, or more sheets than the limit.
constexpr double MIN_SHEET_STEP_MM = 1.0;
constexpr int MAX_PRINT_SHEETS = 1000;

struct PageFormatMm {
    const char* name;
    double width_mm;
    double height_mm;
};
// Portrait width x height of "A4", "A3", "A2", "A1", "A0", in this order.
const std::array<PageFormatMm, 5>& PAGE_SIZES_MM();
// The portrait size of a format name, nullopt for an unknown name.
std::optional<QSizeF> page_size_mm_of(const QString& format);

struct PdfPrintSettings {
    QString page_format = QStringLiteral("A4");
    QString orientation = QStringLiteral("portrait");
    double margin_mm = 10.0;
    double overlap_mm = 10.0;
    std::int64_t scale_denom = 1000;

    // Every field made valid: unknown format "A4", orientation "portrait" unless
    // "landscape", non-finite margin or overlap 10, negatives 0, scale <= 0 gives 1000.
    PdfPrintSettings normalized() const;

    QSizeF page_size_mm() const;
    QSizeF page_size_pt() const;
    QSizeF draw_area_mm() const;
    QSizeF draw_area_pt() const;
    double margin_pt() const;
    double overlap_pt() const;
    double pt_per_meter() const;
    QSizeF tile_size_m() const;
    double overlap_m() const;
    QSizeF step_m() const;
};

struct SheetTile {
    int row = 0;
    int col = 0;
    int index = 1;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// (min x, min y, max x, max y) in metres.
struct PrintBBox {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};

struct SheetGrid {
    std::vector<SheetTile> tiles;
    int rows = 0;
    int cols = 0;
};

// Bounding box of every readable point (finite east and north) of the boundaries.
std::optional<PrintBBox> bbox_from_contours(const std::vector<std::vector<PointPtr>>& contours);

// The sheets covering the print area. Throws PrintError with the overlap message when
// the step on paper is below MIN_SHEET_STEP_MM, and "Слишком много листов: n (не более
// 1000)." for a larger grid; both before any sheet is made.
SheetGrid compute_tiles_for_bbox(const PrintBBox& bbox, const PdfPrintSettings& settings, bool center = false);
// One sheet with the draw area's proportions enclosing the print area, centred on it;
// an empty grid when the area has no width or no height. center changes nothing.
SheetGrid compute_single_fit_sheet(const PrintBBox& bbox, const PdfPrintSettings& settings, bool center = false);

struct SheetNeighbors {
    std::optional<int> left, right, top, bottom;
};
SheetNeighbors sheet_neighbors(const SheetTile& tile, int rows, int cols);

// The sheet numbers of a list such as "1,2,5-7" (";" also separates), each in
// 1..max_sheet. Throws PrintError with the first fault met.
std::set<int> parse_sheet_selection(const QString& text, int max_sheet);
