#pragma once
// Line signs without a pattern drawer are drawn from a tile of the tiles file beside the
// program ("условные_знаки/lines_sign.dxf"): a block of lines repeated along every
// segment, turned to it and cut at its end.
#include "signs/line_sign_canvas.h"
#include "signs/line_sign_patterns.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct LineSignBlockData {
    std::vector<std::pair<QPointF, QPointF>> lines;  // block units, linetypes laid out
    double period_x = 40.0;                           // tile length along x, block units
    QColor default_color{0, 0, 0};
};

// The tile of a block name (after the aliases), or nothing when the file or the block is
// missing. The file is read once; a failed read is not tried again until the file's size
// or modification time changes.
std::optional<LineSignBlockData> get_line_sign_block_data(const QString& block_name);
// The same from a given file (tests).
std::optional<LineSignBlockData> line_sign_block_data_from(const QString& path, const QString& block_name);
// How many times the tiles file was parsed (tests of the failure memo).
int line_sign_tiles_file_reads();

// Tiles every segment of `points` independently: whole tiles, the last cut at the end.
void draw_line_sign_tiles(SignCanvas& canvas, const LineSignBlockData& tile, const std::vector<QPointF>& points,
                          const LineDrawContext& ctx);
