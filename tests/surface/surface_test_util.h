/*
 * Makes points and triangles in memory for surface tests, from single ones given by plain numbers
 * to a sloping point grid and a ready triangulated square mesh.
 */
#pragma once
// Small builders shared by the surface tests.
#include "model/point.h"
#include "model/surface_records.h"

#include <QString>

#include <vector>

namespace surface_test {

inline PointPtr pt(const char* name, double east, double north, double height = 0.0)
{
    // make_point takes north before east, the reverse of this helper's order, so the two swap
    // here.
    return make_point(QString::fromUtf8(name), north, east, height);
}

inline TinTriangle tri(const PointPtr& a, const PointPtr& b, const PointPtr& c)
{
    return TinTriangle{{a, b, c}};
}

// The 9 x 5 grid: east 1020..1180 step 20, north 5030..5110 step 20,
// height (east - 1000) / 10.
inline std::vector<PointPtr> grid_9x5()
{
    std::vector<PointPtr> pts;
    int k = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 9; ++i) {
            const double e = 1020 + 20 * i, n = 5030 + 20 * j;
            // Names run 1 to 45, eastward along each row from the south: "10" is at east 1020,
            // north 5050, height 2.
            pts.push_back(make_point(QString::number(++k), n, e, (e - 1000) / 10));
        }
    return pts;
}

// A regular mesh of n x n points with spacing `step` and two triangles per cell.
inline std::vector<TinTriangle> grid_mesh(int n, double step, std::vector<PointPtr>* points = nullptr,
                                          double e0 = 0.0, double n0 = 0.0)
{
    std::vector<PointPtr> p;
    for (int iy = 0; iy < n; ++iy)
        for (int ix = 0; ix < n; ++ix)
            p.push_back(make_point(QStringLiteral("P%1_%2").arg(ix).arg(iy), n0 + iy * step, e0 + ix * step, ix + iy));
    std::vector<TinTriangle> t;
    // n = 3 gives 4 cells and 8 triangles; n below 2 gives none.
    for (int iy = 0; iy + 1 < n; ++iy)
        for (int ix = 0; ix + 1 < n; ++ix) {
            const PointPtr& a = p[static_cast<std::size_t>(iy * n + ix)];
            const PointPtr& b = p[static_cast<std::size_t>(iy * n + ix + 1)];
            const PointPtr& c = p[static_cast<std::size_t>((iy + 1) * n + ix)];
            const PointPtr& d = p[static_cast<std::size_t>((iy + 1) * n + ix + 1)];
            // Both triangles run counterclockwise for a positive step and share the diagonal b-c,
            // whose ends have equal height ix + iy + 1.
            t.push_back(tri(a, b, c));
            t.push_back(tri(b, d, c));
        }
    // Replaces the caller's list with the same point handles the triangles hold, so they can be
    // matched by pointer.
    if (points)
        *points = p;
    return t;
}

} // namespace surface_test
