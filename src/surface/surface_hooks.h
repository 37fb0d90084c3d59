#pragma once
// Replaceable routes of the surface core. The TIN upkeep calls these instead of the
// concrete operations so that a self-check can put fakes in for the length of one
// check. An empty function means "use the built-in operation".
#include "app/command.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/contour_patch.h"

#include <functional>
#include <vector>

class SurfaceHost;

struct SurfaceHooks {
    // Creates the local TIN command of a local insert or removal.
    std::function<CommandPtr(SurfaceHost& host, const std::vector<int>& removed_indices,
                             const std::vector<TinTriangle>& removed_triangles,
                             const std::vector<TinTriangle>& new_triangles, bool internal)>
        make_local_tin_command;
    // Local removal of deleted relief points from the TIN; true when it succeeded.
    std::function<bool(SurfaceHost& host, const std::vector<PointPtr>& deleted)> local_tin_remove_deleted_points;
    // Partial rebuild of the boundaries that hold the given points; true on success.
    std::function<bool(SurfaceHost& host, const std::vector<PointPtr>& points)> partial_rebuild_for_points;
    // The local contour patch over changed triangles.
    std::function<void(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                       const std::vector<TriData>& new_tri_data, ContourEdit* edit)>
        patch_contours_locally;
};

// The hooks in force (interface thread only).
SurfaceHooks& surface_hooks();

// Replaces the hooks for its lifetime and puts the previous ones back, also when the
// scope is left by an error.
class ScopedSurfaceHooks {
public:
    explicit ScopedSurfaceHooks(SurfaceHooks replacement) : saved_(surface_hooks())
    {
        surface_hooks() = std::move(replacement);
    }
    ~ScopedSurfaceHooks() { surface_hooks() = std::move(saved_); }
    ScopedSurfaceHooks(const ScopedSurfaceHooks&) = delete;
    ScopedSurfaceHooks& operator=(const ScopedSurfaceHooks&) = delete;

private:
    SurfaceHooks saved_;
};
