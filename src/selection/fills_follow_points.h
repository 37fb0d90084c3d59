#pragma once
// What stands on moved survey points follows them: the areas whose outline holds a moved
// point get their fill and talus circles made again on the new outline, the relief signs
// with a moved edge point their hachures and dots. Move, Rotate, Scale and the grip drag
// of a point call this after the points moved, inside their own undo step.
//
// Fill elements the user had edited one by one belonged to the old outline and give way
// to the new fill; the restorers bring them back.
#include "model/point.h"
#include "model/symbol_records.h"

#include <functional>
#include <unordered_set>
#include <vector>

class Project;

// One restorer per field written: called with true for the state after, false for the
// state before. Undo calls them in reverse order.
using FollowRestorers = std::vector<std::function<void(bool after)>>;

// Regenerates the fields on the records standing on `moved`; records in `skip` (areas
// moved whole by their own keys, whose fill moved with them) are left alone.
FollowRestorers regenerate_on_moved_points(Project& project, const std::unordered_set<const Point*>& moved,
                                           const std::unordered_set<const AreaSymbolRecord*>& skip,
                                           double cliff_stroke_factor);
