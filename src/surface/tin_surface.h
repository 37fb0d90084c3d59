#pragma once
// Plan tests on TIN triangles and the height lookup of the surface.
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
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

namespace tin_detail {
// Allocator of the large index arrays: on Linux, blocks of 1 MB and more are aligned to
// 2 MB and marked for transparent huge pages, since a random query misses the TLB on
// every array it reads otherwise (the dominant cost on virtual machines).
void* index_alloc(std::size_t bytes);
void index_free(void* p) noexcept;
template <typename T>
struct IndexAllocator {
    using value_type = T;
    IndexAllocator() = default;
    template <typename U>
    IndexAllocator(const IndexAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(index_alloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { index_free(p); }
    // Default initialisation: the build writes every element itself, in parallel, so
    // the pages are first touched (and cleared by the system) by several threads.
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const IndexAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const IndexAllocator<U>&) const noexcept { return false; }
};
} // namespace tin_detail

// The height at a plan position: the first triangle in list order that holds the
// position (edges and vertices included) answers by barycentric interpolation; 0.0
// without a TIN or outside it. The last answering triangle is tried first.
//
// A uniform grid replaces the linear scan. Each cell lists the triangles whose bounding
// box meets it, in ascending list position (so the first hit in a cell is the first in
// the list), with their vertices stored in the cell's own entries as small integers
// relative to the cell: a query reads one run of entries at an address computed from
// the position, rejects candidates on those without touching the points, and reads the
// points only of a triangle that may answer, where the exact test decides on the live
// coordinates.
// The grid is rebuilt when the list is replaced or changes length; call invalidate()
// after moving TIN vertices or writing triangles in place.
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

    // One triangle in one cell: its vertices (e, n of a, b, c) in units of 1/4096 of the
    // cell from the cell's south-west corner, rounded. A triangle reaching more than
    // about eight cells away carries kWide and is always tested exactly. The point
    // objects seen at the build are kept only to prefetch them while the triangle itself
    // is read: never dereferenced.
    struct Entry {
        const Point* seen[3];
        std::int16_t v[6];
        std::uint32_t triangle;
    };
    static constexpr std::uint32_t kWide = 0x80000000u;
    static constexpr double kUnits = 4096.0;
    static constexpr double kTrianglesPerCell = 4.0;

    // Grid over the extent, origin at its south-west corner.
    double min_e_ = 0, min_n_ = 0, cell_ = 1, inv_unit_ = kUnits;
    // Error bounds of the integer test, in units: of a stored vertex coordinate, of a
    // query coordinate, and a constant for the products' remainders and the exact
    // test's own tolerance.
    double err_v_ = 0.5, err_q_ = 0.0, err_k_ = 4.0;
    int nx_ = 0, ny_ = 0;
    // A cell holds its first kInline entries itself, so a query finds them at an address
    // computed from its position alone; the rest follow in `overflow_`.
    static constexpr unsigned kInline = 8;
    struct Slot {
        std::uint32_t count;
        std::uint32_t overflow; // first of the further entries in overflow_
        Entry e[kInline];
    };
    std::vector<Slot, tin_detail::IndexAllocator<Slot>> slots_; // nx * ny, row by row
    std::vector<Entry, tin_detail::IndexAllocator<Entry>> overflow_;
};
