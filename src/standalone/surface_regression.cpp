/*
 * Runs a fixed table of checks on the surface core, each on a small mesh whose right answer can be
 * worked out by hand. A check builds points and triangles, puts them on a PlainSurfaceHost, calls
 * a command or function, and throws through require when the result differs; run_regression turns
 * a throw into a FAIL line and goes on with the next check. The checks share the surface hooks and
 * the batch state. A hook replaced through replace_hook lasts for one check, but
 * install_fake_local_command changes the shared hooks for good, so the order of the table matters.
 */
#include "standalone/surface_regression.h"

#include "app/errors.h"
#include "app/point_commands.h"
#include "app/view_refresh.h"
#include "model/point.h"
#include "surface/build_tin_command.h"
#include "surface/contour_patch.h"
#include "surface/local_tin_updates.h"
#include "surface/partial_contours.h"
#include "surface/partial_tin_build.h"
#include "surface/surface_hooks.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface/tin_edit_commands.h"
#include "surface/tin_upkeep.h"
#include "surface/tin_validation.h"

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// An unmet condition: a failure whose text may be empty.
struct CheckFailed : std::runtime_error {
    explicit CheckFailed(const std::string& what) : std::runtime_error(what) {}
};

// Ends the check at the first unmet condition, so later conditions may rely on earlier ones, such
// as a size checked before an index is used. The text becomes the reason on the FAIL line.
void require(bool condition, const char* text = "")
{
    if (!condition)
        throw CheckFailed(text);
}

// Takes east before north, like plan coordinates (x, y), while make_point wants north first.
// pt("B", 10, 0) is therefore 10 m east of the origin; a direct make_point call in this file needs
// the swapped order.
PointPtr pt(const char* name, double east, double north, double height = 0.0)
{
    return make_point(QString::fromUtf8(name), north, east, height);
}

// The triangle refers to the very points it is given. Triangles are neighbours in these checks by
// sharing a point object, so a shared vertex has to be made once and reused; a second pt call with
// the same coordinates makes another point.
TinTriangle tri(const PointPtr& a, const PointPtr& b, const PointPtr& c)
{
    return TinTriangle{{a, b, c}};
}

struct Mesh {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> triangles;
    // Points are stored row by row from the south: in a grid of 3 the centre (1, 1) has index 1 *
    // 3 + 1 = 4. n must be the value the mesh was built with, and the index is not checked.
    const PointPtr& at(int ix, int iy, int n) const { return points[static_cast<std::size_t>(iy * n + ix)]; }
};

// Points "P{ix}_{iy}" at (ix * step, iy * step), height ix + iy; two triangles per cell.
Mesh grid_mesh(int n = 3, double step = 10.0)
{
    Mesh m;
    for (int iy = 0; iy < n; ++iy)
        for (int ix = 0; ix < n; ++ix)
            m.points.push_back(make_point(QStringLiteral("P%1_%2").arg(ix).arg(iy), iy * step, ix * step, ix + iy));
    for (int iy = 0; iy + 1 < n; ++iy)
        for (int ix = 0; ix + 1 < n; ++ix) {
            // a is the south-west corner of the cell and d the north-east one; the diagonal runs
            // from b to c, and both triangles go anticlockwise. A grid of 3 has 4 cells and 8
            // triangles of 50 m2. Its centre is a corner of 6 of them, a count that the delete
            // checks build on.
            const PointPtr &a = m.at(ix, iy, n), &b = m.at(ix + 1, iy, n), &c = m.at(ix, iy + 1, n),
                           &d = m.at(ix + 1, iy + 1, n);
            m.triangles.push_back(tri(a, b, c));
            m.triangles.push_back(tri(b, d, c));
        }
    return m;
}

// Edges A-B and D-E cross at (5, 5).
std::vector<TinTriangle> crossing_mesh()
{
    return {tri(pt("A", 0, 0), pt("B", 10, 10), pt("C", -1, 5)), tri(pt("D", 0, 10), pt("E", 10, 0), pt("F", 11, 5))};
}

// Two unit triangles 100 m apart joined by a long thin one; no crossing.
std::vector<TinTriangle> long_edge_mesh()
{
    const PointPtr a = pt("A", 0, 0), b = pt("B", 1, 0), c = pt("C", 0.5, 1);
    const PointPtr d = pt("D", 100, 0), e = pt("E", 101, 0), f = pt("F", 100.5, 1);
    return {tri(a, b, c), tri(d, e, f), tri(c, d, f)};
}

using Rings = std::vector<std::vector<PointPtr>>;

// Corners are (east, north) and named B1, B2 and so on. The first corner is not repeated at the
// end. Each call makes new points, so a boundary from here shares no point object with a mesh,
// even where the coordinates agree.
std::vector<PointPtr> ring(std::initializer_list<std::pair<double, double>> corners)
{
    std::vector<PointPtr> out;
    int k = 0;
    for (const auto& [e, n] : corners)
        out.push_back(make_point(QStringLiteral("B%1").arg(++k), n, e, 0.0));
    return out;
}

std::vector<PointPtr> square(double e0, double n0, double e1, double n1)
{
    return ring({{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}});
}

// A plain host over the given TIN; the contour interval and index step of the header.
std::unique_ptr<PlainSurfaceHost> host_with(std::vector<TinTriangle> tin = {}, std::vector<PointPtr> points = {})
{
    auto h = std::make_unique<PlainSurfaceHost>();
    h->tin_triangles_ = std::move(tin);
    h->points_ = std::move(points);
    h->contour_height_ = QStringLiteral("1.0");
    h->thick_contour_step_ = QStringLiteral("5.0");
    return h;
}

// Compares point objects, not coordinates: another point at the same place would stay in the list.
std::vector<PointPtr> without(const std::vector<PointPtr>& points, const std::vector<PointPtr>& gone)
{
    std::vector<PointPtr> out;
    for (const PointPtr& p : points)
        if (std::find(gone.begin(), gone.end(), p) == gone.end())
            out.push_back(p);
    return out;
}

// The replacement of the local TIN command from check 9 on: it installs the patched
// mesh only when it passes the crossing and long-edge tests, and has no undo of its own.
class FakeLocalCmd : public LocalTINInsertCommand {
public:
    using LocalTINInsertCommand::LocalTINInsertCommand;
    // The patch is worked out on a separate mesh first. If that fails the test, the host's TIN is
    // left alone and applied is not set here, which is how a refusal shows.
    void execute() override
    {
        const std::vector<TinTriangle> mesh = simulate_tin_patch(main_window->tin_triangles().vec(), removed_indices,
                                                                 new_triangles);
        if (tin_mesh_is_valid(mesh, true)) {
            main_window->tin_triangles() = mesh;
            applied = true;
        }
    }
    // Does nothing, so in the undo check the old TIN has to come back through the recorded entry
    // and not through this command.
    void undo() override {}
};

void install_fake_local_command()
{
    // Writes straight into the shared hooks with nothing to put the old factory back. Calling it
    // again only stores the same factory, so a check that depends on it can install it itself.
    surface_hooks().make_local_tin_command = [](SurfaceHost& host, const std::vector<int>& removed_indices,
                                                const std::vector<TinTriangle>& removed_triangles,
                                                const std::vector<TinTriangle>& new_triangles, bool internal) {
        return std::make_unique<FakeLocalCmd>(&host, removed_indices, removed_triangles, new_triangles, internal);
    };
}

// The current hooks with one route replaced for the length of a check.
template <class Member, class F> std::unique_ptr<ScopedSurfaceHooks> replace_hook(Member member, F f)
{
    // Starts from a copy of the hooks in force, so a fake installed earlier stays active beside
    // the replaced route. The caller must hold the returned object in a variable until the check
    // ends, since the replacement lasts only as long as that object.
    SurfaceHooks h = surface_hooks();
    h.*member = std::move(f);
    return std::make_unique<ScopedSurfaceHooks>(std::move(h));
}

// Strict on purpose: the same point objects, in the same vertex order, in the same triangle order.
// tri(a, b, c) and tri(b, c, a) count as different, so expected lists must be written in the order
// the code under test produces.
bool same_triangles(const std::vector<TinTriangle>& a, const std::vector<TinTriangle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].p != b[i].p)
            return false;
    return true;
}

double plan_area(const TinTriangle& t)
{
    // Half the cross product of two sides, made positive so that the direction of the vertices
    // does not matter. (0, 0), (10, 0), (0, 10) gives |10 * 10 - 0 * 0| / 2 = 50.
    return std::abs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                    (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
           2;
}

// The surface left after the centre of grid 3 was removed: a valid TIN that covers the
// whole 20 x 20 m square of the grid and has no triangle on the centre. A removal that
// only takes the centre's triangles out leaves a hole of 300 m^2 and fewer triangles.
void require_surface_without(SurfaceHost& host, const PointPtr& gone)
{
    const std::vector<TinTriangle>& tin = host.tin_triangles().vec();
    double area = 0;
    for (const TinTriangle& t : tin) {
        require(t[0] != gone && t[1] != gone && t[2] != gone, "a triangle still has the removed point");
        area += plan_area(t);
    }
    // The area sum catches a hole, which lowers it, and a doubled triangle, which raises it. A
    // hole and an overlap of equal size could cancel out, so the mesh must pass the validity test
    // as well.
    require(std::abs(area - 400.0) < 1e-6, "the TIN does not cover the grid's 400 m2");
    require(tin_mesh_is_valid(tin), "the TIN is not valid");
}

// ---- The checks -----------------------------------------------------------------------

void test_grid_valid()
{
    require(tin_mesh_is_valid(grid_mesh().triangles));
}

void test_crossing_invalid()
{
    require(!validate_tin_no_edge_crossings(crossing_mesh()).ok);
}

void test_long_edge_invalid()
{
    require(!validate_tin_no_long_edges(long_edge_mesh()).ok);
}

void test_policy_merge_is_apply_always()
{
    require(policy_for_context(QStringLiteral("merge_overlap")) == TinPolicy::APPLY_ALWAYS);
}

void test_policy_build_rejects_crossings_only()
{
    require(policy_for_context(QStringLiteral("BuildTINCommand")) == TinPolicy::REJECT_CROSSINGS);
}

// First shows that the full policy refuses this mesh. Only then does its acceptance by the merge
// prove that the merge goes by a looser policy, and not that the mesh was harmless.
void test_merge_overlap_policy_always_applies()
{
    const auto mesh = long_edge_mesh();
    auto host = host_with();
    require(!mesh_passes_policy(mesh, TinPolicy::REJECT_FULL), "the full policy let the long edge pass");
    require(commit_merge_overlap_mesh(*host, mesh, QStringLiteral("merge")), "the merge was refused");
    require(host->tin_triangles().size() == 3, "the merged TIN does not hold the 3 triangles");
}

void test_partial_build_allows_long_edges_rejects_crossings()
{
    require(check_mesh_for_partial_build(long_edge_mesh()), "long edges refused");
    require(!check_mesh_for_partial_build(crossing_mesh()), "crossing edges accepted");
}

void test_partial_build_allows_nonconforming_seam_touch()
{
    // C-D runs from east 3 to 7 along A-B, which runs from 0 to 10. The triangles lie on opposite
    // sides of that line and share no vertex, so the edges overlap without crossing; such a seam
    // must pass.
    const auto a = pt("A", 0, 0), b = pt("B", 10, 0), l = pt("L", 0, 10);
    const auto c = pt("C", 3, 0), r = pt("R", 5, -10), d = pt("D", 7, 0);
    require(check_mesh_for_partial_build({tri(a, b, l), tri(c, r, d)}));
}

void test_local_insert_splits_triangle()
{
    install_fake_local_command();
    const Mesh g = grid_mesh();
    auto host = host_with(g.triangles, g.points);
    const std::size_t before = host->tin_triangles().size();
    // A point on an existing vertex (the centre's position) would only add triangles
    // without area: it is refused and the TIN stays.
    require(!local_tin_insert_point(*host, pt("NEW", 10, 10, 5.0)), "a point on the centre was inserted");
    require(host->tin_triangles().size() == before, "the refused insert changed the TIN");
    // (13, 4) lies 3 m and 4 m into the cell whose corner is (10, 0). As 3 + 4 is less than 10, it
    // is strictly inside the lower triangle of that cell, which is replaced by three: 8 triangles
    // become 10.
    require(local_tin_insert_point(*host, pt("NEW", 13, 4, 5.0)), "the insert was not recorded");
    require(host->tin_triangles().size() == before + 2, "the TIN did not gain 2 triangles");
    require(tin_mesh_is_valid(host->tin_triangles().vec()), "the TIN is not valid");
}

// Grid 3 with the centre to delete: host points all but the centre, one boundary.
struct CentreDelete {
    // The members are initialised in the order they are declared, and both centre and host read g,
    // so g has to stay first. The triangles still use the centre while the host's points no longer
    // hold it: the state between the removal of a point and the update of the TIN.
    Mesh g = grid_mesh();
    PointPtr centre = g.at(1, 1, 3);
    std::unique_ptr<PlainSurfaceHost> host = host_with(g.triangles, without(g.points, {g.at(1, 1, 3)}));
    CentreDelete() { host->completed_contours_ = Rings{square(0, 0, 20, 20)}; }
};

void test_delete_routes_to_local_remove()
{
    CentreDelete s;
    // The command is never executed here. The host is already in the state after the delete, and
    // the command only tells the update which point went.
    DeleteSelectedPointsCommand cmd(static_cast<Workbench*>(s.host.get()), std::vector<PointPtr>{s.centre});
    auto_rebuild_tin_after_command(*s.host, &cmd);
    require(s.host->build_calls.empty(), "a build was asked for");
    // Taking out the centre removes 6 of the 8 triangles and leaves a ring of 6 corners, which 4
    // triangles fill. A full repair therefore ends with 6.
    require(s.host->tin_triangles().size() < 8, "the TIN kept all 8 triangles");
    require_surface_without(*s.host, s.centre);
}

// Expects a single silent build. The boundary indices are compared as a list, so their order
// counts: {1, 0} does not match {0, 1}.
void require_one_build(const PlainSurfaceHost& host, const std::vector<int>& indices)
{
    require(host.build_calls.size() == 1, "not exactly one build call");
    require(!host.build_calls[0].interactive, "the build was interactive");
    require(host.build_calls[0].contour_indices == indices, "the build took other boundaries");
}

void test_delete_points_in_overlap_routes_to_partial_rebuild()
{
    CentreDelete s;
    // The second square covers east 5 to 25, so the centre at (10, 10) lies in both boundaries and
    // both have to be rebuilt. The local route is replaced by one that throws, so it cannot
    // quietly do the work.
    s.host->completed_contours_ = Rings{square(0, 0, 20, 20), square(5, 0, 25, 20)};
    const auto scope = replace_hook(&SurfaceHooks::local_tin_remove_deleted_points,
                                    [](SurfaceHost&, const std::vector<PointPtr>&) -> bool {
                                        throw std::runtime_error("overlap delete must not use local_tin_remove_deleted_points");
                                    });
    DeleteSelectedPointsCommand cmd(static_cast<Workbench*>(s.host.get()), std::vector<PointPtr>{s.centre});
    auto_rebuild_tin_after_command(*s.host, &cmd);
    require_one_build(*s.host, {0, 1});
}

void test_delete_multiple_points_in_one_contour_routes_to_partial_rebuild()
{
    // A grid of 4 is 30 m wide; the two points at (10, 10) and (20, 10) share its only boundary.
    // What differs from the local case is the number of deleted points, not the number of
    // boundaries.
    const Mesh g = grid_mesh(4);
    const std::vector<PointPtr> gone{g.at(1, 1, 4), g.at(2, 1, 4)};
    auto host = host_with(g.triangles, without(g.points, gone));
    host->completed_contours_ = Rings{square(0, 0, 30, 30)};
    const auto scope = replace_hook(&SurfaceHooks::local_tin_remove_deleted_points,
                                    [](SurfaceHost&, const std::vector<PointPtr>&) -> bool {
                                        throw std::runtime_error(
                                            "multi-point delete must rebuild affected contour, not local remove-only");
                                    });
    DeleteSelectedPointsCommand cmd(static_cast<Workbench*>(host.get()), gone);
    auto_rebuild_tin_after_command(*host, &cmd);
    require_one_build(*host, {0});
}

void test_create_point_in_overlap_routes_to_partial_rebuild()
{
    const Mesh g = grid_mesh();
    const PointPtr fresh = pt("NEW", 10, 10, 5.0);
    std::vector<PointPtr> points = g.points;
    points.push_back(fresh);
    auto host = host_with(g.triangles, points);
    host->completed_contours_ = Rings{square(0, 0, 20, 20), square(5, 0, 25, 20)};
    // The replaced route names boundaries 0 and 1 itself. The check thus shows that creating a
    // point in the overlap takes this route, and takes it once; it does not test how the
    // boundaries are picked.
    const auto scope =
        replace_hook(&SurfaceHooks::partial_rebuild_for_points, [](SurfaceHost& h, const std::vector<PointPtr>& pts) {
            return h.run_build_tin_surface({0, 1}, false, &pts, false);
        });
    CreatePointCommand cmd(static_cast<Workbench*>(host.get()), fresh);
    auto_rebuild_tin_after_command(*host, &cmd);
    require_one_build(*host, {0, 1});
}

void test_rebuild_tin_for_deleted_points()
{
    CentreDelete s;
    // The same repair as in the routing check, but called directly with the deleted points and
    // without a command, so a failure here points to the repair and not to the routing.
    require(rebuild_tin_for_deleted_points(*s.host, {s.centre}), "the rebuild failed");
    require(s.host->build_calls.empty(), "a build was asked for");
    require(s.host->tin_triangles().size() < 8, "the TIN kept all 8 triangles");
    require_surface_without(*s.host, s.centre);
}

void test_delete_points_undo_restores_points_and_tin_as_single_step()
{
    // Installed again although an earlier check does so too, so that this check also works when it
    // is run alone.
    install_fake_local_command();
    const Mesh g = grid_mesh();
    auto host = host_with(g.triangles, g.points);
    host->completed_contours_ = Rings{square(0, 0, 20, 20)};
    const PointPtr centre = g.at(1, 1, 3);
    const std::vector<TinTriangle> tin_before = host->tin_triangles().vec();
    auto owned = std::make_unique<DeletePointsInRectCommand>(static_cast<Workbench*>(host.get()),
                                                             std::vector<PointPtr>{centre});
    // Ownership goes to the host in the next line and owned is empty after that. The plain pointer
    // is kept because the TIN update needs the command that caused it.
    Command* cmd = owned.get();
    require(host->execute_command(std::move(owned)), "the delete was not recorded");
    auto_rebuild_tin_after_command(*host, cmd);
    // A second entry would mean that one undo brings back the point but not its triangles, or the
    // reverse. The rest of the check undoes this single entry and expects both.
    require(host->undo_stack.size() == 1, "the delete and its TIN update are not one undo entry");
    const auto& pts = host->points().vec();
    require(std::find(pts.begin(), pts.end(), centre) == pts.end(), "the centre is still a point");
    require(host->tin_triangles().size() < tin_before.size(), "the TIN did not lose triangles");
    require_surface_without(*host, centre);
    // The entry is moved out before it is popped, so it is alive while it undoes.
    CommandPtr entry = std::move(host->undo_stack.back());
    host->undo_stack.pop_back();
    entry->undo();
    const auto& back = host->points().vec();
    require(std::find(back.begin(), back.end(), centre) != back.end(), "undo did not put the centre back");
    require(same_triangles(host->tin_triangles().vec(), tin_before), "undo did not restore the TIN as it was");
}

// A host whose one boundary is the square (0, 0)-(10, 10).
std::unique_ptr<PlainSurfaceHost> square_region_host(std::vector<TinTriangle> tin, std::vector<PointPtr> points)
{
    auto host = host_with(std::move(tin), std::move(points));
    host->completed_contours_ = Rings{square(0, 0, 10, 10)};
    return host;
}

void test_merge_drops_triangles_with_deleted_vertices()
{
    const auto p1 = pt("1", 0, 0), p2 = pt("2", 10, 0), p3 = pt("3", 5, 10), del = pt("DEL", 5, 5);
    // DEL is used by a triangle but is missing from the host's points, which marks it as deleted.
    // The other old triangle equals the new one and must give way to it, so one triangle is left
    // and not two.
    auto host = square_region_host({tri(p1, p2, del), tri(p1, p2, p3)}, {p1, p2, p3});
    const auto merged =
        merge_triangles_for_partial_build(*host, region_entries_for_contour_indices(*host, {0}), {tri(p1, p2, p3)});
    require(same_triangles(merged, {tri(p1, p2, p3)}), "the merge is not exactly the new triangle");
    require(tin_mesh_is_valid(merged), "the merge is not valid");
}

void test_partial_merge_drops_triangles_intersecting_selected_region()
{
    // The old triangle reaches into the square; the new triangles tile the square, as a
    // partial build's do. The old one goes whole; its ground outside the square, which no
    // vertex can fill, is reported bare (the build then refuses the merge).
    const auto oa = pt("OA", -5, 5), in = pt("IN", 5, 5), ob = pt("OB", -5, 15);
    // The side IN-OB meets the square's west side at north 10. The part of the old triangle inside
    // the square is thus (0, 5), (5, 5), (0, 10), with an area of 5 * 5 / 2 = 12.5 m2.
    const auto n1 = pt("N1", 0, 0), n2 = pt("N2", 10, 0), n3 = pt("N3", 0, 10), n4 = pt("N4", 10, 10);
    auto host = square_region_host({tri(oa, in, ob)}, {oa, in, ob, n1, n2, n3, n4});
    const std::vector<TinTriangle> fresh{tri(n1, n2, n3), tri(n2, n4, n3)};
    const auto regions = region_entries_for_contour_indices(*host, {0});
    require(same_triangles(merge_triangles_for_partial_build(*host, regions, fresh), fresh),
            "the merge is not exactly the new triangles");
    // The old triangle (50 m2) less its part inside the square (12.5 m2).
    require(std::abs(partial_merge(*host, regions, fresh).bare_area - 37.5) < 1e-6,
            "the bare ground of the dropped triangle is not reported");
}

void test_partial_merge_keeps_neighbor_triangle_touching_boundary_only()
{
    // The triangle lies wholly west of the square and has its side B1-B2 on the square's west
    // side. They share a line but no area, so it does not count as reaching into the region.
    const auto out = pt("OUT", -5, 5), b1 = pt("B1", 0, 0), b2 = pt("B2", 0, 10);
    const auto n1 = pt("N1", 1, 1), n2 = pt("N2", 9, 1), n3 = pt("N3", 1, 9);
    auto host = square_region_host({tri(out, b1, b2)}, {out, b1, b2, n1, n2, n3});
    const auto merged =
        merge_triangles_for_partial_build(*host, region_entries_for_contour_indices(*host, {0}), {tri(n1, n2, n3)});
    require(merged.size() == 2, "the merge does not hold both triangles");
    require(std::any_of(merged.begin(), merged.end(), [&](const TinTriangle& t) { return t[0] == out; }),
            "the neighbour was dropped");
}

void test_partial_overlap_seam_is_retriangulated()
{
    const auto l = pt("L", -5, 5), a = pt("A", 0, 0), b = pt("B", 0, 10), c = pt("C", 10, 0), d = pt("D", 10, 10),
               r = pt("R", 15, 5), m = pt("M", 5, 5);
    // Four triangles of 25 m2 that leave two gaps in the square: A-M-B in the west and C-D-M in
    // the east. They cover 100 m2.
    const std::vector<TinTriangle> input{tri(l, a, b), tri(a, c, m), tri(b, m, d), tri(c, r, d)};
    const std::vector<PointPtr> points{l, a, b, c, d, r, m};
    auto host = square_region_host(input, points);
    const std::vector<TinTriangle> fresh = delaunay_tin_from_points(points);
    // The seams close inside the partial merge, from the whole new triangulation.
    const PartialMerge pm = partial_merge(*host, region_entries_for_contour_indices(*host, {0}), fresh,
                                          [&]() -> const std::vector<TinTriangle>& { return fresh; });
    require(!same_triangles(pm.merged, input), "the seam was left as it was");
    require(tin_mesh_is_valid(pm.merged, false), "the stitched mesh is not valid");
    double area = 0;
    for (const TinTriangle& t : pm.merged)
        area += plan_area(t);
    // The outline L, A, C, R, D, B encloses the 100 m2 square and a 25 m2 triangle on each side,
    // 150 m2 in all. Less means that a gap stayed open, more that triangles overlap.
    require(std::abs(area - 150.0) < 1e-9, "the stitched mesh leaves a gap or overlaps");
}

void test_boundary_stitch_region_created_for_adjacent_existing_tin()
{
    // The existing TIN starts at east 8 while boundary 0 ends at east 10, so they share a strip 2
    // m wide. Its outline is the second boundary, made of the mesh's own points; choosing boundary
    // 0 alone must still yield a region to stitch.
    const auto e = pt("E", 8, 0), f = pt("F", 18, 0), g = pt("G", 18, 10), h = pt("H", 8, 10);
    auto host = host_with({tri(e, f, h), tri(f, g, h)}, {e, f, g, h});
    host->completed_contours_ = Rings{ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {e, f, g, h}};
    require(!collect_boundary_stitch_regions(*host, {0}).empty());
}

void test_contour_redraw_region_uses_full_intersecting_triangle_footprint()
{
    const std::vector<PointPtr> boundary = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto host = host_with();
    host->completed_contours_ = Rings{boundary};
    // The triangle reaches from IN inside the square to OUT at east -5. The region must follow the
    // whole triangle: one cut at the boundary would have its west edge at 0 and fail the test
    // below.
    const auto regions =
        contour_redraw_regions_from_triangle_footprints(*host, {0}, {tri(pt("OUT", -5, 5), pt("IN", 5, 5), boundary[0])});
    require(!regions.empty(), "no redraw region");
    require(regions[0].bbox[0] < 0.0, "the region does not reach west of the boundary");
}

void test_build_tin_allows_plan_long_edges_by_default()
{
    auto host = host_with();
    // The mesh is the one that the full policy refuses in the merge check. Here a plain build has
    // to accept it, in line with the build policy, which turns down crossings only.
    BuildTINCommand cmd(host.get(), long_edge_mesh(), true, std::vector<ElevationContour>{}, false, false);
    cmd.execute();
    require(cmd.applied, "the build was not applied");
    require(host->tin_triangles().size() == 3, "the TIN does not hold the 3 triangles");
}

void test_batch_structural_line_local_insert()
{
    const Mesh g = grid_mesh(5);
    auto host = host_with(g.triangles, g.points);
    host->completed_contours_ = Rings{square(0, 0, 40, 40)};
    ElevationContour level;
    level.elevation = 0.0;
    host->elevation_contours_ = std::vector<ElevationContour>{level};
    std::vector<PointPtr> line;
    for (int i = 1; i <= 19; ++i) {
        // The points lie at north 20 and east 2, 4, up to 38, along a row of grid edges. The
        // height 2 + 4t is the grid's own height there, so the line does not bend the surface.
        // Points 5, 10 and 15 fall on grid vertices at east 10, 20 and 30.
        const double t = i / 20.0;
        line.push_back(make_point(QStringLiteral("SL_%1").arg(i), 20.0, 40.0 * t, 2.0 + 4.0 * t));
    }
    // The host must know the points before the batch inserts them, as the TIN is to use points
    // that the host holds.
    for (const PointPtr& p : line)
        host->points().push_back(p);
    batch_local_tin_insert_points(*host, line, QStringLiteral("test structural line"));
    // The batch state is reached through a free function and not through the host, so it would
    // outlive this host; the reset keeps it from reaching later checks.
    local_tin_batch_state().reset();
    require(host->build_calls.empty(), "a build was asked for");
    // A grid of 5 has 16 cells and so 32 triangles. The check asks only for more than that, not
    // for an exact gain, because some points of the line coincide with vertices.
    require(host->tin_triangles().size() > 32, "the TIN did not take the line's points");
    require(tin_mesh_is_valid(host->tin_triangles().vec()), "the TIN is not valid");
}

void test_delete_tin_in_contour_command()
{
    auto host = host_with({tri(pt("1", 0, 0), pt("2", 10, 0), pt("3", 5, 10))});
    ElevationContour level;
    level.elevation = 0.0;
    host->elevation_contours_ = std::vector<ElevationContour>{level};
    // With an empty second argument the command clears the whole TIN. Undo is then expected to
    // bring back the one triangle.
    DeleteTINInContourCommand cmd(host.get(), {});
    cmd.execute();
    require(host->tin_triangles().empty(), "the TIN was not emptied");
    cmd.undo();
    require(host->tin_triangles().size() == 1, "undo did not bring the triangle back");
}

// Every vertex of the level's lines lies on the level of the TIN's plane there.
bool lines_on_level(const std::vector<Polyline2D>& lines, const std::vector<TinTriangle>& tin, double level)
{
    for (const Polyline2D& line : lines)
        for (const EastNorth& q : line) {
            bool on = false;
            for (const TinTriangle& t : tin) {
                const double x1 = t[0]->east, y1 = t[0]->north, x2 = t[1]->east, y2 = t[1]->north, x3 = t[2]->east,
                             y3 = t[2]->north;
                // den is twice the signed area of the triangle; u, v and w are the weights of its
                // three corners at q and add up to 1. For corners (0, 0), (10, 0), (10, 10) and q
                // = (5, 0), den is 100, u and v are 0.5 and w is 0. With heights 0, 10 and 0 that
                // gives a height of 5.
                const double den = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
                const double u = ((y2 - y3) * (q.x() - x3) + (x3 - x2) * (q.y() - y3)) / den;
                const double v = ((y3 - y1) * (q.x() - x3) + (x1 - x3) * (q.y() - y3)) / den;
                const double w = 1 - u - v;
                // A negative weight means that q is outside this triangle. The small tolerance
                // keeps a vertex that lies on an edge, where a weight is 0 up to rounding.
                if (u < -1e-9 || v < -1e-9 || w < -1e-9)
                    continue;
                on = on || std::abs(u * t[0]->height + v * t[1]->height + w * t[2]->height - level) < 1e-6;
            }
            if (!on)
                return false;
        }
    // An empty list of lines passes too, so the caller has to check the number of lines first.
    return true;
}

void test_edge_flip_replaces_contours_in_footprint_without_duplicates()
{
    // Opposite corners have equal heights: A and D at 0, B and C at 10. The old diagonal B-C is a
    // ridge and the new one A-D a valley, so the flip changes the level lines although the four
    // points stay.
    const auto a = pt("A", 0, 0, 0), b = pt("B", 10, 0, 10), c = pt("C", 0, 10, 10), d = pt("D", 10, 10, 0);
    auto host = host_with({tri(a, b, c), tri(b, d, c)}, {a, b, c, d});
    host->contour_height_ = QStringLiteral("5.0");
    host->thick_contour_step_ = QStringLiteral("10.0");
    ElevationContour level;
    level.elevation = 5.0;
    // Neither line fits the flipped surface: (5, 5) and (1, 1) lie on the new diagonal, at height
    // 0. A leftover piece of them would show up in the count or in the level test at the end.
    level.polylines = {{EastNorth(0, 5), EastNorth(5, 5)}, {EastNorth(1, 1), EastNorth(2, 1)}};
    host->elevation_contours_ = std::vector<ElevationContour>{level};
    const std::vector<ElevationContour> before = host->elevation_contours().vec();
    const auto scope = replace_hook(&SurfaceHooks::patch_contours_locally,
                                    [](SurfaceHost&, const std::vector<TriData>&, const std::vector<TriData>&,
                                       ContourEdit*) {
                                        throw std::runtime_error("_patch_contours_locally must not be used by EdgeFlipCommand");
                                    });
    EdgeFlipCommand cmd(host.get(), 0, 1, tri(a, b, d), tri(a, d, c));
    cmd.execute();
    // The command has to save the contours before it redraws them. The saved set is compared with
    // a copy taken before execute, since the host's own list has changed by now.
    require(cmd.old_elev.has_value(), "the flip saved no contours");
    require(cmd.old_elev->size() == before.size() && (*cmd.old_elev)[0].polylines == before[0].polylines,
            "the saved contours differ from those before");
    require(same_triangles(host->tin_triangles().vec(), {tri(a, b, d), tri(a, d, c)}), "the TIN is not the flipped pair");
    const auto& now = host->elevation_contours().vec();
    const auto five = std::find_if(now.begin(), now.end(), [](const ElevationContour& c) { return c.elevation == 5.0; });
    require(five != now.end(), "the level 5.0 is gone");
    // The old pieces inside the pair's footprint are replaced by the level set of the
    // flipped pair: two lines, each crossing one of the new triangles, nothing twice.
    require(five->polylines.size() == 2, "the level does not hold exactly the two lines of the flipped pair");
    require(lines_on_level(five->polylines, host->tin_triangles().vec(), 5.0), "a contour vertex is off its level");
}

// The refresh checks: the square boundary (0, 0)-(10, 10).
std::unique_ptr<PlainSurfaceHost> refresh_host(std::vector<TinTriangle> tin, std::vector<Polyline2D> lines)
{
    auto host = host_with(std::move(tin));
    host->completed_contours_ = Rings{square(0, 0, 10, 10)};
    ElevationContour level;
    level.elevation = 1.0;
    level.polylines = std::move(lines);
    host->elevation_contours_ = std::vector<ElevationContour>{level};
    return host;
}

void require_refresh_keeps(PlainSurfaceHost& host)
{
    // These are copies, not references: the refresh works on the host's own lists, and a reference
    // would compare them with themselves. The lines must match coordinate by coordinate, so
    // joining, trimming or moving a vertex also counts as a change.
    const std::vector<TinTriangle> tin = host.tin_triangles().vec();
    const std::vector<Polyline2D> lines = host.elevation_contours().vec()[0].polylines;
    run_refresh_scene(host);
    require(same_triangles(host.tin_triangles().vec(), tin), "the refresh changed the TIN");
    require(host.elevation_contours().size() == 1 && host.elevation_contours().vec()[0].polylines == lines,
            "the refresh changed the contours");
}

void test_refresh_scene_preserves_existing_contours_without_pruning_tin_when_contours_exist()
{
    // One triangle is inside the square, one far outside, and one straddles its west side. One of
    // the two lines is outside as well. While contours exist, the refresh must not use the
    // boundary to prune any of them.
    auto host = refresh_host({tri(pt("I1", 1, 1), pt("I2", 5, 1), pt("I3", 1, 5)),
                              tri(pt("A1", 20, 20), pt("A2", 25, 20), pt("A3", 20, 25)),
                              tri(pt("B1", -2, 5), pt("B2", 2, 5), pt("C1", 0, 0))},
                             {{EastNorth(1, 1), EastNorth(5, 5)}, {EastNorth(20, 20), EastNorth(25, 25)}});
    require_refresh_keeps(*host);
}

void test_refresh_scene_preserves_existing_boundary_contours()
{
    // Both lines lie inside the boundary, but the second is a mere 0.2 m long in east and in
    // north. It must not be dropped as a scrap.
    auto host = refresh_host({tri(pt("I1", 1, 1), pt("I2", 5, 1), pt("I3", 1, 5))},
                             {{EastNorth(1, 1), EastNorth(2, 2)}, {EastNorth(6, 6), EastNorth(6.2, 6.2)}});
    require_refresh_keeps(*host);
}

void test_refresh_scene_keeps_contours_in_intersecting_triangle_footprint()
{
    // The triangle reaches 2 m over the west side and the line runs from east -1 to 1 across it.
    // The line must keep its outer half and not be cut at the boundary.
    auto host = refresh_host({tri(pt("T1", -2, 5), pt("T2", 2, 5), pt("T3", 0, 8))}, {{EastNorth(-1, 5), EastNorth(1, 5)}});
    require_refresh_keeps(*host);
}

void test_refresh_scene_does_not_rewrite_existing_contour_segments()
{
    // The first line ends at (2.0, 2.0) and the second starts 5 mm further east. The refresh must
    // not close this small gap or merge the two lines.
    auto host = refresh_host({tri(pt("T1", 0, 0), pt("T2", 10, 0), pt("T3", 0, 10))},
                             {{EastNorth(1.0, 1.0), EastNorth(2.0, 2.0)}, {EastNorth(2.005, 2.0), EastNorth(3.0, 3.0)}});
    host->points_ = std::vector<PointPtr>{pt("P1", 0, 0), pt("P2", 10, 10)};
    require_refresh_keeps(*host);
}

void test_refresh_scene_clears_tin_and_contours_when_no_surface_contours()
{
    auto host = refresh_host({tri(pt("1", 0, 0), pt("2", 10, 0), pt("3", 5, 10))}, {{EastNorth(0, 0), EastNorth(1, 1)}});
    // The counterpart of the checks above: with no boundary left, the TIN and the contours have
    // nothing to belong to, and the refresh has to empty both.
    host->completed_contours_ = Rings{};
    run_refresh_scene(*host);
    require(host->tin_triangles().empty(), "the TIN stayed");
    require(host->elevation_contours().empty(), "the contours stayed");
}

} // namespace

std::vector<RegressionCheck> surface_regression_checks()
{
// Turns the function's name into the printed name, so the two cannot drift apart. A new check
// needs a row here to run at all, and its place decides which hooks it meets: rows from
// test_local_insert_splits_triangle on see the fake local command.
#define CHECK_ROW(f) RegressionCheck{QStringLiteral(#f), f}
    return {
        CHECK_ROW(test_grid_valid),
        CHECK_ROW(test_crossing_invalid),
        CHECK_ROW(test_long_edge_invalid),
        CHECK_ROW(test_policy_merge_is_apply_always),
        CHECK_ROW(test_policy_build_rejects_crossings_only),
        CHECK_ROW(test_merge_overlap_policy_always_applies),
        CHECK_ROW(test_partial_build_allows_long_edges_rejects_crossings),
        CHECK_ROW(test_partial_build_allows_nonconforming_seam_touch),
        CHECK_ROW(test_local_insert_splits_triangle),
        CHECK_ROW(test_delete_routes_to_local_remove),
        CHECK_ROW(test_delete_points_in_overlap_routes_to_partial_rebuild),
        CHECK_ROW(test_delete_multiple_points_in_one_contour_routes_to_partial_rebuild),
        CHECK_ROW(test_create_point_in_overlap_routes_to_partial_rebuild),
        CHECK_ROW(test_rebuild_tin_for_deleted_points),
        CHECK_ROW(test_delete_points_undo_restores_points_and_tin_as_single_step),
        CHECK_ROW(test_merge_drops_triangles_with_deleted_vertices),
        CHECK_ROW(test_partial_merge_drops_triangles_intersecting_selected_region),
        CHECK_ROW(test_partial_merge_keeps_neighbor_triangle_touching_boundary_only),
        CHECK_ROW(test_partial_overlap_seam_is_retriangulated),
        CHECK_ROW(test_boundary_stitch_region_created_for_adjacent_existing_tin),
        CHECK_ROW(test_contour_redraw_region_uses_full_intersecting_triangle_footprint),
        CHECK_ROW(test_build_tin_allows_plan_long_edges_by_default),
        CHECK_ROW(test_batch_structural_line_local_insert),
        CHECK_ROW(test_delete_tin_in_contour_command),
        CHECK_ROW(test_edge_flip_replaces_contours_in_footprint_without_duplicates),
        CHECK_ROW(test_refresh_scene_preserves_existing_contours_without_pruning_tin_when_contours_exist),
        CHECK_ROW(test_refresh_scene_preserves_existing_boundary_contours),
        CHECK_ROW(test_refresh_scene_keeps_contours_in_intersecting_triangle_footprint),
        CHECK_ROW(test_refresh_scene_does_not_rewrite_existing_contour_segments),
        CHECK_ROW(test_refresh_scene_clears_tin_and_contours_when_no_surface_contours),
    };
#undef CHECK_ROW
}

int run_regression(const std::vector<RegressionCheck>& checks, std::ostream& out)
{
    int failed = 0;
    for (const RegressionCheck& c : checks) {
        const std::string name = c.name.toStdString();
        // Each check runs in its own try, so one failure does not stop the others. The program's
        // own errors are caught ahead of std::exception because their text comes from message();
        // the last handler takes whatever else is thrown and has no text to print.
        try {
            c.run();
            out << "OK  " << name << '\n';
            // Skips the count below, which is reached only through one of the handlers.
            continue;
        } catch (const TeskarError& e) {
            out << "FAIL " << name << ": " << e.message().toStdString() << '\n';
        } catch (const std::exception& e) {
            out << "FAIL " << name << ": " << e.what() << '\n';
        } catch (...) {
            out << "FAIL " << name << ": " << '\n';
        }
        ++failed;
    }
    out << '\n';
    if (failed > 0)
        out << failed << " failed / " << checks.size() << " total\n";
    else
        out << "All " << checks.size() << " regression checks passed.\n";
    out.flush();
    // The result serves as the exit status, so it is 1 however many checks failed: 2 failures out
    // of 30 print "2 failed / 30 total" and return 1. An empty list counts as passed.
    return failed > 0 ? 1 : 0;
}
