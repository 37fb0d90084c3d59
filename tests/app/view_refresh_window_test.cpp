// View > Refresh in the real window: the contours it clears take the canvas's keys of
// their pieces along, and its undo brings both back.
#include "app/main_window.h"
#include "app/view_refresh.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include <gtest/gtest.h>

// Found by the undo-history run (survey 9533): a refresh after the last surface boundary
// was deleted cleared the TIN and the contours, and a hidden key and a style override of
// contour pieces were left naming pieces that no longer stood.
TEST(ViewRefreshWindow, ClearedContoursTakeTheKeysOfTheirPiecesAlong)
{
    MainWindow w;
    const PointPtr a = make_point("1", 6234000, 512000, 1.0), b = make_point("2", 6234000, 512010, 2.0),
                   c = make_point("3", 6234010, 512005, 3.0);
    w.project().points = std::vector<PointPtr>{a, b, c};
    w.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    ElevationContour level;
    level.elevation = 1.5;
    level.polylines = {{EastNorth(512005, 6234000), EastNorth(512002.5, 6234005)}};
    w.project().elevation_contours = std::vector<ElevationContour>{level};
    DrawingWidget& dw = *w.drawing_widget;
    const SceneObjectKey piece = scene_key("contour", {qint64(0), qint64(0)});
    const SceneObjectKey point = scene_key("point", {QStringLiteral("2")});
    dw.project().deleted_scene_object_keys.insert(piece);
    dw.selection().selected_scene_object_keys = {piece, point};
    dw.project().scene_object_style_overrides.set(piece, DataMap{{QStringLiteral("color"), DataValue(QStringLiteral("#00a000"))}});

    run_refresh_scene(w);
    ASSERT_TRUE(w.project().elevation_contours.empty());
    EXPECT_FALSE(dw.project().deleted_scene_object_keys.contains(piece));
    EXPECT_EQ(dw.selection().selected_scene_object_keys, std::vector<SceneObjectKey>{point});
    EXPECT_FALSE(dw.project().scene_object_style_overrides.contains(piece));

    w.undo_last_action();
    ASSERT_EQ(w.project().elevation_contours.size(), 1u);
    EXPECT_TRUE(dw.project().deleted_scene_object_keys.contains(piece));
    EXPECT_EQ(dw.selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{piece, point}));
    EXPECT_TRUE(dw.project().scene_object_style_overrides.contains(piece));
}
