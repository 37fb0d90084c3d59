#pragma once
// Where a dimension text stands: the readable rotation that keeps it upright, and the
// anchoring of its block at `position`, by alignment (aligned dimensions) or by a corner
// (angular dimensions). The canvas painter, the pick box, the PDF print and the DXF
// export all read the same layout from here.
#include "model/data_value.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

// --- Rotation ---
// Into (-180, 180], then above 90 less 180 and below -90 plus 180.
double dimension_text_readable_world_rotation_deg(double degrees);
bool dimension_text_needs_flip_for_readable(double degrees);
// The vertical alignment an aligned dimension's text gets for its raw rotation: "bottom",
// or "top" when the readable turn applies, so that the turned text still stands on the
// outer side of the dimension line.
QString aligned_dimension_text_align_v(double rotation_deg);
// The export rotation (PDF and DXF, y up) of a text record: the readable `rotation`.
double dimension_text_export_rotation_deg(const DataMap& text_data);

// --- Layout mode of a record ---
struct DimensionTextMode {
    bool corner = false;
    QString anchor_corner;  // "bl" or "br" in the corner mode
    QString align_h;        // alignment mode
    QString align_v;
};
// From the record keys `anchor_corner`, `baseline_deg`, `align_h` and `align_v`.
DimensionTextMode dimension_text_mode(const DataMap& data);

QStringList dimension_text_rows(const QString& text);

// Screen layout (y down) of the rows, after the painter has moved to the anchor and
// turned: the baseline start of each row. widths: advance of each row; line_spacing,
// block_height (bounding height of the text) and ascent of the font in pixels.
std::vector<QPointF> dimension_text_screen_row_starts(const DimensionTextMode& mode, const std::vector<double>& widths,
                                                      double line_spacing, double block_height, double ascent);
// The box of the block (left, top, width, height) in screen layout, not yet padded.
QRectF dimension_text_screen_box(const DimensionTextMode& mode, double width, double height);

// Export layout (y up) before rotation: (x, y, row) per row. size in the caller's unit
// (points for PDF, metres for DXF); width_of gives a row's width in that unit.
struct DimensionTextRowPlacement {
    double x = 0.0;
    double y = 0.0;
    QString row;
};
std::vector<DimensionTextRowPlacement> dimension_text_local_draw_positions(
    const QStringList& rows, const std::function<double(const QString&)>& width_of, double size,
    const DataMap& text_data);

// DXF: the rotation and the row offsets in drawing units for a text height; each row is
// one left-baseline text inserted at position + the offset turned by the rotation.
std::pair<double, std::vector<DimensionTextRowPlacement>> dimension_text_dxf_line_placements(const DataMap& text_data,
                                                                                             double text_height);

// PDF: the rows drawn through draw_row(x, y, row) at their export places; widths from the
// writer's measure of the font, else of the fallback font, else characters x size x 0.55.
struct DimensionPdfFontMeasure {
    std::function<std::optional<double>(const QString& row)> font_width;
    std::function<std::optional<double>(const QString& row)> fallback_width;
};
void draw_dimension_text_export_pdf(const DataMap& text_data, double size_pt, const DimensionPdfFontMeasure& measure,
                                    const std::function<void(double x, double y, const QString& row)>& draw_row);
// The underline of a PDF text: widest row, base y (lowest baseline - 0.12 size) and the
// row pitch; left_x is where the underline starts.
struct DimensionPdfUnderline {
    double width = 0.0;
    double base_y = 0.0;
    double row_pitch = 0.0;
    double left_x = 0.0;
};
DimensionPdfUnderline dimension_text_export_underline_pdf(const DataMap& text_data, double size_pt,
                                                          const DimensionPdfFontMeasure& measure);
