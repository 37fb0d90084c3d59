#pragma once
// The Symbols menu's pictures of line signs: a short straight piece of the sign on an
// S x S opaque white pixmap, drawn by program per family (utility networks, fences,
// plantation strips, the retaining wall, the railway) or from the sign's tile. Each
// family keeps its own cache per (block name, height) for the process, blank pictures
// too; before the widget application exists every icon is null.
#include "symbol_modes/area_menu_icons_gui.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QAction;

// The letter breaking a utility-network line ("В", "Кл", Latin "V"...), empty for other names.
QString lines_networks_menu_icon_letter(const QString& block_name);

QIcon line_block_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
QIcon lines_fences_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
QIcon lines_vegetation_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
QIcon lines_walls_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
QIcon lines_railways_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
QIcon line_dxf_block_menu_icon(const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);

// The setters do nothing for a missing action or an empty name, and leave the action
// without icon when its picture cannot be made.
void set_action_line_block_icon(QAction* action, const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
void set_action_lines_fences_icon(QAction* action, const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
void set_action_lines_vegetation_icon(QAction* action, const QString& block_name,
                                      int height_px = MENU_ICON_HEIGHT_PX);
void set_action_lines_walls_icon(QAction* action, const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
void set_action_lines_railways_icon(QAction* action, const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);
void set_action_line_dxf_icon(QAction* action, const QString& block_name, int height_px = MENU_ICON_HEIGHT_PX);

// The uncached pictures (tests).
QPixmap render_lines_networks_menu_pixmap(const QString& block_name, int size);
QPixmap render_lines_fences_menu_pixmap(const QString& block_name, int size);
QPixmap render_lines_vegetation_menu_pixmap(const QString& block_name, int size);
QPixmap render_lines_walls_menu_pixmap(const QString& block_name, int size);
QPixmap render_lines_railways_menu_pixmap(const QString& block_name, int size);
QPixmap render_line_dxf_menu_pixmap(const QString& block_name, int size);
// How many line-sign pictures were drawn rather than taken from a cache in this process.
int line_sign_menu_icon_renders();
