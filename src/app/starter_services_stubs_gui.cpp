// Stand-ins for the canvas modes and CAD starters that the menus hand over to, until
// their subsystems provide them: each says in the status bar that the item is not
// available yet. The CAD starters check for an open project first, as theirs will.
#include "app/starter_services.h"

#include "app/main_window.h"
#include "app/menu_texts.h"
#include "canvas/drawing_widget.h"

#include <set>

namespace {

QString item_text(const MainWindow& w, const char* field)
{
    if (const MenuText* t = find_menu_text(QString::fromUtf8(field)))
        return tr3(w.language, t->text);
    return QString::fromUtf8(field);
}

void canvas_not_yet(DrawingWidget& canvas, const char* field)
{
    if (MainWindow* w = canvas.parent_window)
        w->show_not_available_status(item_text(*w, field));
}

void starter_not_yet(MainWindow& w, const char* field)
{
    if (!w.check_project_exists())
        return;
    w.show_not_available_status(item_text(w, field));
}

std::set<CanvasStart>& standin_starts()
{
    static std::set<CanvasStart> starts;
    return starts;
}

bool register_standin(CanvasStart start)
{
    standin_starts().insert(start);
    return true;
}

} // namespace

bool is_standin_start(CanvasStart start) { return standin_starts().count(start) > 0; }

#define TESKAR_CANVAS_STANDIN(name, field)                              \
    void name(DrawingWidget& w) { canvas_not_yet(w, field); }            \
    static const bool name##_is_standin = register_standin(&name);
#define TESKAR_STARTER_STANDIN(name, field) \
    void name(MainWindow& w) { starter_not_yet(w, field); }


#undef TESKAR_CANVAS_STANDIN
#undef TESKAR_STARTER_STANDIN

// The Editing registry lives in selection/editing_registry_gui.cpp.
