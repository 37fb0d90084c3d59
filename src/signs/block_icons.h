#pragma once
// Menu previews of library blocks: black on white, fitted inside a 2 px margin.
#include <QPixmap>
#include <QString>

// Cached per (block name, size); a block that cannot be drawn gives a plain white square.
QPixmap block_menu_icon(const QString& block_name, int height_px = 18);
// How many previews were drawn (not taken from the cache) in this process.
int block_menu_icon_renders();
