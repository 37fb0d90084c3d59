#pragma once
// The generated geometry of the ground areas of the DXF plan, apart from the writer so that
// it can be checked and measured on its own.
#include "dxf/dxf_writer.h"

#include <QPointF>

#include <optional>
#include <vector>

struct DxfWriterState;
struct DxfExportSnapshot;

// The stone pieces of a contour ((east, north), not closed) at scale k: the twelve tile
// triangles at every node of the lattice, each cut to the area (GEOS when use_geos,
// else Clipper and then a polygon cut), coordinates rounded to 6 decimals. Nothing when
// the lattice would pass the node cap.
std::optional<std::vector<std::vector<dxf::Point2>>> dxf_stone_pieces(const std::vector<QPointF>& contour, double k,
                                                                      bool use_geos);

// The smoothed closed ring of a landslide outline: ten samples per segment, a closing
// curve when the ends are apart, the first point repeated at the end.
std::vector<QPointF> dxf_landslide_ring(const std::vector<QPointF>& points);

// A contour cut to a landslide polygon (not closed): GEOS's intersection, its pieces
// merged, when use_geos and GEOS succeeds; else a cut of each segment at the edges.
std::vector<std::vector<QPointF>> dxf_landslide_contour_pieces(const std::vector<QPointF>& line,
                                                               const std::vector<QPointF>& polygon, bool use_geos);

void write_landslide_areas(DxfWriterState& st, const DxfExportSnapshot& snap);
