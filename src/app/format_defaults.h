#pragma once
// The current drawing-format defaults turned into the style of one new point, line-like
// element or text element. Every value is sanitised again on use, and ground lengths are
// paper lengths times k = survey-scale denominator / 1000 at the moment of creation.
#include "app/settings_document.h"
#include "model/data_value.h"

#include <QString>

class Workbench;
struct DrawElement;
struct Point;

// k of the survey scale text; an empty, unreadable, zero or negative denominator counts
// as 1000 (k = 1), so no new element gets a zero or negative height or dash.
double format_scale_factor(const QString& survey_scale);

struct PointStyle {
    QString point_format;
    double point_size_mm = 0.3;
    QString point_color;
};
PointStyle current_point_style(const DrawingFormatValues& defaults);
void apply_point_style(Point& point, const DrawingFormatValues& defaults);

// Keys written into a new "line", "polyline", "circle" or "arc" element, in order.
DataMap line_style_data(const DrawingFormatValues& defaults, const QString& survey_scale);
// The text style of a new "text" (or "dimension_text") element, in order.
DataMap text_style_data(const DrawingFormatValues& defaults, const QString& survey_scale);

// Merge the style into an element of the matching kinds; other elements stay
// unchanged. True when the element was styled.
bool apply_line_style(DrawElement& element, const DrawingFormatValues& defaults, const QString& survey_scale);
bool apply_text_style(DrawElement& element, const DrawingFormatValues& defaults, const QString& survey_scale);

// The workbench's defaults (and its project's survey scale) stamped into a new point or
// element; nothing without defaults or without the object.
void apply_current_point_format(const Workbench& workbench, Point* point);
void apply_current_line_format(const Workbench& workbench, DrawElement* element);
void apply_current_text_format(const Workbench& workbench, DrawElement* element);
