#pragma once
// Point and line signs on a PDF page with the geometry of the canvas and the DXF plan:
// point signs from their library blocks (white underlay, black fills and outlines), line
// signs drawn by their canvas drawers into a recording canvas in the light theme and
// painted in recording order in their recorded colours.
#include "model/symbol_records.h"
#include "print/pdf_styles.h"

#include <QString>

#include <functional>
#include <vector>

class PdfCanvas;
class SceneStyleOverrideMap;

// Told of each sign that could not be drawn.
using PdfSignFailure = std::function<void(const QString& what)>;

// line_width: the outline width in points. A placement without a block is passed over.
void draw_point_sign_placements_pdf(PdfCanvas& c, const std::vector<PointSignPlacement>& placements,
                                    const QString& survey_scale, const PageMapping& to_page, double line_width,
                                    const PdfSignFailure& failed = {});

// Gap letters in text_font (fallback_font when it cannot be selected), centred on the
// line and never upside down. A record that fails to draw is passed over.
void draw_line_sign_records_pdf(PdfCanvas& c, const std::vector<LineSignRecord>& records, const QString& survey_scale,
                                const PageMapping& to_page, const QString& scene_key_prefix, double line_width,
                                const SceneStyleOverrideMap& overrides, const QString& text_font,
                                const QString& fallback_font = QStringLiteral("Helvetica"),
                                const PdfSignFailure& failed = {});
