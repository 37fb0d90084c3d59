#pragma once
// Pieces of the grip edit shared between its source files.
#include "selection/grip_edit.h"

namespace grip_edit {

void draw_element_step(const GripModel& m, const DragSnapshot& s, const DragStepInput& in);

// The relief or area record a snapshot or state names; null when it is gone.
ReliefSymbolRecord* relief_record(const GripModel& m, const QString& kind, qint64 index);
AreaSymbolRecord* area_record(const GripModel& m, const QString& kind, qint64 key_index);

} // namespace grip_edit
