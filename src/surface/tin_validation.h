#pragma once
// Plan checks of a triangle list (no crossing edges, no over-long edges) and the
// commit operations through which TIN-changing commands install a new list.
#include "model/point.h"
#include "model/surface_records.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class SurfaceHost;

constexpr double DEFAULT_MAX_EDGE_FACTOR = 3.5;

enum class TinPolicy { APPLY_ALWAYS, REJECT_CROSSINGS, REJECT_FULL };
QString tin_policy_value(TinPolicy policy); // "apply_always", "reject_crossings", "reject_full"

// The policy row of a TIN-changing operation ("merge_overlap", "BuildTINCommand", ...);
// nullopt for a context without a row.
std::optional<TinPolicy> policy_for_context(const QString& context);

using TinEdge = std::pair<PointPtr, PointPtr>;
using EdgeCrossing = std::pair<TinEdge, TinEdge>;

// The same vertex: the same object, or east and north each within 1e-6 m.
bool same_tin_vertex(const Point* a, const Point* b);

// The edges u-v and x-y cross properly (each edge's ends strictly on both sides of the
// other's line, beyond 1e-9); edges sharing an end never cross. A non-finite
// coordinate counts as a crossing.
bool edges_cross_improperly(const Point& u, const Point& v, const Point& x, const Point& y);

struct CrossingCheck {
    bool ok = true;
    std::optional<EdgeCrossing> detail;
};
struct LongEdgeCheck {
    bool ok = true;
    std::optional<TinEdge> detail;
};

CrossingCheck validate_tin_no_edge_crossings(const std::vector<TinTriangle>& triangles);
LongEdgeCheck validate_tin_no_long_edges(const std::vector<TinTriangle>& triangles,
                                         double max_factor = DEFAULT_MAX_EDGE_FACTOR);
// Crossing check, and with the flag also the long-edge check.
bool tin_mesh_is_valid(const std::vector<TinTriangle>& triangles, bool check_long_edges = false);

// The input without the triangles at the given positions (out-of-range and repeated
// positions ignored), followed by the new triangles.
std::vector<TinTriangle> simulate_tin_patch(const std::vector<TinTriangle>& triangles,
                                            const std::vector<int>& removed_indices,
                                            const std::vector<TinTriangle>& new_triangles);

QString tin_crossing_message(const SurfaceHost& host);
QString tin_long_edge_message(const SurfaceHost& host);
QString tin_not_built_title(const SurfaceHost& host);

// A copy of the list, made in parallel runs when it is large (each copy touches the
// reference counts of three scattered point objects).
std::vector<TinTriangle> copy_triangles(const std::vector<TinTriangle>& triangles);

// Checks and installs a copy of the list as the host's tin_triangles; false when it was
// rejected (the TIN stays the same list object).
bool assign_validated_tin(SurfaceHost& host, const std::vector<TinTriangle>& triangles,
                          const QString& context = QString(), bool warn = true, bool check_long_edges = false);
bool mesh_passes_policy(const std::vector<TinTriangle>& triangles, TinPolicy policy);
bool commit_tin_mesh(SurfaceHost& host, const std::vector<TinTriangle>& triangles, TinPolicy policy,
                     const QString& context = QString(), bool warn = true);
bool commit_merge_overlap_mesh(SurfaceHost& host, const std::vector<TinTriangle>& triangles,
                               const QString& reason = QStringLiteral("merge"));
bool check_mesh_for_partial_build(const std::vector<TinTriangle>& triangles);
