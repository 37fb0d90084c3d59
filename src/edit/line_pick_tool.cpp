/*
 * Gives callers writable selected keys: the view's, or own_keys_ without one.
 */
#include "edit/edit_tools.h"

#include "selection/selection.h"

std::vector<SceneObjectKey>& LinePickTool::selected_keys()
{
    if (Selection* s = view().selection())
        return s->selected_scene_object_keys;
    return own_keys_;
}
