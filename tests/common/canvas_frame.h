#pragma once
// A canvas over a plain workbench painting offscreen frames of a small survey (two points
// 100 m apart), with every View switch on unless named in `off`; elements are added to the
// drawing directly.
#include "canvas/drawing_widget.h"
#include "common/plain_canvas.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

struct CanvasFrame {
    QTemporaryDir dir;
    PlainCanvas plain;
    DrawingWidget* w = &plain.canvas;
    QSet<QString> off;

    Project& project() { return plain.project(); }
    CanvasFrame()
    {
        w->resize(800, 600);
        w->_layer_switch = [this](const QString& name) -> std::optional<bool> { return !off.contains(name); };
        project().points.assign(std::vector<PointPtr>{make_point("1", 5000, 1000, 10.0), make_point("2", 5100, 1100, 11.0)});
        w->fit_to_content();
    }
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
    QPoint at(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n).toPoint(); }
    DrawElementPtr add(const char* type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        project().draw_elements.push_back(e);
        return e;
    }
};
