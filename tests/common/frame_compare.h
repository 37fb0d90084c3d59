#pragma once
// Frames of a canvas drawn offscreen and compared pixel for pixel, and the Delaunay TIN
// of a point list, for the tests that check a patched frame against one drawn from nothing.
#include "canvas/drawing_widget.h"
#include "surface/tin_triangulation.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <vector>

// One paint pass onto a black image of the canvas's size.
inline QImage canvas_frame(DrawingWidget& w)
{
    QImage img(w.width(), w.height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    w._paint_event_draw(p);
    return img;
}

// The same project drawn with every cache and layer image dropped first.
inline QImage fresh_canvas_frame(DrawingWidget& w)
{
    w._invalidate_layer_caches(true);
    return canvas_frame(w);
}

// Pixels that differ between two frames; -1 when their sizes differ.
inline int differing_pixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The Delaunay triangles of the points, on the points themselves.
inline std::vector<TinTriangle> delaunay_tin(const std::vector<PointPtr>& pts)
{
    std::vector<PlanXY> xy;
    xy.reserve(pts.size());
    for (const PointPtr& p : pts)
        xy.push_back({p->east, p->north});
    std::vector<TinTriangle> tris;
    for (const IndexTriangle& t : delaunay_triangulate(xy).triangles)
        tris.push_back(TinTriangle{{pts[std::size_t(t[0])], pts[std::size_t(t[1])], pts[std::size_t(t[2])]}});
    return tris;
}
