#pragma once
// A dimension is a group of ordinary drawing elements: one parent ("aligned_dimension" or
// "angular_dimension") that draws nothing and keeps the measurement and the style it was
// built with, its child "line" elements and one "dimension_text". The group is tied by
// text ids only (dim_id on the parent, dim_parent_id on every child). This header holds
// the records, the style as a value, the paper-to-ground factor, the value formats and
// the helpers that find the members of a group.
#include "canvas/canvas_types.h"
#include "cogo/dimension_style.h"
#include "model/data_value.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

// Fixed drawing constants, paper millimetres.
constexpr double DIM_LINE_WIDTH_MM = 0.1;
constexpr double DIM_THICK_SLASH_WIDTH_MM = 0.25;
constexpr double DIM_ARROW_LINE_WIDTH_MM = 0.2;
constexpr double DIM_TEXT_GAP_MM = 0.5;
constexpr int ARC_APPROX_SEGMENTS = 24;

// The persistent dimension style (the thirteen "dim_" settings keys).
struct DimensionFormatSettings {
    QString dim_arrow_style = DEFAULT_DIM_ARROW_STYLE;
    double dim_arrow_size_mm = DEFAULT_DIM_ARROW_SIZE_MM;
    double dim_offset_from_object_mm = DEFAULT_DIM_OFFSET_MM;
    double dim_extension_line_mm = DEFAULT_DIM_EXTENSION_MM;
    QString dim_color = DEFAULT_DIM_COLOR;
    QString dim_angle_display = DEFAULT_DIM_ANGLE_DISPLAY;
    QString dim_value_precision = DEFAULT_DIM_VALUE_PRECISION;
    QString dim_text_font = DEFAULT_DIM_TEXT_FONT;
    double dim_text_size_mm = DEFAULT_DIM_TEXT_SIZE_MM;
    bool dim_text_bold = false;
    bool dim_text_italic = false;
    bool dim_text_underline = false;
    QString dim_text_color = DEFAULT_DIM_TEXT_COLOR;
};

using Rgb = std::array<int, 3>;

// The text style of a new dimension.
struct DimensionTextFormat {
    QString font_family = DEFAULT_DIM_TEXT_FONT;
    double font_size_mm = DEFAULT_DIM_TEXT_SIZE_MM;
    double font_size_m = DEFAULT_DIM_TEXT_SIZE_MM;
    bool font_bold = false;
    bool font_italic = false;
    bool font_underline = false;
    QString text_color = DEFAULT_DIM_TEXT_COLOR;
    Rgb color{0, 0, 0};
};

// What a builder returns and a creation command stores. Lines and text carry no
// dim_parent_id yet.
struct DimensionGeometryBundle {
    QString dim_id;
    DataMap parent_data;
    std::vector<DataMap> lines;
    DataMap text;
    QStringList line_ids;
    QString text_id;
};

// --- Scale ---
// k = max(1, denominator) / 1000; an empty or unreadable denominator counts as 1000.
double survey_scale_k(const QString& survey_scale);
double mm_to_world(double mm, double k);

// --- Style and text style ---
// Every field passed through its normaliser (bold and italic left as given).
DimensionFormatSettings normalized_dimension_format(const DimensionFormatSettings& raw);
// The text style of a new dimension from a normalised style. The text takes its colour
// from dim_text_color, which follows dim_color unless it was set apart.
DimensionTextFormat dimension_text_format(const DimensionFormatSettings& fmt, double k);
// The (r, g, b) of a colour text after normalising ("#000000" for anything unreadable).
Rgb _color_rgb01(const QString& colour);
DataValue rgb_value(const Rgb& rgb);

// --- Formats ---
// Position of the pattern in "0", "0.0", ..., "0.0000" (2 for anything else).
int precision_decimal_places(const QString& pattern);
QString format_dimension_distance(double distance, const QString& pattern);
// "degrees": the value with N decimals and "°"; "dms": degrees, two-digit minutes and
// seconds with N decimals, the seconds carrying into minutes and degrees.
QString format_angle_value(double degrees, const QString& display, const QString& pattern);

// --- Ids ---
// prefix + "_" + 12 lower-case hexadecimal digits of a fresh random identifier.
QString new_dimension_id(const QString& prefix);

// --- Points as stored: pairs, lists of two numbers or maps of east/north (x/y) ---
std::optional<QPointF> dim_point(const DataValue* value);
std::optional<QPointF> dim_point_at(const DataMap& data, const QString& key);
DataValue dim_pair(const QPointF& p);

// --- Group helpers ---
bool is_dimension_parent(const DrawElement& element);
// A parent's dim_id, a child's dim_parent_id; empty for anything else.
QString dimension_group_id(const DrawElement* element);
std::vector<DrawElementPtr> find_related_dimension_elements(const DrawElement* element,
                                                            const std::vector<DrawElementPtr>& draw_elements);
SceneObjectKey dimension_scene_key(const DrawElement& parent);
bool is_dimension_group_selected(const DrawElement& element, const std::vector<DrawElementPtr>& draw_elements,
                                 const std::vector<SceneObjectKey>& selected_keys);
std::vector<DrawElementPtr> expand_dimension_selection(const std::vector<DrawElementPtr>& elements,
                                                       const std::vector<DrawElementPtr>& draw_elements);

// One pass over the list: every dimension group by its id, parents first found and the
// children in list order. Built once per scene-object build or drag, not per parent.
struct DimensionMembers {
    DrawElementPtr parent;
    std::vector<DrawElementPtr> children;
};
class DimensionIndex {
public:
    explicit DimensionIndex(const std::vector<DrawElementPtr>& draw_elements);
    const DimensionMembers* find(const QString& dim_id) const;
    // The parents in list order.
    const std::vector<DrawElementPtr>& parents() const { return parents_; }

private:
    std::unordered_map<QString, DimensionMembers> groups_;
    std::vector<DrawElementPtr> parents_;
};
