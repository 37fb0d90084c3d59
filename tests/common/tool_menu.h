#pragma once
// Answers the light right-button menu of a canvas tool (the drawing tools' menu hook)
// for window tests.

#include "input/tools/drawing_tools_gui.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <functional>

// Runs `press` with the hook set: the menu that opens triggers the item of that text (if
// any); the texts of its items, disabled ones marked " (off)".
inline QStringList answer_tool_menu(const std::function<void()>& press, const QString& item = QString())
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
    press();
    drawing_tools::menu_hook = nullptr;
    return texts;
}
