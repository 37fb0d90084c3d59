// View > Refresh on a plain workbench: the model step is one undoable command, the
// status text says what it cleaned, and a refresh with nothing to clean records nothing.
#include "app/view_refresh.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

namespace {

// Takes east before north, while make_point wants north first, so the two swap places here. With
// (512000, 6234000) the corners lie at easts 512000, 512010 and 512005.
TinTriangle triangle(double e0, double n0)
{
    return TinTriangle{{make_point(QStringLiteral("1"), n0, e0, 1.0), make_point(QStringLiteral("2"), n0, e0 + 10, 2.0),
                        make_point(QStringLiteral("3"), n0 + 10, e0 + 5, 3.0)}};
}

} // namespace

TEST(ViewRefreshWorkbench, CleansTinWithoutBoundaryAsOneUndoStep)
{
    PlainSurfaceHost host;
    // The second triangle starts 20 further east and each is 10 wide, so the two share no corner.
    host.tin_triangles_ = std::vector<TinTriangle>{triangle(512000, 6234000), triangle(512020, 6234000)};
    ElevationContour level;
    level.elevation = 1.5;
    level.polylines = {{EastNorth(512001, 6234001), EastNorth(512002, 6234002)}};
    host.elevation_contours_ = std::vector<ElevationContour>{level};

    run_refresh_scene(host);
    EXPECT_TRUE(host.tin_triangles().empty());
    EXPECT_TRUE(host.elevation_contours().empty());
    ASSERT_EQ(host.status_messages.size(), 1u);
    // The number counts triangles alone: two triangles and one contour were cleared, and the text
    // says 2, not 3.
    EXPECT_EQ(host.status_messages[0].text, QStringLiteral("Вид обновлён, артефакты TIN очищены: 2"));
    EXPECT_EQ(host.status_messages[0].ms, 5000);
    // One entry for both lists, so the single undo below has to bring back triangles and contour
    // together.
    ASSERT_EQ(host.undo_stack.size(), 1u);

    ASSERT_TRUE(host.undo_last());
    EXPECT_EQ(host.tin_triangles().size(), 2u);
    ASSERT_EQ(host.elevation_contours().size(), 1u);
    EXPECT_EQ(host.elevation_contours().vec()[0].polylines, level.polylines);

    // With a boundary the TIN and its contours stay, and nothing is recorded.
    const auto& first = host.tin_triangles().vec()[0].p;
    // The boundary is built from the corners of the first triangle only, yet both triangles stay:
    // having a completed contour is enough here, even one that does not reach the second triangle.
    host.completed_contours_ = std::vector<std::vector<PointPtr>>{{first.begin(), first.end()}};
    // Compared with the count taken just before, so the check does not depend on what the earlier
    // undo left on the stack.
    const std::size_t entries = host.undo_stack.size();
    run_refresh_scene(host);
    EXPECT_EQ(host.tin_triangles().size(), 2u);
    EXPECT_EQ(host.elevation_contours().size(), 1u);
    EXPECT_EQ(host.undo_stack.size(), entries);
    EXPECT_EQ(host.status_messages.back().text, QStringLiteral("Вид обновлён"));
    EXPECT_EQ(host.status_messages.back().ms, 3000);
}

TEST(ViewRefreshWorkbench, ContoursWithoutTinAreCleared)
{
    PlainSurfaceHost host;
    ElevationContour level;
    level.elevation = 2.0;
    level.polylines = {{EastNorth(0, 0), EastNorth(1, 1)}};
    host.elevation_contours_ = std::vector<ElevationContour>{level};
    run_refresh_scene(host);
    EXPECT_TRUE(host.elevation_contours().empty());
    // A count of 0 still gets the cleaning text, because a contour was removed; the plain text and
    // its shorter time belong to a refresh that cleared nothing.
    EXPECT_EQ(host.status_messages.back().text, QStringLiteral("Вид обновлён, артефакты TIN очищены: 0"));
}
