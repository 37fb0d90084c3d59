#pragma once
// Antialiased 1 px lines blended straight into an image. Each pixel's coverage depends on
// the line alone, not on where drawing was clipped, so a layer drawn in bands on several
// threads joins without seams (Qt's cosmetic stroker starts its steps at the clip edge).
#include <QImage>
#include <QLineF>
#include <QPainter>

#include <optional>
#include <vector>

struct LineRasterTarget {
    QImage* image = nullptr;  // ARGB32 premultiplied, device pixel ratio 1
    int origin_y = 0;         // frame row of the image's row 0
};

// The image a painter draws on, when it can take raster lines: an ARGB32 premultiplied
// image of ratio 1, no clip, antialiasing on, at most a vertical translation.
std::optional<LineRasterTarget> line_raster_target(QPainter& painter);

// Lines in frame coordinates, colour opaque or not.
void raster_lines(const LineRasterTarget& target, const std::vector<QLineF>& lines, const QColor& colour);
