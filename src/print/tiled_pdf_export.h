#pragma once
// The tiled PDF: the print area cut into overlapping sheets, one page per sheet with the
// plan clipped to its draw area, a frame, the sheet title, the scale label and labelled
// match lines; a print of all sheets of a larger grid opens with the sheet layout page.
// Runs without a window on a snapshot of the model: events processed between pages
// cannot change what is printed.
#include "model/draw_element.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "print/pdf_styles.h"
#include "print/print_tiling.h"
#include "selection/scene_style_overrides.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class PdfCanvas;
class PdfPlan;

// The View toggles that gate the layers of the sheets.
struct PdfPlanLayers {
    bool boundaries = true, contours = true, draw = true, symbols = true, structure_lines = true, grid = true,
         tin = true;
    bool points = true, point_name = true, point_height = true, point_desc = false;
};

// A structural line as printed: its picked points, and the generated points that print
// as survey points.
struct PdfStructuralLine {
    std::vector<QPointF> base;
    std::vector<PointPtr> generated;
};

// An area symbol as printed: its outline (closed implicitly), symbol, block and the
// stored talus circles.
struct PdfArea {
    std::vector<QPointF> contour;
    QString symbol_id;
    QString block_name;
    std::vector<TalusCircle> circles;
    // Fill lists the user's edits stored with the record; present ones replace the
    // generated lists, as on the canvas.
    AreaStoredFill stored;
};

// A relief sign: upper and lower edges, hachures, and the circles of a fortified slope.
struct PdfRelief {
    std::vector<QPointF> upper, lower;
    std::vector<ReliefStroke> strokes;
    std::vector<ReliefCircle> circles;
};

// What the print reads of the project, copied when the run starts.
struct PdfPrintSnapshot {
    QString language = QStringLiteral("Русский");
    QString survey_scale = QStringLiteral("1000");
    std::vector<std::vector<PointPtr>> boundaries; // surface boundaries (copied points)
    std::vector<DrawElementPtr> draw_elements;     // copied elements (identity kept)
    std::vector<ElevationContour> elevation_contours;
    PdfStyleOverrides style_overrides;
    PdfPlanLayers layers;
    std::vector<PointPtr> points;                    // copied points
    std::vector<std::array<QPointF, 3>> tin_triangles; // (east, north) corners
    std::vector<TinTriangle> tin_surface;              // copied points: the heights under labels
    std::vector<PdfStructuralLine> structural_lines;
    std::vector<QPointF> grid_nodes;
    int contour_smoothing_passes = 2;
    // The current point symbol: "point", "circle" or "filled-circle", size, "#rrggbb".
    QString point_format = QStringLiteral("point");
    double point_size_mm = 0.3;
    QString point_color = QStringLiteral("#000000");
    // Point-sign families and line-sign families (scene key prefix, records), in print order.
    std::vector<std::vector<PointSignPlacement>> point_signs;
    std::vector<std::pair<QString, std::vector<LineSignRecord>>> line_signs;
    SceneStyleOverrideMap sign_style_overrides;
    // Area symbols by the name of their list ("garden_areas", "landslide_areas", ...).
    std::map<QString, std::vector<PdfArea>> areas;
    // Cliffs, rocks, slopes and fortified slopes.
    std::array<std::vector<PdfRelief>, 4> relief;
};

// (done, total, sheet number) -> false asks the export to stop.
using PdfProgressCallback = std::function<bool(int done, int total, int sheet_no)>;

// The sheets the export lays out over the boundaries; throws as the export would (no
// boundaries, no sheets, the tiling errors).
SheetGrid pdf_sheet_grid(const std::vector<std::vector<PointPtr>>& boundaries, const PdfPrintSettings& settings,
                         bool center = false, bool fit_to_sheet = false);
// Throws every error the export would throw before it draws (those above and a chosen
// sheet out of range), so that a print that cannot be made is refused before a file
// is asked for.
void check_pdf_output(const std::vector<std::vector<PointPtr>>& boundaries, const PdfPrintSettings& settings,
                      const std::optional<std::set<int>>& selected_sheets, bool center, bool fit_to_sheet);

// Writes the PDF and returns the number of pages (the layout page included); objects
// that could not be drawn are counted into failed_objects and named in the log. Throws
// PrintError with a Russian message (no boundaries, no sheets, a sheet out of range,
// cancelled), the tiling errors unchanged, and FileError when the file cannot be
// written. No file is created or changed before the last step.
int export_tiled_pdf(const PdfPrintSnapshot& snap, const QString& out_path, const PdfPrintSettings& settings,
                     const std::optional<std::set<int>>& selected_sheets = std::nullopt,
                     const PdfProgressCallback& progress_cb = {}, bool center = false, bool fit_to_sheet = false,
                     int* failed_objects = nullptr);

// The page mapping of a sheet and the scale denominator handed to the plan content: the
// sheet's ground rectangle fills the draw area at the print scale, or (fit_area given) the
// whole print area is centred in the draw area with 5 mm free on each side (less on a
// draw area too small to keep it).
PageMapping _sheet_page_mapping(const PdfPrintSettings& settings, const SheetTile& tile,
                               const std::optional<PrintBBox>& fit_area, double* scale_out);
// One sheet page; fit_area is the print area when the sheet is fitted.
void _draw_one_sheet_page(const PdfPlan& plan, PdfCanvas& c, const PdfPrintSettings& settings,
                          const SheetTile& tile, int rows, int cols, const QString& font_name,
                          const std::optional<PrintBBox>& fit_area);
void _draw_match_lines(const PdfPrintSnapshot& snap, PdfCanvas& c, const PdfPrintSettings& settings,
                       const SheetTile& tile, int rows, int cols, const QString& font_name);

// Layout page: always "A4", portrait or landscape by the shape of the block of sheets.
std::pair<QString, QString> _determine_cartogram_page_format(const std::vector<SheetTile>& tiles, int rows, int cols);
void _draw_sheet_layout_diagram(const PdfPrintSnapshot& snap, PdfCanvas& c, const PdfPrintSettings& settings,
                                const std::vector<SheetTile>& tiles, int rows, int cols, const QString& font_name,
                                QString cartogram_format = QString(), QString cartogram_orientation = QString());
