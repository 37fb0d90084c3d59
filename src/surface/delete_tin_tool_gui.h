#pragma once
// Surface > Delete TIN: one click inside a boundary removes the triangles whose centroid
// lies inside it.
class ModeCanvas;
class Workbench;

// The menu entry (a row of the menu tool table) needs a TIN and a boundary on the canvas;
// the status says which is missing.
bool tin_to_delete(Workbench& host);
void start_delete_tin_mode(ModeCanvas& dw);
void delete_tin_surface_at_coordinates(ModeCanvas& dw, double north, double east);
