#pragma once
// What every drawer of the tiled print shares: the page mapping of a sheet, font
// registration for the base font and styled texts, point and colour normalisers, the
// merge of a drawing element's data with its style override, and the line styles of
// drawing elements (solid, dashed, dash-dotted, dotted) laid out on the page.
#include "model/data_value.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class PdfCanvas;

// World (east, north) metres to page points: a uniform scale and a shift. The origin is
// kept apart so survey coordinates of six or seven digits lose nothing.
struct PageMapping {
    double scale = 1.0;                   // points per metre
    double world_x0 = 0.0, world_y0 = 0.0; // world point that lands on (page_x0, page_y0)
    double page_x0 = 0.0, page_y0 = 0.0;
    QPointF operator()(double east, double north) const
    {
        return QPointF(page_x0 + (east - world_x0) * scale, page_y0 + (north - world_y0) * scale);
    }
};

using Rgb01 = std::array<double, 3>;

// Style overrides of scene objects: key items (such as "draw" and the element's
// identity) and the style map that replaces keys of the object's data.
struct PdfStyleOverrides {
    std::vector<std::pair<DataList, DataMap>> entries;
    const DataMap* find(const DataList& key) const;
};

void _draw_polygon(PdfCanvas& c, const QPolygonF& pts, bool stroke = true, bool fill = false);
QString _normalize_point_format(const DataValue& value);
Rgb01 _normalize_point_color_rgb(const DataValue& value);
Rgb01 _draw_color_rgb01(const DataMap& data);
// A copy of the element's data overlaid with its override ("draw", uid) and, when sub-key
// parts are given, with the override ("draw", uid, parts...).
DataMap _merged_draw_export_data(const PdfStyleOverrides& overrides, const DrawElement& element,
                                 const DataList& subkey_parts = {});
QString _draw_style_code(const DataMap& data);
double _page_len_from_world(const PageMapping& to_page, double length_m);
void _apply_draw_line_pdf_style(PdfCanvas& c, const DataMap& data, const PageMapping& to_page,
                                double scale_k = 1.0);
std::pair<QString, std::vector<double>> _draw_style_page_pattern(const DataMap& data, const PageMapping& to_page);
void _draw_styled_page_polyline(PdfCanvas& c, const QPolygonF& page_points, const DataMap& data,
                                const PageMapping& to_page, bool closed = false, double scale_k = 1.0);

// Base font: "ArialNarrow", "Arial" or "DejaVuSans" from the first font file that
// registers, else "Helvetica".
QString _register_pdf_font();
QStringList _pdf_font_paths_for_family(const QString& font_family, bool bold, bool italic);
// "Teskar_<family>_<B|R>[I]" when a font file of the family registers, else the
// fallback; the answer is kept for the process, failures included.
QString _register_pdf_text_font(const QString& font_family, bool bold = false, bool italic = false,
                                const QString& fallback_font = QStringLiteral("Helvetica"));

// Font folders of the platform searched after the named ones for a file of the wanted
// name (on Debian /usr/share/fonts and the user's font folders). Tests replace them.
QStringList pdf_platform_font_folders();
// nullopt restores the platform's own folders.
void set_pdf_platform_font_folders(const std::optional<QStringList>& folders);
