#pragma once
// Coarser forms of the 3D view's lines and meshes for views in which their detail is
// smaller than a pixel: a survey's 10^5 contour lines and 2 x 10^5 triangles seen whole
// put several vertices and triangles on one pixel, and a software GL pays for each.
// Levels are fixed lengths in metres, so that a level is made once and kept while the
// camera moves; the view picks the coarsest whose length stays under a pixel or two.
#include "standalone/standalone_io.h"

#include <array>
#include <vector>

namespace standalone {

// The tolerance of line level k (from 1; level 0 is the line itself), metres.
double line_level_tolerance(int level);
constexpr int kLineLevels = 13;
// The coarsest line level whose tolerance is at most max_metres (0 when none is).
int line_level_for(double max_metres);

// The positions of the points kept when the line is simplified within `tolerance`
// (Douglas-Peucker in space): the first and the last always, so a line keeps at least
// one segment.
std::vector<std::size_t> simplified_line(const std::vector<Vertex3>& points, double tolerance);

// The faces of a mesh whose vertices are merged by plan cells of `cell` metres, each
// cell's vertices into the first of them: faces that lose a corner are dropped and a
// face met twice is kept once. The vertex positions stay those of the mesh.
std::vector<std::array<int, 3>> clustered_faces(const std::vector<Vertex3>& points,
                                                const std::vector<std::array<int, 3>>& faces, double cell);

} // namespace standalone
