#pragma once
// Starting the place mode of a point-sign row and the families' run handlers.
#include "canvas/paint_services.h"
#include "signs/point_place.h"
#include "signs/sign_menus.h"

#include <vector>

class ModeCanvas;

// The mode switch runs first, so exactly one place mode is on afterwards.
void start_point_place_mode(ModeCanvas& w, PointFamily family, const QString& symbol_id);
// One handler per catalog row: check the project, prompt, start the row's place mode and
// make it the repeatable last command.
SignRunHandlers point_place_run_handlers(PointFamily family);

class QPainter;
struct SceneState;
struct PointSignPlacement;
// point_sign_preview_hides_selection and point_signs_shown_in_place are declared with the
// canvas's paint services (canvas/paint_services.h).
// `angle` (degrees, counter-clockwise) and `scale` are the transform's live values.
void draw_point_sign_transform_previews(ModeCanvas& w, QPainter& painter, const SceneState& state, double angle,
                                        double scale);
