#pragma once
// The plan of one export, prepared once for all of its sheets: contours smoothed once,
// index labels per scale, TIN heights, and the count of objects that failed to print.
#include "areas/area_fill_cache.h"
#include "areas/reed_pattern.h"
#include "areas/surface_fills.h"
#include "canvas/contour_display.h"
#include "model/model_list.h"
#include "print/tiled_pdf_export.h"
#include "surface/tin_surface.h"

#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <set>
#include <vector>

// Boxes on a uniform grid: the items whose box meets a rectangle, in item order.
class PlanBoxIndex {
public:
    void build(const std::vector<QRectF>& boxes);
    std::vector<std::uint32_t> query(const QRectF& r) const;

private:
    std::vector<QRectF> boxes_;
    std::vector<std::vector<std::uint32_t>> cells_;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    long nx_ = 0, ny_ = 0;
};

class PdfPlan {
public:
    explicit PdfPlan(const PdfPrintSnapshot& snap);

    const PdfPrintSnapshot& snap;

    struct Contour {
        bool thick = false;
        double elevation = 0.0;
        std::vector<QPointF> points; // smoothed as the canvas draws it
        QRectF box;
    };
    std::vector<Contour> contours;
    // Runs of at most 64 segments of the contours: (contour, first point) and their boxes.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contour_chunks;
    PlanBoxIndex contour_chunk_index;
    PlanBoxIndex tin_index;
    // The survey points that print, in their order, and their index.
    std::vector<const Point*> points;
    PlanBoxIndex point_index;
    int longest_point_text = 0;
    // The reed tufts and the boulder ring (paper millimetres), read once per export.
    std::optional<ReedPattern> reed_pattern;
    std::vector<QPointF> boulder_ring;

    // The labels of the index contours at a scale denominator, made on first use.
    const std::vector<IndexContourLabel>& index_labels(double scale) const;
    // TIN height at a plan position, 0.0 outside the TIN or without one.
    double height_at(double north, double east) const;

    // The block placements of one area record, made by make on first use.
    const std::vector<PointSignPlacement>& block_placements(
        const char* list, std::size_t record, const std::function<std::vector<PointSignPlacement>()>& make) const;

    // The fill of one surface area record, made by make on first use.
    const SurfaceFill& surface_fill(std::size_t record, const std::function<SurfaceFill()>& make) const;

    // The canvas cache entry of one area record (its stored lists laid over the fill
    // generated at the survey scale), made by make on first use.
    const AreaFillEntry& area_entry(const char* list, std::size_t record,
                                    const std::function<AreaFillEntry()>& make) const;

    // An object that could not be drawn: counted for the final message, named in the log.
    void failed(const QString& what) const;
    int failures() const { return static_cast<int>(failed_.size()); }

private:
    void index_for_sheets();

    ModelList<TinTriangle> tin_;
    mutable TinHeightLookup lookup_;
    mutable std::map<double, std::vector<IndexContourLabel>> labels_;
    mutable std::set<QString> failed_;
    mutable std::map<std::pair<QString, std::size_t>, std::vector<PointSignPlacement>> blocks_;
    mutable std::map<std::size_t, SurfaceFill> surface_fills_;
    mutable std::map<std::pair<QString, std::size_t>, AreaFillEntry> entries_;
};

// The world rectangle that a sheet's page mapping shows in its draw area.
QRectF sheet_world_rect(const PageMapping& to_page, const QRectF& draw_area_pt);

void _draw_plan_content_like_existing_export(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                             double scale_val, const QString& font_name,
                                             const QRectF& visible_world);
void _draw_index_contour_labels_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                                    const QString& font_name, const QRectF& visible_world);

// Drawing elements, each at its place in the sheet's layer order.
void _draw_draw_element_fills_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                  const QRectF& visible_world);
void _draw_draw_elements_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                             const QString& font_name, const QRectF& visible_world);
void _draw_draw_element_geometry_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                                     const QRectF& visible_world);
void _draw_elevation_height_marks_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page,
                                      double scale_val, const QString& font_name, const QRectF& visible_world);

// Area and relief symbols, back to front; more_fills runs after the block-filled area
// kinds.
void _draw_area_symbols_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                            const QRectF& visible_world, const std::function<void()>& more_fills = {});
// The outlines and patterns of garden, bog, forest regrowth (outline), grass, tall grass,
// reed, stone, gravel, boulder, talus and lawn; k in ground metres per paper millimetre.
void _draw_remaining_symbol_patterns(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double k,
                                     double line_width, const QRectF& visible_world);
