#pragma once
// The right-button menu of a canvas mode, answered without a modal loop.
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "input/tools/drawing_tools_gui.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

// A right press at pos whose menu (if one opens) is answered by the item of that text;
// the texts of the menu, disabled ones marked " (off)".
inline QStringList canvas_right_menu(DrawingWidget* w, const QString& item = QString(), QPoint pos = QPoint(20, 20))
{
    QStringList texts;
    drawing_tools::menu_hook = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
            if (a->text() == item)
                a->trigger();
        }
    };
    canvas_press_release(w, Qt::RightButton, pos);
    drawing_tools::menu_hook = nullptr;
    return texts;
}
