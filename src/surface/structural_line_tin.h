#pragma once
// Break lines in the TIN: a structural line's points go into the TIN with its segments
// as constraints (constrained Delaunay, no edge ever crossing a constraint), both when
// a line is drawn over an existing TIN and when Build TIN triangulates a boundary.
#include "model/point.h"
#include "model/surface_records.h"

#include <unordered_set>
#include <utility>
#include <vector>

class SurfaceHost;
class Project;

// The line's polyline in order: its base points with the generated points of each base
// segment between them. A generated point lying on no later segment is left out.
std::vector<PointPtr> structural_line_chain(const StructuralLine& line);
// The same, each vertex with its position in `generated` (-1 for a base point).
struct StructuralLineVertex {
    PointPtr point;
    int generated = -1;
};
std::vector<StructuralLineVertex> structural_line_vertices(const StructuralLine& line);

// Every segment of every structural line of the project, as pairs of points (segments
// of one position skipped).
std::vector<std::pair<PointPtr, PointPtr>> structural_line_segments(const Project& project);

// Inserts the line's generated points into the TIN and makes each segment whose ends
// are in the TIN one of its edges: the triangles the line crosses, and those around
// them whose circle holds a new triangle's far corner, are replaced by the constrained
// Delaunay triangulation of the area, which keeps the existing break lines, boundary
// outlines and locked edges. One undoable local TIN step, with its contour patch.
// False (nothing changed) when the line has nothing to insert or the area could not be
// triangulated to cover it exactly.
// Points of `left_out` are never inserted (nor their segments made edges).
bool insert_structural_line_into_tin(SurfaceHost& host, const StructuralLine& line,
                                     const std::unordered_set<const Point*>* left_out = nullptr);
