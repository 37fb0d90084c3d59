/*
 * Turns style values of whatever data type into values a dimension can use, replacing bad input
 * instead of reporting it. The readers in style_values reduce a value to text, a finite number or
 * a colour; at_least and one_of then apply a lower limit or a list of allowed words. The normalize
 * functions join these steps with the default and limits of one setting. Nothing is kept between
 * calls, so they can run in any order.
 */
#include "cogo/dimension_style.h"

#include "app/text_font.h"
#include "model/numbers.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace style_values {

QString as_text(const DataValue& value)
{
    switch (value.type()) {
    case DataValue::Type::Text:
        return value.as_text();
    case DataValue::Type::Int:
        return QString::number(value.as_int());
    case DataValue::Type::Real:
        return shortest_real(value.as_real());
    case DataValue::Type::Bool:
        return value.as_bool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QString();
    }
}

std::optional<double> as_number(const DataValue& value)
{
    std::optional<double> v;
    if (value.is_number())
        v = value.to_double();
    else if (value.is_text())
        v = parse_real(value.as_text());
    // Infinity and NaN are refused here because the std::max in at_least would let infinity
    // through as a size.
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString colour(const DataValue& value, const QString& empty_default)
{
    if (value.is_null())
        return empty_default;
    // A number or truth value names no colour and gives black, whereas null and blank text give
    // the caller's default.
    if (!value.is_text())
        return QStringLiteral("#000000");
    const QString name = value.as_text().trimmed();
    if (name.isEmpty())
        return empty_default;
    QColor c(name);
    if (!c.isValid())
        return QStringLiteral("#000000");
    // Only red, green and blue are written, so any transparency is lost. "Red" becomes "#ff0000".
    return c.name(QColor::HexRgb).toLower();
}

} // namespace style_values

namespace {

// The default replaces only what doesn't read as a number; a number that is too small is raised to
// the floor. For the arrow size, "abc" gives 2.5 but 0.05 gives 0.1.
double at_least(const DataValue& value, double def, double floor)
{
    return std::max(floor, style_values::as_number(value).value_or(def));
}

// Spaces around the word are ignored, but case counts unless `lower` is set: " DMS " is accepted
// as "dms", while "Arrow" falls back to the default.
QString one_of(const DataValue& value, const QString& def, std::initializer_list<const char*> allowed,
               bool lower)
{
    QString s = style_values::as_text(value).trimmed();
    if (lower)
        s = s.toLower();
    if (s.isEmpty())
        return def;
    for (const char* a : allowed) {
        if (s == QLatin1String(a))
            return s;
    }
    return def;
}

} // namespace

QString normalize_dim_arrow_style(const DataValue& value)
{
    return one_of(value, DEFAULT_DIM_ARROW_STYLE, {"thin_slash", "thick_slash", "arrow"}, false);
}

double normalize_dim_arrow_size_mm(const DataValue& value)
{
    return at_least(value, DEFAULT_DIM_ARROW_SIZE_MM, 0.1);
}

double normalize_dim_offset_mm(const DataValue& value)
{
    return at_least(value, DEFAULT_DIM_OFFSET_MM, 0.0);
}

double normalize_dim_extension_mm(const DataValue& value)
{
    return at_least(value, DEFAULT_DIM_EXTENSION_MM, 0.0);
}

QString normalize_dim_color(const DataValue& value)
{
    return style_values::colour(value, DEFAULT_DIM_COLOR);
}

QString normalize_dim_angle_display(const DataValue& value)
{
    return one_of(value, DEFAULT_DIM_ANGLE_DISPLAY, {"degrees", "dms"}, true);
}

// The allowed values are compared as text, so a stored whole number 0 matches "0".
QString normalize_dim_precision(const DataValue& value)
{
    return one_of(value, DEFAULT_DIM_VALUE_PRECISION, {"0", "0.0", "0.00", "0.000", "0.0000"}, false);
}

QString normalize_dim_text_font(const DataValue& value)
{
    const QString s = style_values::as_text(value).trimmed();
    return normalize_text_font(s.isEmpty() ? DEFAULT_DIM_TEXT_FONT : s);
}

double normalize_dim_text_size_mm(const DataValue& value)
{
    return at_least(value, DEFAULT_DIM_TEXT_SIZE_MM, 0.1);
}

QString normalize_dim_text_color(const DataValue& value)
{
    return style_values::colour(value, DEFAULT_DIM_TEXT_COLOR);
}
