#pragma once
// Plan tests on TIN triangles and the height lookup of the surface.
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tin_detail {
inline double cross(double pe, double pn, double qe, double qn, double re, double rn)
{
    return (qe - pe) * (rn - pn) - (qn - pn) * (re - pe);
}
} // namespace tin_detail

// Inside or on the border of triangle a, b, c, whatever its orientation: outside only
// when one edge test is below -1e-10 and another above +1e-10.
inline bool point_in_triangle(double north, double east, const Point& a, const Point& b, const Point& c)
{
    using tin_detail::cross;
    const double s1 = cross(a.east, a.north, b.east, b.north, east, north);
    const double s2 = cross(b.east, b.north, c.east, c.north, east, north);
    const double s3 = cross(c.east, c.north, a.east, a.north, east, north);
    const bool neg = s1 < -1e-10 || s2 < -1e-10 || s3 < -1e-10;
    const bool pos = s1 > 1e-10 || s2 > 1e-10 || s3 > 1e-10;
    return !(neg && pos);
}

// Linear interpolation of the vertex heights with absolute barycentric weights; the
// height of a for a degenerate triangle (|twice the area| < 1e-10).
inline double barycentric_interpolation(double north, double east, const Point& a, const Point& b, const Point& c)
{
    using tin_detail::cross;
    const double total = cross(a.east, a.north, b.east, b.north, c.east, c.north);
    if (std::abs(total) < 1e-10)
        return a.height;
    const double t = std::abs(total);
    const double wa = std::abs(cross(east, north, b.east, b.north, c.east, c.north)) / t;
    const double wb = std::abs(cross(a.east, a.north, east, north, c.east, c.north)) / t;
    const double wc = std::abs(cross(a.east, a.north, b.east, b.north, east, north)) / t;
    return wa * a.height + wb * b.height + wc * c.height;
}

// Even-odd test over the closed ring of the points' (east, north), no tolerance;
// false for fewer than 3 points.
bool point_in_polygon(double north, double east, const std::vector<PointPtr>& polygon);

// The locked-edge key of two point names: both texts in ascending code-point order.
LockedEdge _canon_edge_pair(const QString& a, const QString& b);

// The height at a plan position: the first triangle in list order that holds the
// position (edges and vertices included) answers by barycentric interpolation; 0.0
// without a TIN or outside it. The last answering triangle is tried first.
//
// A uniform grid of triangle bounding boxes replaces the linear scan; each cell lists
// its triangles in ascending list position, so the first hit in a cell is the first in
// the list. The grid is rebuilt when the list is replaced or changes length; call
// invalidate() after moving TIN vertices or writing triangles in place.
class TinHeightLookup {
public:
    double interpolate_height_from_surface(const ModelList<TinTriangle>& tin, double north, double east);
    void invalidate();

private:
    void rebuild(const ModelList<TinTriangle>& tin);
    bool answers(const TinTriangle& t, double north, double east) const;

    std::uint64_t generation_ = 0;
    std::size_t size_ = 0;
    bool built_ = false;
    // Remembered triangle: position and its three point objects.
    std::ptrdiff_t last_ = -1;
    const Point* last_pts_[3] = {nullptr, nullptr, nullptr};

    // Grid over the extent, origin at its south-west corner. Each cell entry also holds
    // the triangle's bounding box clipped to the cell, in 1/255 of the cell rounded
    // outward: a query rejects most candidates on it without touching the points.
    struct Entry {
        std::uint32_t triangle;
        std::uint8_t box[4]; // min e, min n, max e, max n
    };
    double cell_unit(double rel, int cell_index) const { return (rel - cell_index * cell_) / cell_ * 255.0; }

    double min_e_ = 0, min_n_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> offsets_; // nx * ny + 1
    std::vector<Entry> items_;
    // Plan coordinates of every triangle as read at the rebuild (e, n of a, b, c): the
    // candidates are tested on these, so only the answering triangle's points are read.
    std::vector<std::array<double, 6>> coords_;
};
