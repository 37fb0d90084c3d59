#pragma once
// Checks of a surface's contours against the TIN they are drawn from, for every test of
// an edit that keeps the contours up to date: after the edit the contours must be what
// a fresh generation from the same TIN gives.
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <vector>

class SurfaceHost;

namespace test_support {

// One line of a level: pieces joined where they share a position (within 1e-6 m),
// closed when every shared position is met an even number of times.
struct JoinedLine {
    bool closed = false;
    double length = 0.0;
};
// The joined lines of one level's pieces, sorted by (closed, length); lines of no
// length are left out.
std::vector<JoinedLine> joined_contour_lines(const std::vector<Polyline2D>& pieces);

// Every contour vertex lies on the TIN (within 1e-6 m of a triangle) and within `tol`
// metres of its level there: in height, or in plan of the level's line over a triangle
// within 1e-6 m (a near-vertical face turns the last bits of a survey coordinate into
// centimetres of height, a sliver of one into metres).
::testing::AssertionResult contours_on_their_levels(const std::vector<TinTriangle>& tin,
                                                    const std::vector<ElevationContour>& contours,
                                                    double tol = 1e-6);

// The contours equal a fresh generation from the same TIN at `interval`: every level
// that holds a line in either has the same lines and closed rings when joined end to
// end, each line and the level's total of the same length within 1e-6 relative, and
// every vertex lies within 1e-6 m of its level over the TIN. Levels without any line
// are not compared, nor levels above the top of a fresh generation capped at
// MAX_CONTOUR_LEVELS levels.
::testing::AssertionResult contours_equal_fresh_generation(const std::vector<TinTriangle>& tin,
                                                           const std::vector<ElevationContour>& contours,
                                                           double interval);
// The same for a host: its TIN, its contours and the interval of its header.
::testing::AssertionResult contours_equal_fresh_generation(SurfaceHost& host);

} // namespace test_support
