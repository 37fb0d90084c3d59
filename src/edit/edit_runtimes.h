#pragma once
// The edit subsystem's runtimes of one canvas: Move/Copy/Rotate/Scale/Mirror, Trim,
// Offset, Extend, Split, Connect, Smooth and Edit text, each holding its stage and picks.
// The canvas owns one record (DrawingWidget::edit_runtimes()), made with it.
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"

#include <memory>

class DrawingWidget;

struct EditRuntimes {
    // Builds the eight runtimes in this order (edit/edit_runtimes_gui.cpp).
    explicit EditRuntimes(DrawingWidget* canvas);
    ~EditRuntimes();
    std::unique_ptr<EditTransformRuntime> edit_transform_runtime;
    std::unique_ptr<EditTrimRuntime> edit_trim_runtime;
    std::unique_ptr<EditOffsetRuntime> edit_offset_runtime;
    std::unique_ptr<EditExtendRuntime> edit_extend_runtime;
    std::unique_ptr<EditSplitRuntime> edit_split_runtime;
    std::unique_ptr<EditConnectRuntime> edit_connect_runtime;
    std::unique_ptr<EditSmoothPolylineRuntime> edit_smooth_polyline_runtime;
    std::unique_ptr<EditTextRuntime> edit_text_runtime;
};
