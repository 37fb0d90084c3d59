#pragma once
// Readers and style operations shared by the sections that write drawing elements and
// annotations: element data merged with its style overrides, colours, text styles and
// text heights in ground metres.
#include "export/dxf_export.h"

#include <QPointF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dxf_export_detail {

std::optional<double> number_in(const DataValue* v);
// Nothing for a value that is missing, zero, empty or unreadable.
std::optional<double> positive_or_none(const DataMap& d, const char* key);
QString text_in(const DataMap& d, const char* key);
bool flag_in(const DataMap& d, const char* key, bool def);
// (east, north) of a pair or a list of at least two numbers, each within 1e9 m.
std::optional<QPointF> point_in(const DataValue* v);
// The position under key: the origin when it is missing; one that is there but is no
// pair of numbers throws DataError, so that the element is skipped and counted rather
// than drawn to (0, 0).
QPointF position_or_origin(const DataMap& d, const char* key);

struct Rgb {
    int r = 0, g = 0, b = 0;
    std::uint32_t packed() const
    {
        return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
               static_cast<std::uint32_t>(b);
    }
    int aci() const { return _nearest_dxf_aci(r, g, b); }
};
// `color` (three numbers), else `line_color` ("#rrggbb"), else black.
Rgb draw_line_rgb(const DataMap& d);

// The element's data with its override ("draw", uid) laid over it, and with the
// sub-part's override ("draw", uid, parts...) over that when parts are given.
DataMap merged_data(const DxfExportSnapshot& snap, const DrawElement& e,
                    const std::vector<SceneObjectKey::Item>& sub = {});
// The canvas's text style map of the element or of its sub-part.
DataMap text_style_map(const DxfExportSnapshot& snap, const DrawElement& e, const QString& sub = QString());
bool has_format_data(const DataMap& d);
// "TESKAR_TEXT_<family>_<B|R>[I]", made on first use; the default style when unformatted.
std::string draw_text_style_name(DxfWriterState& st, const DataMap& d);
// Height in ground metres: the style's font_size_m, the data's font_size_mm x k, its
// font_size_m, its height, else def.
double draw_text_height(const DxfWriterState& st, const DataMap& data, const DataMap& style, double def);

} // namespace dxf_export_detail
