// The plan extent after a recorded edit of the point list against the walk over the list
// after it: the edit decides it only where the walk must agree, else it leaves it to the
// walk.
#include "canvas/point_edit_journal.h"
#include "canvas/point_scans.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Points run row by row, north growing with r and east with c, so point (r, c) sits at index r *
// side + c. Side cases below rely on this: with side 30, index 300 is row 10, column 0, on the
// west edge, and 310 is an inner point.
std::vector<PointPtr> grid(int side)
{
    std::vector<PointPtr> pts;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(r).arg(c), 6172000.0 + r * 2.5, 7400000.0 + c * 2.5, 100.0));
    return pts;
}

} // namespace

TEST(PointBoundsEdit, DecidedOnlyWhereTheWalkMustAgree)
{
    const int side = 30;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        // Indices into the list before the edit, in ascending order, because the loop below erases
        // from the back.
        std::vector<std::size_t> removed;
        std::function<void(std::vector<PointPtr>&)> put_in;  // after the removal
        // Indices into the list after the edit, which must match where put_in places its points.
        std::vector<std::size_t> added;
        // Whether bounds_after_edit must return an extent; false means it returns nothing.
        bool decided;
    } cases[] = {
        {"an inner point removed", {side * 10 + 10}, nullptr, {}, true},
        {"inner points removed", {side * 3 + 4, side * 20 + 7}, nullptr, {}, true},
        {"a point of the west side removed", {side * 10}, nullptr, {}, false},
        {"the north-east corner removed", {side * side - 1}, nullptr, {}, false},
        {"the first point removed", {0}, nullptr, {}, false},
        {"a point put in beyond the east side",
         {},
         [](auto& v) { v.insert(v.begin() + 40, make_point(QStringLiteral("e"), 6172010.0, 7400200.0, 1.0)); },
         {40},
         true},
        {"a point put in inside", {}, [](auto& v) { v.push_back(make_point(QStringLiteral("i"), 6172010.0, 7400010.0, 1.0)); }, {side * side}, true},
        {"a point without a number put in",
         {},
         [nan](auto& v) { v.insert(v.begin() + 5, make_point(QStringLiteral("x"), nan, 7400010.0, 1.0)); },
         {5},
         false},
        {"a point put in first",
         {},
         [](auto& v) { v.insert(v.begin(), make_point(QStringLiteral("f"), 6172010.0, 7400010.0, 1.0)); },
         {0},
         false},
    };
    for (const auto& c : cases) {
        std::vector<PointPtr> pts = grid(side);
        const std::optional<PointsBounds> before = points_bounds_of(pts);
        ASSERT_TRUE(before);
        PointListEdit edit;
        edit.before = {1, pts.size()};
        std::vector<PointPtr> gone;
        // Erasing from the highest index down keeps the lower ones valid: for {94, 607}, 607 goes
        // first and 94 still names the same point.
        for (auto it = c.removed.rbegin(); it != c.removed.rend(); ++it) {
            gone.push_back(pts[*it]);
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        // Removal cases leave put_in empty, and calling an empty std::function throws.
        if (c.put_in)
            c.put_in(pts);
        edit.after = {2, pts.size()};
        edit.removed = c.removed;
        edit.added = c.added;
        edit.take_removed_box(gone);
        const std::optional<PointsBounds> after = bounds_after_edit(*before, edit, pts);
        EXPECT_EQ(after.has_value(), c.decided) << c.what;
        if (after)
            EXPECT_EQ(*after, *points_bounds_of(pts)) << c.what;
    }

    // A point without a number among those taken out, and an extent that is not one.
    std::vector<PointPtr> pts = grid(side);
    const PointsBounds before = *points_bounds_of(pts);
    // Set after the extent was taken, so before stays finite. Removing this same index was decided
    // in the first case, so only the NaN changes the outcome.
    pts[side * 10 + 10]->east = nan;
    PointListEdit edit;
    edit.before = {1, pts.size()};
    // The box is taken before the erase, after which index 310 would name the next point.
    edit.take_removed_box({pts[side * 10 + 10]});
    pts.erase(pts.begin() + side * 10 + 10);
    edit.after = {2, pts.size()};
    edit.removed = {std::size_t(side * 10 + 10)};
    EXPECT_FALSE(bounds_after_edit(before, edit, pts));
    PointsBounds odd = before;
    odd.max_east = std::numeric_limits<double>::infinity();
    // An edit that removes and adds nothing, so only the infinite side of the extent can cause the
    // refusal.
    PointListEdit none;
    none.before = {1, pts.size()};
    none.after = {2, pts.size()};
    EXPECT_FALSE(bounds_after_edit(odd, none, pts));
}
