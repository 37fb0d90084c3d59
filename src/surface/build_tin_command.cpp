#include "surface/build_tin_command.h"

#include <algorithm>

#include "model/numbers.h"
#include "surface/contour_generation.h"
#include "surface/outline_crossings.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"
#include "surface/triangle_runs.h"

#include <cmath>
#include <cstdio>

QString build_tin_command_name()
{
    return QStringLiteral("Построить/Перестроить TIN-поверхность");
}

std::vector<TinTriangle> delaunay_tin_from_points(const std::vector<PointPtr>& points, int* dimension)
{
    std::vector<PlanXY> xy;
    xy.reserve(points.size());
    for (const PointPtr& p : points)
        xy.push_back(p ? PlanXY{p->east, p->north} : PlanXY{NAN, NAN});
    const DelaunayResult d = delaunay_triangulate(xy);
    if (dimension)
        *dimension = d.dimension;
    std::vector<TinTriangle> tris;
    tris.reserve(d.triangles.size());
    for (const IndexTriangle& t : d.triangles)
        tris.push_back(TinTriangle{{points[static_cast<std::size_t>(t[0])], points[static_cast<std::size_t>(t[1])],
                                    points[static_cast<std::size_t>(t[2])]}});
    return tris;
}

std::vector<GridNode> compute_grid_nodes(const std::vector<PointPtr>& points, const QString& survey_scale)
{
    std::vector<GridNode> nodes;
    double scale = 1000.0;
    if (const std::optional<double> v = parse_real(survey_scale); v && std::isfinite(*v))
        scale = *v;
    const double g = std::max(1.0, scale / 10.0);
    double mine = INFINITY, maxe = -INFINITY, minn = INFINITY, maxn = -INFINITY;
    for (const PointPtr& p : points) {
        if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
            continue;
        mine = std::min(mine, p->east);
        maxe = std::max(maxe, p->east);
        minn = std::min(minn, p->north);
        maxn = std::max(maxn, p->north);
    }
    if (!(mine <= maxe))
        return nodes;
    mine -= g;
    maxe += g;
    minn -= g;
    maxn += g;
    const double e0 = std::floor(mine / g) * g, e1 = std::ceil(maxe / g) * g;
    const double n0 = std::floor(minn / g) * g, n1 = std::ceil(maxn / g) * g;
    const double count = ((e1 - e0) / g + 2) * ((n1 - n0) / g + 2);
    if (!(count <= static_cast<double>(MAX_GRID_NODES)))
        return nodes; // an outlying point would ask for billions of nodes
    std::vector<double> es;
    for (double e = e0; e <= e1 + 1e-9; e += g)
        es.push_back(e);
    for (double n = n0; n <= n1 + 1e-9; n += g)
        for (double e : es)
            nodes.emplace_back(e, n);
    return nodes;
}

BuildTINCommand::BuildTINCommand(SurfaceHost* main_window_, std::vector<TinTriangle> new_triangles_, bool partial_,
                                 std::optional<std::vector<ElevationContour>> new_elevations_, bool check_long_edges_,
                                 bool warn_on_reject_)
    : Command(build_tin_command_name()),
      main_window(main_window_),
      new_triangles(std::move(new_triangles_)),
      partial(partial_),
      new_elevations(std::move(new_elevations_)),
      check_long_edges(check_long_edges_),
      warn_on_reject(warn_on_reject_)
{
}

namespace {

// Puts `items` in as the TIN and hands back the triangles it held (moved, not copied).
std::vector<TinTriangle> replace_tin(SurfaceHost& host, std::vector<TinTriangle> items)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    std::vector<TinTriangle> previous(std::make_move_iterator(tin.begin()), std::make_move_iterator(tin.end()));
    tin.assign(std::move(items));
    return previous;
}

void drop_render_caches(SurfaceHost& host)
{
    try {
        if (SurfaceCanvas* c = host.canvas()) {
            c->invalidate_contour_paths_cache();
            c->invalidate_layer_caches(true);
        }
    } catch (...) {
    }
}


} // namespace

void BuildTINCommand::execute()
{
    SurfaceHost& host = *main_window;
    applied = false;
    applied_nothing = false;
    levels_capped = false;
    // Installed without a check, the old TIN is taken over when the new one goes in.
    const bool unchecked = crossings_checked && !check_long_edges;
    if (!snapshot_taken_) {
        if (!unchecked)
            old_triangles = copy_triangles(host.tin_triangles().vec());
        old_elev = host.elevation_contours().vec();
        snapshot_taken_ = !unchecked;
    }
    // The points the new TIN uses are listed first (the grid spans them too).
    append_missing_points(host, added_points);
    apply_line_record_changes(host, line_changes, true);
    RollbackGuard points_back([&] {
        apply_line_record_changes(host, line_changes, false);
        remove_listed_points(host, added_points);
    });

    // Everything that can fail is prepared before the TIN is installed, so that an error
    // leaves the model as it was. The contours are those of new_triangles, which is what
    // the commit installs.
    std::vector<ElevationContour> contours;
    std::optional<std::vector<GridNode>> nodes;
    bool capped = false;
    if (partial) {
        contours = new_elevations ? *new_elevations : old_elev;
    } else {
        const double interval = contour_interval_from_text(host.contour_height(), 0.5);
        const double index_step = index_step_from_text(host.thick_contour_step(), interval);
        const std::vector<TinTriangle>& tin = new_triangles;
        if (!tin.empty())
            contours = generate_elevation_contours(tin, interval, &capped);
        try {
            join_generated_contour_ends(contours);
        } catch (...) {
        }
        if (!tin.empty() && !contours_have_polylines(contours)) {
            try {
                contours = trace_contours_over_triangles(tin, interval);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Fallback contour generation failed: %s\n", e.what());
            }
            if (!contours_have_polylines(contours)) {
                try {
                    std::vector<ElevationContour> gridded = trace_contours_over_grid(tin, interval);
                    if (!gridded.empty()) // empty: no grid could be interpolated
                        contours = std::move(gridded);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "Fallback contour generation failed: %s\n", e.what());
                }
            }
        }
        apply_index_rule(contours, index_step);
        // No level is stored without a line (as the local patch leaves them).
        contours.erase(std::remove_if(contours.begin(), contours.end(),
                                      [](const ElevationContour& c) { return c.polylines.empty(); }),
                       contours.end());
        nodes = compute_grid_nodes(host.points().vec(), host.survey_scale());
    }
    // A partial build's contours are kept in new_elevations already.
    std::vector<ElevationContour> installed_copy;
    if (!partial)
        installed_copy = contours;
    std::optional<std::vector<GridNode>> previous_nodes = host.grid_nodes();

    const bool installed =
        unchecked ? (install_unchecked(host), true)
                  : assign_validated_tin(host, new_triangles, QStringLiteral("BuildTINCommand"), warn_on_reject, check_long_edges);
    if (!installed) {
        // Nothing changed: the executor neither records nor reports this command.
        applied_nothing = true;
        return;
    }
    applied = true;
    points_back.commit();
    new_elev = std::move(installed_copy);
    host.elevation_contours().assign(std::move(contours));
    drop_contour_keys(host, keyed_);
    old_grid_nodes = std::move(previous_nodes);
    grid_nodes_replaced = true; // a partial build keeps them: undo puts back the same
    if (partial) {
        drop_render_caches(host);
    } else {
        host.grid_nodes() = std::move(nodes);
        levels_capped = capped;
        if (capped)
            show_levels_capped_warning(host);
    }
    host.set_project_dirty(true);
    refresh_surface_canvas(host);
}

void BuildTINCommand::install_unchecked(SurfaceHost& host)
{
    std::vector<TinTriangle> previous = replace_tin(host, copy_triangles(new_triangles));
    if (!snapshot_taken_) {
        old_triangles = std::move(previous);
        snapshot_taken_ = true;
    } else {
        triangle_runs::release(previous);
    }
}

void BuildTINCommand::undo()
{
    SurfaceHost& host = *main_window;
    // The previous TIN as it was, crossings included (a TIN read from a file is not
    // validated): undo puts back what was there.
    std::vector<TinTriangle> replaced = replace_tin(host, copy_triangles(old_triangles));
    triangle_runs::release(replaced);
    apply_line_record_changes(host, line_changes, false);
    remove_listed_points(host, added_points);
    host.elevation_contours().assign(old_elev);
    keyed_.restore(host.scene_keyed_state());
    if (grid_nodes_replaced)
        host.grid_nodes() = old_grid_nodes;
    host.set_project_dirty(true);
    refresh_surface_canvas(host);
}
