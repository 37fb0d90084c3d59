#pragma once
// A survey point. Points are shared by reference between the point list, the TIN
// triangles, the surface boundaries and the structural lines: identity is pointer identity.
#include "model/data_value.h"

#include <QString>

#include <memory>
#include <optional>

struct Point {
    QString name;
    double north = 0.0;
    double east = 0.0;
    double height = 0.0;
    QString annotation;
    // Display fields and the situational flag: absent and present are different states.
    std::optional<QString> point_format;
    std::optional<double> point_size_mm;
    std::optional<QString> point_color;
    std::optional<bool> situational;

    Point() = default;
    Point(QString name_, double north_, double east_, double height_, QString annotation_ = QString())
        : name(std::move(name_)), north(north_), east(east_), height(height_), annotation(std::move(annotation_)) {}

    // Construction from loosely typed values (file readers, dialogs): numbers, flags, or
    // texts that read as reals (parse_real). Throws DataError for anything else.
    // A null display value counts as not given.
    static Point from_values(const QString& name, const DataValue& north, const DataValue& east,
                             const DataValue& height, const QString& annotation = QString(),
                             const DataValue& point_format = DataValue(),
                             const DataValue& point_size_mm = DataValue(),
                             const DataValue& point_color = DataValue());

    // "{name}: N={north}, E={east}, H={height}, Ann={annotation}" with shortest reals.
    QString to_string() const;
};

using PointPtr = std::shared_ptr<Point>;

inline PointPtr make_point(const QString& name, double north, double east, double height,
                           const QString& annotation = QString())
{
    return std::make_shared<Point>(name, north, east, height, annotation);
}

// A number read from a loosely typed value as the point constructor does; throws
// DataError naming `what` when it is not a number.
double point_number(const DataValue& v, const char* what);
