#pragma once
// The right-button menu of a canvas mode, answered without a modal loop.
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/tool_menu.h"

// A right press at pos whose menu (if one opens) is answered by the item of that text;
// the texts of the menu, disabled ones marked " (off)".
inline QStringList canvas_right_menu(DrawingWidget* w, const QString& item = QString(), QPoint pos = QPoint(20, 20))
{
    return answer_tool_menu([&] { canvas_press_release(w, Qt::RightButton, pos); }, item);
}
