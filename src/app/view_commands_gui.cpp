/*
 * Writes the stored view values straight into the canvas's public fields and then asks for a
 * repaint. The values are assigned, not added: with old offset 10 and new offset 35, execute() run
 * twice still gives 35, and undo() gives 10. The stored numbers are used as they come, without any
 * range check.
 */
#include "app/view_commands.h"

#include "canvas/drawing_widget.h"

PanCommand::PanCommand(DrawingWidget* w, double ox0, double oy0, double ox1, double oy1)
    : Command(QStringLiteral("Панорамирование")), drawing_widget(w), old_offset_x(ox0), old_offset_y(oy0),
      new_offset_x(ox1), new_offset_y(oy1)
{
}

// Only the view moves: the render caches stay.
void PanCommand::execute()
{
    if (!drawing_widget)
        return;
    drawing_widget->offset_x = new_offset_x;
    drawing_widget->offset_y = new_offset_y;
    drawing_widget->update();
}

void PanCommand::undo()
{
    if (!drawing_widget)
        return;
    drawing_widget->offset_x = old_offset_x;
    drawing_widget->offset_y = old_offset_y;
    drawing_widget->update();
}

ZoomCommand::ZoomCommand(DrawingWidget* w, double z0, double ox0, double oy0, double z1, double ox1, double oy1)
    : Command(QStringLiteral("Масштабирование")), drawing_widget(w), old_zoom_factor(z0), old_offset_x(ox0),
      old_offset_y(oy0), new_zoom_factor(z1), new_offset_x(ox1), new_offset_y(oy1)
{
}

void ZoomCommand::execute()
{
    if (!drawing_widget)
        return;
    // Zoom and both offsets belong to one view, so all three are set before update(), which only
    // schedules the paint.
    drawing_widget->zoom_factor = new_zoom_factor;
    drawing_widget->offset_x = new_offset_x;
    drawing_widget->offset_y = new_offset_y;
    drawing_widget->update();
}

void ZoomCommand::undo()
{
    if (!drawing_widget)
        return;
    drawing_widget->zoom_factor = old_zoom_factor;
    drawing_widget->offset_x = old_offset_x;
    drawing_widget->offset_y = old_offset_y;
    drawing_widget->update();
}
