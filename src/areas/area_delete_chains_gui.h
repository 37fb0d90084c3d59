#pragma once
// Deleting the area under a click in a symbol delete mode: each delete mode tries a fixed
// chain of kinds, and the first kind with an area under the click loses that area (one
// undo step) and ends the mode, so one click deletes at most one area.
#include <QPoint>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class ModeCanvas;

using DeleteModeStop = void (*)(ModeCanvas&);

// The area of a kind under the click: inside its contour, else an outline edge within
// 8 px (contours of 2 vertices count by their edge, except for lawn, stone, gravel,
// boulder and talus, which need 3).
std::optional<std::size_t> pick_area_of_kind_at(ModeCanvas& canvas, const QString& kind, const QPoint& pos);
// Deletes the area of a kind at index as one undo step: false for an index outside the
// list or when the executor did not record it. Block families make the deletion the
// repeatable last command.
bool delete_area_of_kind(ModeCanvas& canvas, const QString& kind, qint64 index);

// The steps of a delete mode's chain ("forest_delete_mode"), kinds and the groups
// "blocks", "forest_or_block" and "special" expanded, in order and without repeats;
// empty for a mode that is none.
std::vector<QString> area_delete_chain(const QString& delete_mode);
// One click of a delete mode: the first area found along its chain is deleted and the
// mode stopped (true); otherwise nothing changes (false).
bool run_area_delete_chain(ModeCanvas& canvas, const QString& delete_mode, const QPoint& pos, DeleteModeStop stop);

// The combined delete mode of the Symbols menu.
void start_delete_lawn_mode(ModeCanvas& canvas);
