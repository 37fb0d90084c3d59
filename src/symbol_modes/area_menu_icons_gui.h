#pragma once
// The Symbols menu's pictures of area symbols, surface outlines and SVG files: S x S
// pixmaps on opaque white, drawn once per (name, height) and kept for the process, blank
// results too. Pixmaps need the widget application: before it exists every icon is null.
#include <QIcon>
#include <QString>

constexpr int MENU_ICON_HEIGHT_PX = 18;

QIcon area_symbol_menu_icon(const QString& area_symbol_id, int height_px = MENU_ICON_HEIGHT_PX);
QIcon surface_outline_menu_icon(const QString& symbol_id, int height_px = MENU_ICON_HEIGHT_PX);
QIcon svg_file_menu_icon(const QString& svg_path, int height_px = MENU_ICON_HEIGHT_PX);
// "условные_знаки/icon/<name>" of the program folder.
QString symbol_icon_path(const QString& file_name);
QString delete_area_symbol_icon_path(bool dark = false);
// Off: every menu icon setter leaves its action without icon (the start-up benchmark's
// comparison); on by default.
void set_menu_icons_enabled(bool on);
bool menu_icons_enabled();
// How many icons were drawn rather than taken from a cache in this process.
int menu_icon_renders();
