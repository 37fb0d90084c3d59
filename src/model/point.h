#pragma once
// A survey point. Points are shared by reference between the point list, the TIN
// triangles, the surface boundaries and the structural lines: identity is pointer identity.
#include <QString>

#include <memory>
#include <optional>

struct Point {
    QString name;
    double north = 0.0;
    double east = 0.0;
    double height = 0.0;
    QString annotation;
    std::optional<QString> point_format;
    std::optional<double> point_size_mm;
    std::optional<QString> point_color;
    std::optional<bool> situational;

    Point() = default;
    Point(QString name_, double north_, double east_, double height_, QString annotation_ = QString())
        : name(std::move(name_)), north(north_), east(east_), height(height_), annotation(std::move(annotation_)) {}
};

using PointPtr = std::shared_ptr<Point>;

inline PointPtr make_point(const QString& name, double north, double east, double height,
                           const QString& annotation = QString())
{
    return std::make_shared<Point>(name, north, east, height, annotation);
}
