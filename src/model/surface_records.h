#pragma once
// Records of the surface model: TIN triangles, locked edges, contours, structural
// lines and grid nodes.
#include "model/point.h"

#include <QPointF>
#include <QString>

#include <array>
#include <set>
#include <utility>
#include <variant>
#include <vector>

// Three references to points of the point list (not copies).
struct TinTriangle {
    std::array<PointPtr, 3> p;
    const PointPtr& operator[](int i) const { return p[static_cast<std::size_t>(i)]; }
    PointPtr& operator[](int i) { return p[static_cast<std::size_t>(i)]; }
};

// The two end-point names of a TIN edge, in ascending order.
using LockedEdge = std::pair<QString, QString>;
using LockedEdgeSet = std::set<LockedEdge>;

// (east, north) plan position.
using EastNorth = QPointF;
using Polyline2D = std::vector<EastNorth>;

// One contour level; a closed polyline repeats its first point. Stored unsmoothed.
struct ElevationContour {
    double elevation = 0.0;
    std::vector<Polyline2D> polylines;
    bool thick = false;
};

struct StructuralLine {
    std::vector<PointPtr> base;
    std::vector<PointPtr> generated;
};

struct CliffStructuralLine {
    QString type = QStringLiteral("cliff");
    std::vector<PointPtr> upper;
    std::vector<PointPtr> lower;
};

using StructuralLineEntry = std::variant<StructuralLine, CliffStructuralLine>;

// (east, north) of a coordinate-grid node.
using GridNode = QPointF;

struct SurfaceContourMeta {
    std::vector<QString> points;
    QString creation_time;
};
