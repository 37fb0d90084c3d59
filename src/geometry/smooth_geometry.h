#pragma once
// A smooth curve through every control point: one cubic Bezier per span, its inner
// points from the neighbours (tension / 6 of the chord between them), sampled into
// num_samples chords per span.
#include "geometry/boundary_spec.h"

namespace edit_trim {

Polyline smooth_polyline_through_control_points(const Polyline& control, int num_samples = 10, double tension = 0.5);
// The closed curve: spans wrap around and the ring ends on its first point again. A
// closing duplicate of the first point in the input is dropped first.
Polyline smooth_closed_polyline_through_control_points(const Polyline& control, int num_samples = 10,
                                                       double tension = 0.5);
// The points without a last one within 1e-5 m of the first.
Polyline _normalize_closed_control_points(const Polyline& pts);

} // namespace edit_trim
