/*
 * Stores points as shared pointers in insertion order and answers geometric questions about them
 * by scanning the list. Calls that take a point reject null before storing it, which lets every
 * scan dereference without testing. A numeric table is built on demand and dropped by each method
 * that changes the list. Because callers hold the same point objects, a change made through such a
 * pointer goes unseen here and needs an explicit _invalidate_cache call.
 */
#include "standalone/point_model.h"

#include "app/errors.h"
#include "model/numbers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

double coordinate(const DataValue& v, const char* axis)
{
    if (!v.is_number())
        throw DataError(QStringLiteral("Координата %1 должна быть числом").arg(QLatin1String(axis)));
    return v.to_double();
}

const QString kIndexError = QStringLiteral("Индекс точки вне диапазона");

} // namespace

Point3D Point3D::from_values(const DataValue& x, const DataValue& y, const DataValue& z, QString name,
                             QString description, bool visible)
{
    // Separate statements fix the order of the tests. Converting inside the constructor call would
    // leave the order to the compiler, and with several bad values the reported axis could vary.
    const double px = coordinate(x, "X");
    const double py = coordinate(y, "Y");
    const double pz = coordinate(z, "Z");
    return Point3D(px, py, pz, std::move(name), std::move(description), visible);
}

double Point3D::distance_to(const Point3D& o) const
{
    const double dx = x - o.x, dy = y - o.y, dz = z - o.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Point3D::distance_2d_to(const Point3D& o) const
{
    const double dx = x - o.x, dy = y - o.y;
    return std::sqrt(dx * dx + dy * dy);
}

QString Point3D::to_string() const
{
    QString s = QStringLiteral("Point3D(%1, %2, %3)").arg(fixed(x, 3), fixed(y, 3), fixed(z, 3));
    if (!name.isEmpty())
        s += QStringLiteral(" (%1)").arg(name);
    return s;
}

// Negative positions are refused here, unlike in operator[], so -1 does not mean the last point
// for the methods that call this.
void PointCollection::check_index(int index) const
{
    if (index < 0 || index >= size())
        throw DataError(kIndexError);
}

void PointCollection::add_point(Point3DPtr point)
{
    if (!point)
        throw DataError(QStringLiteral("Ожидается объект Point3D"));
    points_.push_back(std::move(point));
    _invalidate_cache();
}

void PointCollection::add_points(const std::vector<Point3DPtr>& points)
{
    // The whole list is tested before the insert, which is what keeps a failed call from adding
    // part of it.
    for (const Point3DPtr& p : points)
        if (!p)
            throw DataError(QStringLiteral("Все элементы должны быть объектами Point3D"));
    points_.insert(points_.end(), points.begin(), points.end());
    _invalidate_cache();
}

Point3DPtr PointCollection::remove_point(int index)
{
    check_index(index);
    // The pointer is copied before the erase, since the collection may hold the last reference and
    // the caller is to receive the point.
    Point3DPtr p = points_[static_cast<std::size_t>(index)];
    points_.erase(points_.begin() + index);
    _invalidate_cache();
    return p;
}

// Splits the list in one pass, keeping the order in both parts. All four edges count as inside,
// height and visibility play no part, and a box with min above max removes nothing.
std::vector<Point3DPtr> PointCollection::remove_points_in_bounds(double min_x, double min_y, double max_x,
                                                                 double max_y)
{
    std::vector<Point3DPtr> removed, kept;
    for (const Point3DPtr& p : points_) {
        const bool inside = min_x <= p->x && p->x <= max_x && min_y <= p->y && p->y <= max_y;
        (inside ? removed : kept).push_back(p);
    }
    points_ = std::move(kept);
    _invalidate_cache();
    return removed;
}

Point3DPtr PointCollection::get_point(int index) const
{
    check_index(index);
    return points_[static_cast<std::size_t>(index)];
}

void PointCollection::update_point(int index, Point3DPtr point)
{
    check_index(index);
    if (!point)
        throw DataError(QStringLiteral("Ожидается объект Point3D"));
    points_[static_cast<std::size_t>(index)] = std::move(point);
    _invalidate_cache();
}

void PointCollection::clear()
{
    points_.clear();
    _invalidate_cache();
}

void PointCollection::_invalidate_cache()
{
    cache_.reset();
    cache_valid_ = false;
}

PointCollection::Table PointCollection::to_array() const
{
    // The cache members are mutable so that this const method can fill them. Rows follow the order
    // of the points, hidden ones included, so a row number is also a point index.
    if (!cache_valid_ || !cache_) {
        Table t;
        t.reserve(points_.size());
        for (const Point3DPtr& p : points_)
            t.push_back({p->x, p->y, p->z, p->is_visible ? 1.0 : 0.0});
        cache_ = std::move(t);
        cache_valid_ = true;
    }
    return *cache_;
}

std::vector<Point3DPtr> PointCollection::get_visible_points() const
{
    std::vector<Point3DPtr> out;
    for (const Point3DPtr& p : points_)
        if (p->is_visible)
            out.push_back(p);
    return out;
}

std::optional<std::array<double, 6>> PointCollection::get_bounds() const
{
    std::optional<std::array<double, 6>> b;
    for (const Point3DPtr& p : points_) {
        if (!p->is_visible)
            continue;
        // The first visible point seeds both the minima and the maxima, so no artificial start
        // values can leak out and the result stays empty when nothing is visible. Points (1, 5, 2)
        // and (4, 3, 7) give {1, 3, 2, 4, 5, 7}.
        if (!b) {
            b = std::array<double, 6>{p->x, p->y, p->z, p->x, p->y, p->z};
            continue;
        }
        auto& v = *b;
        v[0] = std::min(v[0], p->x);
        v[1] = std::min(v[1], p->y);
        v[2] = std::min(v[2], p->z);
        v[3] = std::max(v[3], p->x);
        v[4] = std::max(v[4], p->y);
        v[5] = std::max(v[5], p->z);
    }
    return b;
}

std::optional<std::array<double, 4>> PointCollection::get_xy_bounds() const
{
    const auto b = get_bounds();
    if (!b)
        return std::nullopt;
    // Positions 2 and 5 hold the heights and are left out: {1, 3, 2, 4, 5, 7} becomes {1, 3, 4,
    // 5}.
    return std::array<double, 4>{(*b)[0], (*b)[1], (*b)[3], (*b)[4]};
}

// Both limits are inclusive, and hidden points are returned too, unlike in the bounds and the
// nearest-point search.
std::vector<Point3DPtr> PointCollection::filter_by_elevation(double min_z, double max_z) const
{
    std::vector<Point3DPtr> out;
    for (const Point3DPtr& p : points_)
        if (min_z <= p->z && p->z <= max_z)
            out.push_back(p);
    return out;
}

std::optional<std::pair<Point3DPtr, int>> PointCollection::find_nearest_point(double x, double y,
                                                                              std::optional<double> max_distance) const
{
    int best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Point3D& p = *points_[i];
        if (!p.is_visible)
            continue;
        const double d = std::hypot(p.x - x, p.y - y);
        // The strict comparison lets the earlier of two equally near points stand. A NaN distance
        // fails it and is never chosen.
        if (d < best_d && (!max_distance || d <= *max_distance)) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0)
        return std::nullopt;
    return std::make_pair(points_[static_cast<std::size_t>(best)], best);
}

const Point3DPtr& PointCollection::operator[](int index) const
{
    const int n = size();
    // With 5 points, -1 becomes 4, while -6 becomes -1 and is refused by the range test below.
    const int i = index < 0 ? index + n : index;
    if (i < 0 || i >= n)
        throw std::out_of_range("point index out of range");
    return points_[static_cast<std::size_t>(i)];
}
