#pragma once
// The zoom window: a rectangle of two clicks laid over the active tool as an overlay (it
// stops no tool); the window selection lays it too, in select mode.
#include "canvas/canvas_types.h"

#include <QPoint>
#include <QRect>

#include <optional>

class QPainter;

struct ZoomWindowOverlay {
    bool zoom_window_mode = false;
    // The corners on the widget, and on the plan so that a pan keeps them over the ground.
    QPoint zoom_window_start{0, 0};
    QPoint zoom_window_end{0, 0};
    std::optional<NorthEast> zoom_window_world_start;
    std::optional<NorthEast> zoom_window_world_end;
    // The first corner is placed: the rectangle follows the pointer and is drawn.
    bool zoom_window_active = false;
    bool zoom_window_first_click = false;
    // A window selection rather than a zoom.
    bool zoom_window_select_mode = false;

    // Laid with no corner placed.
    void lay(bool select_mode);
    // Lifted: no corner kept on the plan.
    void lift();
    QRect rect() const { return QRect(zoom_window_start, zoom_window_end).normalized(); }
    // The red dashed rectangle, while a corner is placed.
    void draw(QPainter& painter) const;
};
