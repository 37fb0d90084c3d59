/*
 * Converts loosely typed values into survey points, with point_number as the one gate for
 * coordinates and size, so a value that is no number raises DataError, and writes a point as a
 * line of text.
 */
#include "model/point.h"

#include "app/errors.h"
#include "model/numbers.h"

double point_number(const DataValue& v, const char* what)
{
    switch (v.type()) {
    case DataValue::Type::Int:
        return static_cast<double>(v.as_int());
    case DataValue::Type::Real:
        return v.as_real();
    case DataValue::Type::Bool:
        return v.as_bool() ? 1.0 : 0.0;
    case DataValue::Type::Text: {
        // parse_real takes the whole field or nothing: "1_000" gives 1000, while "0,5" throws.
        if (auto d = parse_real(v.as_text()))
            return *d;
        throw DataError(QStringLiteral("could not convert %1 to a number: '%2'")
                            .arg(QString::fromLatin1(what), v.as_text()));
    }
    default:
        break;
    }
    throw DataError(QStringLiteral("%1 must be a number").arg(QString::fromLatin1(what)));
}

Point Point::from_values(const QString& name, const DataValue& north, const DataValue& east,
                         const DataValue& height, const QString& annotation, const DataValue& point_format,
                         const DataValue& point_size_mm, const DataValue& point_color)
{
    Point p(name, point_number(north, "north"), point_number(east, "east"), point_number(height, "height"),
            annotation);
    // A value that is given but is not a text sets an empty string, which stays distinct from
    // absent.
    if (!point_format.is_null())
        p.point_format = point_format.is_text() ? point_format.as_text() : QString();
    if (!point_size_mm.is_null())
        p.point_size_mm = point_number(point_size_mm, "point_size_mm");
    if (!point_color.is_null())
        p.point_color = point_color.is_text() ? point_color.as_text() : QString();
    return p;
}

QString Point::to_string() const
{
    // One arg() call fills the markers in a single pass, so a name holding "%2" stays as it is.
    return QStringLiteral("%1: N=%2, E=%3, H=%4, Ann=%5")
        .arg(name, shortest_real(north), shortest_real(east), shortest_real(height), annotation);
}
