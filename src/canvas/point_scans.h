#pragma once
// Whole-list reads of the survey points that each frame after an edit needs again, shared
// out to the workers: their result is the one a single walk in list order gives.
#include "canvas/canvas_types.h"
#include "model/point.h"

#include <cstddef>
#include <optional>
#include <vector>

// The plane box of the non-null points, as a walk seeded with the first of them and
// widened by std::min and std::max gives it; none without points.
std::optional<PointsBounds> points_bounds_of(const std::vector<PointPtr>& points);

// points_bounds_of(points) from the box `before` of the list a recorded edit led from,
// when the edit decides it without a walk: the points it took out lay strictly inside
// (the points left still reach every side), the points it put in are numbers, and the
// first point, which seeds the walk, is a number the edit left in place. Nothing
// otherwise: the list is then walked.
struct PointListEdit;
std::optional<PointsBounds> bounds_after_edit(const PointsBounds& before, const PointListEdit& edit,
                                              const std::vector<PointPtr>& points);

// The list positions of the situational points, ascending.
std::vector<std::size_t> situational_positions(const std::vector<PointPtr>& points);
