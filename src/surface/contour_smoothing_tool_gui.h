#pragma once
// Surface > "Сгладить участок горизонтали": three clicks (start and end of a stretch on
// one contour level, a point of the bulge) replace the stretch by an arc.
#include <QPointF>

#include <optional>
#include <vector>

class ModeCanvas;
class Workbench;

struct ContourSnapHit {
    int contour_idx = -1;
    int polyline_idx = -1;
    double snap_world_x = 0.0; // east
    double snap_world_y = 0.0; // north
};

struct SmoothSegmentPreview {
    std::optional<std::vector<QPointF>> rubber_line; // first pick, cursor point
    std::optional<std::vector<QPointF>> curve;
    std::optional<QPointF> height_pt;
};

// The menu entry (a row of the menu tool table) needs contours; a message box says when
// there are none.
bool contours_to_smooth(Workbench& host);
void start_smooth_contour_segment_mode(ModeCanvas& dw);
// Nearest point of the contours as drawn (display-smoothed), within max_px pixels.
std::optional<ContourSnapHit> _smooth_seg_find_nearest_contour_point(ModeCanvas& dw, double x, double y,
                                                                     double max_px = 50.0);
void _smooth_seg_apply(ModeCanvas& dw);
