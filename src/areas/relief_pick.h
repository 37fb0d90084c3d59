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
std::optional<std::size_t> pick_relief_symbol(ReliefKind kind, const std::vector<ReliefSymbolRecord>& records,
                                              const SceneState& state, const QPointF& click);
