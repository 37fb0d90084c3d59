#pragma once
// Laying a finished layer image over the frame: a whole-frame source-over that the
// interface thread would otherwise blend alone after the workers have drawn the layers.
// Where the painter's target is a plain raster image, its rows are shared out to the
// canvas workers and blended bit for bit as QPainter::drawImage blends them; anywhere
// else (a PDF, a scaled or clipped painter, another composition mode) the painter draws
// the image itself.
#include <QImage>
#include <QPainter>

// Draws `layer` (ARGB32 premultiplied) at the painter's origin; `threads` workers at most
// (0: one per canvas worker). True when the rows were blended by the workers.
bool lay_layer_image(QPainter& painter, const QImage& layer, int threads = 0);

// Fills the painter's rectangle (0, 0, width, height) with an opaque colour, shared out
// the same way; true when the workers filled it.
bool fill_frame(QPainter& painter, int width, int height, const QColor& colour, int threads = 0);
