#pragma once
// Where a new structural line meets the lines drawn before it, or itself, between their
// vertices, both are split there: a constrained triangulation can only keep two break
// lines as TIN edges when they share the point where they cross.
#include "model/point.h"
#include "model/surface_records.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

struct StructuralLineSplit {
    // The new line, with the meeting points among its generated ones in chain order.
    StructuralLine line;
    // The earlier lines that gained a meeting point: (position in the list, new record).
    std::vector<std::pair<std::size_t, StructuralLine>> changed;
    // The points made where two segments cross between vertices.
    std::vector<PointPtr> made;
};

// Whether a place (east, north) may gain a point; none: every place.
using PlaceFilter = std::function<bool(double, double)>;

// The height of a meeting point is the earlier line's (for a line crossing itself, the
// earlier segment's), interpolated along its segment: a line drawn later never changes
// the profile of one drawn before it, also after the later one is deleted.
// - Two segments crossing between vertices: a new point "SL_{n}_x_{m}" (m from 1) goes
//   into both lines.
// - A vertex of one line on the inside of a segment of the other: the segment is split
//   at that vertex. Only points some line generated are put into a line's `generated`
//   (a line owns those); any other (a measured point) becomes a vertex of its base.
//   `fresh` (the new line's own generated points, not yet in the point list) take the
//   earlier line's height there; the others keep theirs.
// - A fresh point at the place of an earlier line's vertex is replaced by that vertex.
// Places within 1e-6 m count as one. Where `accept` refuses a place, nothing changes
// there.
StructuralLineSplit split_structural_line_crossings(const std::vector<StructuralLineEntry>& lines,
                                                    StructuralLine line, const std::unordered_set<const Point*>& fresh,
                                                    int n, const PlaceFilter& accept = {});

// The relief points of `points` that no line holds, lying inside a segment of a line (to
// 1e-6 m) at a place `accept` takes, each made a vertex of that line's base: (position
// in the list, new record) of each line that gains one.
std::vector<std::pair<std::size_t, StructuralLine>>
join_points_on_structural_lines(const std::vector<StructuralLineEntry>& lines, const std::vector<PointPtr>& points,
                                const PlaceFilter& accept = {});
