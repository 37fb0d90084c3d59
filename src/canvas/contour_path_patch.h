#pragma once
// The contour path cache brought up to a contour list that a local edit changed. A local
// TIN edit replaces a few lines of a few levels and moves the others along, each with its
// vertex buffer, so only the lines that came in are smoothed again; the others keep their
// entries. Copies of the vertices tell a buffer that was freed and reused for other lines
// from the one an entry was made of; each entry keeps its own copy, so that a patch copies
// only the lines that came in.
#include "canvas/contour_display.h"

#include <QRectF>

#include <cstddef>
#include <vector>

struct ContourPathBase {
    bool valid = false;
    int iterations = 0;
    std::vector<const EastNorth*> source;  // per entry: the vertex buffer it was made of
    std::vector<Polyline2D> vertices;      // per entry: the vertices it was made of
    std::size_t vertex_count = 0;          // over all entries
    void clear();
};

// What a patch changed: the plane boxes of the entries that went or came, and for each
// entry after it its place before (-1: new) in a list of prior_count entries.
struct ContourPathPatch {
    std::vector<QRectF> boxes;
    std::vector<long> prior;
    std::size_t prior_count = 0;
    // Anything at all: an entry went, came, or moved in the list.
    bool changed() const;
};

// Records what freshly built entries were made of.
void take_contour_path_base(const std::vector<ContourPathEntry>& entries, const std::vector<ElevationContour>& contours,
                            int iterations, ContourPathBase& base);

// The entries of `contours` as build_contour_path_entries makes them, from the entries
// made for the list `base` describes. False when they must be built again (no base,
// another iteration count, kept lines in another order, most lines new); the entries
// are then left unusable.
bool patch_contour_path_entries(std::vector<ContourPathEntry>& entries, ContourPathBase& base,
                                const std::vector<ElevationContour>& contours, int iterations,
                                ContourPathPatch& patch);
