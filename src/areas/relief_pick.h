#pragma once
// Which relief symbol a click picks: a click inside the band of a rock or slope picks it
// at once; otherwise the nearest edge segment or dot (cliff, slopes) in screen pixels,
// the earlier record on ties, within the kind's reach (cliff 30, rock 48, slopes 64 px,
// bound included). Hachures are not tested.
#include "areas/relief_commands.h"
#include "model/scene_state.h"

#include <QPointF>

#include <optional>
#include <vector>

double relief_pick_reach_px(ReliefKind kind);
// The view fitted to the edge points of the records, for a project without survey points:
// their extent (a zero range counts as 100 m) in the widget less the padding, times the
// zoom, panned by the offsets. Invalid when no edge point has coordinates.
SceneState fit_state_to_relief_edges(const std::vector<ReliefSymbolRecord>& records, int width, int height,
                                     double padding, double zoom, double offset_x, double offset_y);
std::optional<std::size_t> pick_relief_symbol(ReliefKind kind, const std::vector<ReliefSymbolRecord>& records,
                                              const SceneState& state, const QPointF& click);
