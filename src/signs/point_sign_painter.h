#pragma once
// The canvas layer of one point-sign family.
#include "model/scene_state.h"
#include "model/symbol_records.h"

#include <QString>

#include <vector>

class QPainter;

// Draws the placements at the survey scale through the scene's world-to-screen
// transform, passing over signs whose box lies outside the view; leaves the painter as
// it found it.
void paint_point_signs(QPainter& painter, const SceneState& state, bool dark,
                       const std::vector<PointSignPlacement>& placements, const QString& survey_scale);
