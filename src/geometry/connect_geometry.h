#pragma once
// The join of two open vertex paths whose ends meet: the four end pairs are tried in a
// fixed order and the nearest within 0.002 m wins.
#include "geometry/boundary_spec.h"

#include <optional>

namespace edit_trim {

// End tolerance of a join (squared distances are compared).
inline constexpr double CONNECT_END_TOL = 200 * _WORLD_TOL;

// a's end to b's start, a's start to b's end, the two starts (a reversed), the two ends
// (b reversed); the earliest of equal distances wins. Nothing when the ends lie farther
// apart or the joined path is degenerate.
std::optional<Polyline> _connect_points(const Polyline& a, const Polyline& b);
// True when the first and last vertices lie within 4e-5 m.
bool is_closed_path(const Polyline& pts);

} // namespace edit_trim
