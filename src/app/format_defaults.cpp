/*
 * Turns the user's current drawing format into values stored on new points, lines and texts. The
 * raw settings are cleaned first: unknown names, unusable sizes and unreadable colours are
 * replaced by defaults. Paper sizes in millimetres are then also converted to ground metres with
 * the survey scale. The apply functions copy the result into the object, so later changes of the
 * format or the scale do not reach objects already styled.
 */
#include "app/format_defaults.h"

#include "app/workbench.h"
#include "model/draw_element.h"
#include "model/numbers.h"
#include "model/point.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

// The comparison is exact, so "Dashed" does not match "dashed" and gives the first name. That
// first name is the default, so the order of the list matters and the list must not be empty.
QString listed_or_first(const QString& value, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (value == QLatin1String(n))
            return value;
    }
    return QString::fromLatin1(*names.begin());
}

// Zero, unreadable or missing gives the default; anything else is at least 0.1 mm.
double size_or_default(double value, double def)
{
    // A negative size does not count as missing: -3 becomes 0.1, while 0 and NaN give the default.
    if (!std::isfinite(value) || value == 0.0)
        return def;
    return std::max(0.1, value);
}

QColor colour_of(const QString& name)
{
    // Takes whatever QColor can read, such as "red" or "#ff0000"; anything else becomes black.
    QColor c(name.trimmed());
    return c.isValid() ? c : QColor(0, 0, 0);
}

QString hex(const QColor& c)
{
    // HexRgb leaves out the alpha part, so the text has the form #rrggbb.
    return c.name(QColor::HexRgb).toLower();
}

DataValue triple(const QColor& c)
{
    return DataValue(DataList{DataValue(c.red()), DataValue(c.green()), DataValue(c.blue())});
}

} // namespace

// Gives the ground metres for one millimetre on paper. A scale of 500 gives 0.5, so 2 mm on paper
// is 1 m on the ground. An unreadable, zero or negative scale gives 1.0, the same as 1000.
double format_scale_factor(const QString& survey_scale)
{
    const std::optional<double> n = parse_real(survey_scale);
    if (!n || !std::isfinite(*n) || *n <= 0.0)
        return 1.0;
    return *n / 1000.0;
}

// Point sizes stay in millimetres, which is why no survey scale is needed here.
PointStyle current_point_style(const DrawingFormatValues& d)
{
    PointStyle s;
    s.point_format = listed_or_first(d.point_format, {"point", "circle", "filled-circle"});
    s.point_size_mm = size_or_default(d.point_size_mm, 0.3);
    s.point_color = hex(colour_of(d.point_color));
    return s;
}

void apply_point_style(Point& point, const DrawingFormatValues& defaults)
{
    const PointStyle s = current_point_style(defaults);
    point.point_format = s.point_format;
    point.point_size_mm = s.point_size_mm;
    point.point_color = s.point_color;
}

DataMap line_style_data(const DrawingFormatValues& d, const QString& survey_scale)
{
    const double k = format_scale_factor(survey_scale);
    const QString type = listed_or_first(d.line_type, {"solid", "dashed", "dash_dot", "dotted"});
    const double width = size_or_default(d.line_width_mm, 0.1);
    const double dash = size_or_default(d.line_dash_length_mm, 5.0);
    const double dash2 = size_or_default(d.line_dash_length2_mm, 1.0);
    const double gap = size_or_default(d.line_dash_gap_mm, 1.0);
    const QColor colour = colour_of(d.line_color);

    // Solid is the starting value, so a type added to the list above would get this label until it
    // has a branch of its own.
    QString label = QStringLiteral("Сплошная");
    if (type == QLatin1String("dashed"))
        label = QStringLiteral("Штриховая");
    else if (type == QLatin1String("dash_dot"))
        label = QStringLiteral("Штрихпунктирная");
    else if (type == QLatin1String("dotted"))
        label = QStringLiteral("Точечная");

    // A dash-dot line uses the second dash length for its short stroke; the other types use a
    // fifth of the dash, but at least 0.1 mm. A dash of 5 mm gives 1 mm, and one of 0.3 mm gives
    // 0.1 instead of 0.06.
    const double dot_mm = type == QLatin1String("dash_dot") ? dash2 : std::max(0.1, dash * 0.2);

    DataMap m;
    m.set("line_type", type);
    m.set("line_type_label", label);
    // line_style uses the same names as line_type, except that "dashed" is written as "dash".
    m.set("line_style", type == QLatin1String("dashed") ? QStringLiteral("dash") : type);
    m.set("line_width_mm", width);
    m.set("line_color", hex(colour));
    m.set("color", triple(colour));
    m.set("dash_length_mm", dash);
    m.set("dash_length2_mm", dash2);
    m.set("dash_gap_mm", gap);
    // The lengths ending in _m are on the ground: with a scale of 500 a 5 mm dash becomes 2.5 m.
    // The millimetre values are stored beside them.
    m.set("dash_length_m", dash * k);
    m.set("dot_length_m", dot_mm * k);
    m.set("gap_length_m", gap * k);
    return m;
}

DataMap text_style_data(const DrawingFormatValues& d, const QString& survey_scale)
{
    const double k = format_scale_factor(survey_scale);
    // Only a blank name is replaced; any other name is passed on untrimmed.
    const QString family = d.text_font.trimmed().isEmpty() ? QStringLiteral("Open Sans") : d.text_font;
    const double size = size_or_default(d.text_size_mm, 2.0);
    const QColor colour = colour_of(d.text_color);

    DataMap m;
    m.set("font_family", family);
    m.set("font_size_mm", size);
    m.set("font_size_m", size * k);
    // Holds the same number as font_size_m, so the two must change together. A 2 mm text at a
    // scale of 500 is 1 m high.
    m.set("height", size * k);
    m.set("font_bold", d.text_bold);
    m.set("font_italic", d.text_italic);
    m.set("font_underline", d.text_underline);
    m.set("text_color", hex(colour));
    m.set("color", triple(colour));
    m.set("align_h", QStringLiteral("left"));
    m.set("align_v", QStringLiteral("bottom"));
    return m;
}

// Returns false and leaves the element untouched when its type is not one of the four kinds.
bool apply_line_style(DrawElement& element, const DrawingFormatValues& defaults, const QString& survey_scale)
{
    static const char* const kinds[] = {"line", "polyline", "circle", "arc"};
    if (std::none_of(std::begin(kinds), std::end(kinds),
                     [&](const char* k) { return element.element_type == QLatin1String(k); }))
        return false;
    const DataMap style = line_style_data(defaults, survey_scale);
    // Copies key by key instead of replacing the map, so data that the style does not name stays
    // on the element.
    for (const auto& [key, value] : style)
        element.data.set(key, value);
    return true;
}

bool apply_text_style(DrawElement& element, const DrawingFormatValues& defaults, const QString& survey_scale)
{
    // Dimension texts take the same style as ordinary texts; other types are refused and left
    // unchanged.
    if (element.element_type != QLatin1String("text") && element.element_type != QLatin1String("dimension_text"))
        return false;
    const DataMap style = text_style_data(defaults, survey_scale);
    for (const auto& [key, value] : style)
        element.data.set(key, value);
    return true;
}

void apply_current_point_format(const Workbench& workbench, Point* point)
{
    // Does nothing when the workbench has no format values or the point is null, so callers need
    // not test for either.
    if (const DrawingFormatValues* f = workbench.format_values(); f && point)
        apply_point_style(*point, *f);
}

void apply_current_line_format(const Workbench& workbench, DrawElement* element)
{
    // The result is dropped, so an element of another kind passes through unchanged and without a
    // message.
    if (const DrawingFormatValues* f = workbench.format_values(); f && element)
        apply_line_style(*element, *f, workbench.project().survey_scale);
}

void apply_current_text_format(const Workbench& workbench, DrawElement* element)
{
    // The metre sizes are worked out with the project's survey scale at the moment of this call.
    if (const DrawingFormatValues* f = workbench.format_values(); f && element)
        apply_text_style(*element, *f, workbench.project().survey_scale);
}
