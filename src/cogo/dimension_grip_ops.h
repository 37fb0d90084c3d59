#pragma once
// Fills the grip drag's dimension operations (once; later calls change nothing).
void install_dimension_grip_ops();
