#pragma once
// Contour display settings {"chaikin_iterations": 1..6}: held in memory only, so every
// start begins with the default.
#include "model/data_value.h"

DataMap default_contour_display_settings();
// The iteration count of the map (2 when the key is missing or not a number, the default
// map when none is given), clamped to 1..6.
int contour_chaikin_iterations(const DataMap* settings);
inline int contour_chaikin_iterations(const DataMap& settings) { return contour_chaikin_iterations(&settings); }
