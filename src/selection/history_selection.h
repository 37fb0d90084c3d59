#pragma once
// The selection across undo and redo: an undo that takes away records the selection
// names takes their keys out of it, so that no key is left naming nothing (or, by
// position, the next record to take that place); the redo of that entry puts the
// selection back as the undo found it, unless it was changed in between.
#include "canvas/canvas_types.h"

#include <memory>

class Command;
class Project;
class Workbench;
struct HistorySelectionMemo;

// The memo keeps, per undone entry, the selection the undo found and left.
void selection_after_undo(Workbench& w, std::shared_ptr<HistorySelectionMemo>& memo, const Command* undone);
void selection_after_redo(Workbench& w, std::shared_ptr<HistorySelectionMemo>& memo, const Command* redone);

// Whether a key names a record of the model: boundaries, structural lines and contour
// pieces by position, drawing elements and dimensions by identity, points by name. Keys
// of other kinds count as naming one; boundaries only with a canvas.
bool scene_key_names_a_record(const Project& project, const SceneObjectKey& key, bool has_canvas);
