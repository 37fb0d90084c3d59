#pragma once
// Surface > Delete TIN: one click inside a boundary removes the triangles whose centroid
// lies inside it.
class DrawingWidget;
class Workbench;

void menu_surface_delete_tin(Workbench& host);
void start_delete_tin_mode(DrawingWidget& dw);
void delete_tin_surface_at_coordinates(DrawingWidget& dw, double north, double east);
