#pragma once
// Painting the stored landslides: the smoothed outline masks what lies under it and is
// stroked dashed brown, then the elevation contours inside the stored polygon are drawn
// again dashed brown (index contours 2 px). Dashes follow k = max(1, denominator) / 1000
// and are never shorter than one pixel.
#include "areas/area_fill_cache.h"
#include "canvas/contour_display.h"
#include "canvas/canvas_types.h"
#include "model/scene_state.h"

#include <QColor>
#include <QPen>

#include <functional>
#include <vector>

struct LandslidePaintInput {
    double k = 1.0;
    QColor fill{254, 254, 254};
    std::function<bool(int position)> skip;
    std::function<void(QPen&, const SceneObjectKey&, double scale)> apply_pen_override;
    const std::vector<ContourPathEntry>* contours = nullptr;
};

// A dash pattern of on and off lengths in pixels for a pen of that width (Qt counts
// dashes in pen widths), each at least one pixel.
QVector<qreal> landslide_dash_pattern(double on_px, double off_px, double pen_width);

void paint_landslide_areas(QPainter& painter, const SceneState& state, const std::vector<AreaFillEntry>& entries,
                           const LandslidePaintInput& in);
