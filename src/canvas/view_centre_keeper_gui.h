#pragma once
// Keeps the plan in place when the canvas changes size (a window resize, a status-bar row
// that appears or goes): the world point under the view centre stays there. The view's
// mapping hangs on the widget's size (its fit scale and its bottom edge), so without this
// a few pixels of height move a zoomed-in plan by hundreds of pixels.
#include <QSize>

class DrawingWidget;

void install_view_centre_keeper(DrawingWidget& canvas);
// The offsets after a resize from `before` to the canvas's present size that keep the
// world point that was under the centre there (the zoom factor stays as it is).
void keep_view_centre_on_resize(DrawingWidget& canvas, const QSize& before);
