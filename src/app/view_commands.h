/*
 * Keeps absolute before and after values of the view, so execute() writes the new set and undo()
 * the old one, whatever the view shows in between. Nothing is computed from differences, which
 * makes repeated calls harmless. Both classes answer true to isViewCommand().
 */
#pragma once
// View navigation of the canvas. The canvas applies the change itself and calls
// execute() at once; these commands never enter the history.
#include "app/command.h"

class DrawingWidget;

class PanCommand : public Command {
public:
    PanCommand(DrawingWidget* drawing_widget, double old_offset_x, double old_offset_y, double new_offset_x,
               double new_offset_y);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("PanCommand"); }
    bool isViewCommand() const override { return true; }

    // Borrowed, not owned; with a null canvas both execute() and undo() do nothing.
    DrawingWidget* drawing_widget;
    double old_offset_x;
    double old_offset_y;
    double new_offset_x;
    double new_offset_y;
};

class ZoomCommand : public Command {
public:
    ZoomCommand(DrawingWidget* drawing_widget, double old_zoom_factor, double old_offset_x, double old_offset_y,
                double new_zoom_factor, double new_offset_x, double new_offset_y);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("ZoomCommand"); }
    bool isViewCommand() const override { return true; }

    DrawingWidget* drawing_widget;
    double old_zoom_factor;
    double old_offset_x;
    double old_offset_y;
    double new_zoom_factor;
    double new_offset_x;
    double new_offset_y;
};
