#pragma once
// The survey of the profile tests: a 10 m grid E 0..300 x N 0..100 with the height
// 100 + 0.01 E, triangulated by the surface core.
#include "model/point.h"
#include "model/surface_records.h"
#include "profile/profile_computation.h"
#include "surface/build_tin_command.h"

#include <QString>

#include <vector>

namespace profile_test {

inline std::vector<TinTriangle> grid_tin(double e0 = 0.0, double n0 = 0.0)
{
    std::vector<PointPtr> pts;
    for (int n = 0; n <= 100; n += 10)
        for (int e = 0; e <= 300; e += 10)
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(e).arg(n), n0 + n, e0 + e, 100.0 + 0.01 * e));
    return delaunay_tin_from_points(pts);
}

inline const TINIndex& grid_index()
{
    static const TINIndex idx = *build_tin_index(grid_tin());
    return idx;
}

// The profile of a line whose PK0 is its first vertex, as the dialog computes it.
inline ProfileWalk walk_from_first(const TINIndex& idx, const std::vector<EastNorth>& line)
{
    const std::vector<bool> flags(line.size(), true);
    const auto proj = project_point_to_polyline(line.front(), line);
    const bool fwd = compute_go_forward_by_remaining_length(line, proj->segment, proj->t, proj->point);
    const OrientedLine o = orient_polyline_from_projection(line, flags, proj->segment, proj->t, proj->point, fwd);
    return compute_profile_points(idx, o.points, compute_turn_vertex_flags(o.points, o.flags));
}

} // namespace profile_test
