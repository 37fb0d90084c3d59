#pragma once
// Where the outlines of two surface boundaries cross between their vertices. A build
// follows the union of overlapping boundaries, whose outline turns at such a crossing:
// each crossing becomes a relief point of its own, so that the turn is a TIN vertex
// and every outline edge is a chain of TIN edges split there.
#include "model/point.h"
#include "surface/surface_boundaries.h"
#include "surface/tin_triangulation.h"

#include <vector>

class SurfaceHost;

struct OutlineCrossing {
    PlanXY at;
    // The mean of the heights interpolated linearly along the edges that cross here:
    // both outlines give the same only where their heights agree, and neither of them
    // has the better claim.
    double height = 0.0;
};

class OutlineCrossings {
public:
    // The crossings of edges of different boundaries at points inside both edges (a
    // vertex on another outline is no crossing: it is a relief point already); edges
    // crossing at one place (to 1e-6 m) give one crossing.
    explicit OutlineCrossings(const std::vector<SurfaceBoundary>& boundaries);

    const std::vector<OutlineCrossing>& points() const { return points_; }
    // The crossings on edge i of boundary b (from its vertex i to vertex i + 1), as
    // positions in points(), in their order along the edge.
    const std::vector<int>& on_edge(std::size_t b, std::size_t i) const;
    // For each crossing, the index of a position in `coords` at its place (to 1e-6 m),
    // or -1 where there is none.
    std::vector<int> relief_indices(const std::vector<PlanXY>& coords) const;

private:
    std::vector<OutlineCrossing> points_;
    std::vector<std::vector<std::vector<int>>> on_edge_;
};

// For each place, the index of the first position in `coords` that rounds to the same
// micrometre, else of one within 1e-6 m of it; -1 where there is none.
std::vector<int> indices_at_places(const std::vector<PlanXY>& places, const std::vector<PlanXY>& coords);

// The crossings on the outlines of the boundaries `indices`, or inside them, that no
// relief point occupies yet, appended to the point list as relief points named
// "BX_{k}" (k above every number such a name already has). Returns those added.
std::vector<PointPtr> add_outline_crossing_points(SurfaceHost& host, const std::vector<int>& indices);
// Puts `points` at the end of the point list where they are not in it.
void append_missing_points(SurfaceHost& host, const std::vector<PointPtr>& points);
// Takes `points` out of the point list (by identity).
void remove_listed_points(SurfaceHost& host, const std::vector<PointPtr>& points);

// The outline edges of the boundaries `indices` as pairs of relief indices, each edge
// split at the crossings on it that are relief points. `vertex_index` gives the relief
// indices of a boundary's vertices (-1: none); a piece with such an end is left out.
template <typename VertexIndex>
std::vector<std::pair<int, int>> outline_pieces(const std::vector<SurfaceBoundary>& boundaries,
                                                const std::vector<int>& indices, const OutlineCrossings& crossings,
                                                const std::vector<int>& crossing_index, VertexIndex vertex_index)
{
    std::vector<std::pair<int, int>> out;
    for (int b : indices) {
        const SurfaceBoundary& ring = boundaries[static_cast<std::size_t>(b)];
        if (ring.size() < 3)
            continue;
        const std::vector<int> ids = vertex_index(ring);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            int from = ids[i];
            for (int k : crossings.on_edge(static_cast<std::size_t>(b), i)) {
                const int x = crossing_index[static_cast<std::size_t>(k)];
                if (x < 0)
                    continue;
                if (from >= 0 && from != x)
                    out.emplace_back(from, x);
                from = x;
            }
            const int to = ids[(i + 1) % ids.size()];
            if (from >= 0 && to >= 0 && from != to)
                out.emplace_back(from, to);
        }
    }
    return out;
}
