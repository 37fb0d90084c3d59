#pragma once
// Area and relief records drawn at their outlines in their layer colour, for as long as
// their symbol painters do not draw them in full: what can be picked on the plan is what
// the plan shows.
#include "model/scene_state.h"
#include "model/symbol_records.h"

#include <QString>

#include <vector>

class QPainter;

// The closed outline of each record (dashed, as its pickable outline is) and its circles.
void paint_area_outlines(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                         const std::vector<AreaSymbolRecord>& records);
// The upper edge (solid), the lower edge (dashed), the hachures and the circles of each record.
void paint_relief_outlines(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                           const std::vector<ReliefSymbolRecord>& records);
