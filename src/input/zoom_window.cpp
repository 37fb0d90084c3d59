/*
 * Switches the zoom window's flags on and off and paints its rectangle. lay() sets the mode with
 * no corner active, draw() paints nothing until zoom_window_active is true, and lift() clears the
 * flags and the ground corners.
 */
#include "input/zoom_window.h"

#include <QPainter>
#include <QPen>

void ZoomWindowOverlay::lay(bool select_mode)
{
    zoom_window_mode = true;
    zoom_window_active = false;
    zoom_window_first_click = false;
    zoom_window_select_mode = select_mode;
}

void ZoomWindowOverlay::lift()
{
    zoom_window_mode = false;
    zoom_window_active = false;
    zoom_window_first_click = false;
    zoom_window_select_mode = false;
    // Without ground corners keep_zoom_window_on_plan leaves the screen corners alone.
    zoom_window_world_start.reset();
    zoom_window_world_end.reset();
}

void ZoomWindowOverlay::draw(QPainter& painter) const
{
    if (!zoom_window_active)
        return;
    painter.save();
    QPen pen(QColor(255, 0, 0), 2);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect());
    painter.restore();
}
