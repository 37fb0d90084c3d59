#pragma once
// The automatic TIN upkeep after the commands the executor records: created, deleted and
// re-heighted relief points and structural lines keep the TIN and its contours current
// through local updates, or a partial Build TIN where the points lie in overlapping
// boundaries and for deletions of several points. Everything goes through the surface
// host, so the window and a plain host take the same routes.
#include "model/point.h"

#include <vector>

class Command;
class SurfaceHost;

// The upkeep of one recorded command (the TIN's own local commands are skipped).
void auto_rebuild_tin_after_command(SurfaceHost& host, Command* command);

// The upkeep runs where there is a TIN of at least three relief points and a boundary.
bool tin_upkeep_applies(SurfaceHost& host);
// A partial Build TIN of the boundaries that hold the points (at least two of them when
// required); the hooks' replacement stands for the whole route. True when built.
bool partial_rebuild_for_points(SurfaceHost& host, const std::vector<PointPtr>& points,
                                bool require_multiple_contours);
// Deleted relief points: a partial rebuild where they lie in several boundaries or are
// several, else the local removal. True when the TIN was brought up to date.
bool rebuild_after_deleted_relief_points(SurfaceHost& host, const std::vector<PointPtr>& deleted);
// The same for the relief points among `deleted`, when the upkeep applies.
bool rebuild_tin_for_deleted_points(SurfaceHost& host, const std::vector<PointPtr>& deleted);
// A created relief point: a partial rebuild where it lies in several boundaries, else the
// local insert. True when the TIN took the point.
bool rebuild_after_created_relief_point(SurfaceHost& host, const PointPtr& point);
