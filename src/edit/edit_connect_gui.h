#pragma once
// Editing > Connect: the join of two open linear objects of one kind whose ends meet.
#include "canvas/canvas_types.h"

class CanvasToolView;
class Workbench;

namespace edit_connect {

// True when the pair is of one supported kind, both give an open vertex path and their
// ends meet within 0.002 m.
bool can_connect_keys(Workbench& mw, const SceneObjectKey& key1, const SceneObjectKey& key2);
// Joins the two as one undoable command, key1 fixing the direction; true when recorded.
bool perform_connect_operation(Workbench& mw, CanvasToolView& w, const SceneObjectKey& key1,
                               const SceneObjectKey& key2);

} // namespace edit_connect
