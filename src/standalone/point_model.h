#pragma once
// The standalone point store: measured points with a name, a description and a
// visibility flag, and their ordered collection with box removal, a height filter,
// bounds of the visible points, a nearest-point search and a cached numeric table.
// It is independent of the main window's survey points.
#include "model/data_value.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct Point3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    QString name;
    QString description;
    bool is_visible = true;

    Point3D() = default;
    Point3D(double x_, double y_, double z_, QString name_ = {}, QString description_ = {}, bool visible = true)
        : x(x_), y(y_), z(z_), name(std::move(name_)), description(std::move(description_)), is_visible(visible)
    {
    }
    // From loosely typed values (document form, callers' maps): the coordinates are
    // tested in the order x, y, z; the first that is not a number throws DataError
    // "Координата X должна быть числом" (Y, Z alike).
    static Point3D from_values(const DataValue& x, const DataValue& y, const DataValue& z, QString name = {},
                               QString description = {}, bool visible = true);

    std::array<double, 3> coordinates() const { return {x, y, z}; }
    std::array<double, 2> xy() const { return {x, y}; }
    double distance_to(const Point3D& o) const;
    double distance_2d_to(const Point3D& o) const;
    // "Point3D(1.000, 2.000, 3.000) (P1)"; the name part only for a named point.
    QString to_string() const;
};

using Point3DPtr = std::shared_ptr<Point3D>;

class PointCollection {
public:
    // One row per point: x, y, z, visibility (1.0 or 0.0).
    using Row = std::array<double, 4>;
    using Table = std::vector<Row>;

    // A null point throws DataError "Ожидается объект Point3D".
    void add_point(Point3DPtr point);
    // All or nothing: one null element throws DataError
    // "Все элементы должны быть объектами Point3D" and adds none.
    void add_points(const std::vector<Point3DPtr>& points);
    // Position out of range: DataError "Индекс точки вне диапазона".
    Point3DPtr remove_point(int index);
    std::vector<Point3DPtr> remove_points_in_bounds(double min_x, double min_y, double max_x, double max_y);
    Point3DPtr get_point(int index) const;
    // Range test first, then the type test.
    void update_point(int index, Point3DPtr point);
    void clear();
    void _invalidate_cache();

    // A copy of the cached table, rebuilt when a change dropped it.
    Table to_array() const;
    std::vector<Point3DPtr> get_visible_points() const;
    // (min_x, min_y, min_z, max_x, max_y, max_z) over the visible points.
    std::optional<std::array<double, 6>> get_bounds() const;
    // (min_x, min_y, max_x, max_y).
    std::optional<std::array<double, 4>> get_xy_bounds() const;
    std::vector<Point3DPtr> filter_by_elevation(double min_z, double max_z) const;
    // The nearest visible point in plan and its position among all points; of equally
    // near points the first. max_distance is inclusive.
    std::optional<std::pair<Point3DPtr, int>> find_nearest_point(double x, double y,
                                                                 std::optional<double> max_distance = {}) const;

    int size() const { return static_cast<int>(points_.size()); }
    bool empty() const { return points_.empty(); }
    explicit operator bool() const { return !points_.empty(); }
    std::vector<Point3DPtr>::const_iterator begin() const { return points_.begin(); }
    std::vector<Point3DPtr>::const_iterator end() const { return points_.end(); }
    // Plain indexing: negative positions count from the end; beyond either end throws
    // std::out_of_range.
    const Point3DPtr& operator[](int index) const;
    // Whether the cached table is currently valid (for tests of the cache rule).
    bool cache_valid() const { return cache_valid_; }

private:
    void check_index(int index) const;

    std::vector<Point3DPtr> points_;
    mutable std::optional<Table> cache_;
    mutable bool cache_valid_ = false;
};
