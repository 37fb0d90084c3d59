#pragma once
// The elements of an area fill, in ground metres (east, north). Generated from the
// contour at map scale; a record stores a list of them once one element has been edited.
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

struct FillBlockPlacement {
    double east = 0.0;
    double north = 0.0;
    QString block_name;
    std::optional<double> rotation_deg; // the forest family writes none
};

struct FillSegment {
    QPointF a;
    QPointF b;
};

// A lawn dot or a bush circle (bushes draw filled ones solid).
struct FillCircle {
    double east = 0.0;
    double north = 0.0;
    double radius = 0.0;
    bool filled = false;
};

using FillRing = std::vector<QPointF>;

// A procedural surface mark: "outline_cross", "outline_polygon" or "outline_ellipse".
struct SurfaceOutlineMark {
    QString kind;
    double east = 0.0;
    double north = 0.0;
    double size_m = 1.0;   // crosses: stroke length; ellipses: size
    double width_m = 1.0;  // polygons
    double height_m = 1.0; // polygons
    double rotation_deg = 0.0;
};
