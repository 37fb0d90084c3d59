#pragma once
// Helpers of the paint tests: a hand-made mapping whose whole metres land on pixel
// centres, images and colour probes.
#include "model/scene_state.h"

#include <QColor>
#include <QImage>

namespace paint_test {

// x = e * scale + 0.5, y = height - n * scale - 0.5: integer e * scale is a pixel centre.
inline SceneState pixel_state(int width, int height, double scale, double min_east = 0.0, double min_north = 0.0)
{
    SceneState s;
    s.valid = true;
    s.min_east = min_east;
    s.min_north = min_north;
    s.max_east = min_east + width / scale;
    s.max_north = min_north + height / scale;
    s.scale = scale;
    s.base_scale = scale;
    s.padding = 0.0;
    s.offset_x = 0.5;
    s.offset_y = 0.5;
    s.width = width;
    s.height = height;
    return s;
}

inline QImage blank(int w, int h, QColor fill = QColor(255, 255, 255))
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

inline QColor at(const QImage& img, int x, int y)
{
    return QColor::fromRgba(img.pixel(x, y));
}

inline QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

} // namespace paint_test
