#pragma once
// Starting the place mode of a point-sign row and the families' run handlers.
#include "signs/point_place.h"
#include "signs/sign_menus.h"

class DrawingWidget;

// The mode switch runs first, so exactly one place mode is on afterwards.
void start_point_place_mode(DrawingWidget& w, PointFamily family, const QString& symbol_id);
// One handler per catalog row: check the project, prompt, start the row's place mode and
// make it the repeatable last command.
SignRunHandlers point_place_run_handlers(PointFamily family);
