#pragma once
// Keeps the plan in place when the canvas changes size (a window resize, a status-bar row
// that appears or goes): the world point under the view centre stays there. The view's
// mapping hangs on the widget's size (its fit scale and its bottom edge), so without this
// a few pixels of height move a zoomed-in plan by hundreds of pixels.
#include "canvas/canvas_types.h"

#include <QSize>

class DrawingWidget;

void install_view_centre_keeper(DrawingWidget& canvas);
// The offsets after a resize from `before` to the canvas's present size that keep the
// world point that was under the centre there (the zoom factor stays as it is).
void keep_view_centre_on_resize(DrawingWidget& canvas, const QSize& before);
// The same when the survey points' extent changes from `before` to `after` (points
// added beyond it, taken away at its edge): the zoom factor and offsets that keep the
// view's scale and the world point under its centre. Extents that do not meet are left
// to the mapping.
void keep_view_on_extent_change(DrawingWidget& canvas, const PointsBounds& before, const PointsBounds& after);
