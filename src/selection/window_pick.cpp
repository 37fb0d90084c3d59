// The window pick of Select: the zoom window laid in its select form, and every object
// of the visible layers wholly inside its rectangle as the new selection (a key met twice
// stays twice).
#include "selection/select_tool.h"

#include "selection/selection.h"

namespace {

const Tr3 window_prompt{"Выбрать рамкой: укажите первый угол", "Select by window: pick first corner",
                        "框選物件：選擇第一角"};

} // namespace

void SelectTool::start_window()
{
    view().start_window_pick();
    status(window_prompt);
}

void SelectTool::take_window(const QRect& screen_rect)
{
    Selection* s = selection();
    if (!s || !workbench())
        return;
    s->selected_scene_object_keys = view().keys_inside(screen_rect.normalized());
    view().selection_changed();
    view().window_take_selected();
}
