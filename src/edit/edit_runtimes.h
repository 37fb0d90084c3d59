#pragma once
// The edit subsystem's runtimes of one canvas: Offset and Edit text, each holding its
// stage and picks. The canvas owns one record
// (DrawingWidget::edit_runtimes()), made with it. Trim, Extend, Split, Connect and Smooth
// are tools of the canvas's registry (edit/edit_tools.h, edit/boundary_edit_tool.h), and
// so are the transforms (transform/transform_tools.h).
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"

#include <memory>

class DrawingWidget;

struct EditRuntimes {
    // Builds the three runtimes in this order (edit/edit_runtimes_gui.cpp).
    explicit EditRuntimes(DrawingWidget* canvas);
    ~EditRuntimes();
    std::unique_ptr<EditTextRuntime> edit_text_runtime;
};
