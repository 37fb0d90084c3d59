#pragma once
// The selection across undo and redo: an undo that takes away records the selection
// names takes their keys out of it, so that no key is left naming nothing (or, by
// position, the next record to take that place); the redo of that entry puts the
// selection back as the undo found it, unless it was changed in between.
#include "canvas/canvas_types.h"

class Command;
class MainWindow;

void selection_after_undo(MainWindow& w, const Command* undone);
void selection_after_redo(MainWindow& w, const Command* redone);

// Whether a key names a record of the model: boundaries, structural lines and contour
// pieces by position, drawing elements and dimensions by identity, points by name. Keys
// of other kinds count as naming one.
bool scene_key_names_a_record(const MainWindow& w, const SceneObjectKey& key);
