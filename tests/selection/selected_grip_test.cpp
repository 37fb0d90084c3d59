// The grip under the cursor as every view finds it: the nearest grip of a selected object
// within 12 px, its index mapped through the object's grip indices, looked up in the
// view's map of the selected keys first and asked of the view for a key the map lacks.
// The grips are hand-placed in pixels, so the distances are the geometry's.
#include "common/mode_tool_view.h"
#include "selection/control_handle.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::shared_ptr<SceneObject> object(const char* kind, qint64 id, std::vector<QPointF> grips,
                                    std::optional<std::vector<int>> indices = std::nullopt)
{
    auto o = std::make_shared<SceneObject>();
    o->key = scene_key(kind, {id});
    o->shape = QStringLiteral("polyline");
    o->points = grips;
    o->control_points = std::move(grips);
    o->control_point_indices = std::move(indices);
    return o;
}

// A view whose frame holds `mapped` in its map of the selected keys and `others` only by
// a lookup of each key.
class GripView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    bool frame_valid = true;
    std::vector<std::shared_ptr<SceneObject>> mapped, others;
    std::vector<SceneObjectKey> asked;

    SceneState scene_state() const override
    {
        SceneState s;
        s.valid = frame_valid;
        s.width = 800;
        s.height = 600;
        return s;
    }
    std::shared_ptr<const SelectableSceneObjectMap> selectable_map_of(const SceneState&,
                                                                      const std::vector<SceneObjectKey>&) override
    {
        auto list = std::make_shared<SelectableSceneObjects>();
        for (const auto& o : mapped)
            list->objects.push_back(*o);
        return std::make_shared<SelectableSceneObjectMap>(list);
    }
    std::shared_ptr<const SceneObject> object_of(const SceneObjectKey& key, const SceneState&) override
    {
        asked.push_back(key);
        for (const auto& o : others)
            if (o->key == key)
                return o;
        return nullptr;
    }
};

struct Grips {
    PlainBench bench;
    GripView view{bench};
    Grips()
    {
        // A line in the map with grips at (100, 100) and (200, 100) whose record indices
        // are 4 and 7; a line found by lookup with a grip at (100, 108); an unselected
        // line with a grip at (100, 98).
        view.mapped = {object("draw", 1, {{100, 100}, {200, 100}}, std::vector<int>{4, 7}),
                       object("draw", 3, {{100, 98}})};
        view.others = {object("draw", 2, {{100, 108}, {300, 300}})};
        view.sel.selected_scene_object_keys = {scene_key("draw", {qint64(1)}), scene_key("draw", {qint64(2)})};
    }
};

} // namespace

TEST(SelectedGrip, TheNearestGripOfASelectedObjectWithinTwelvePixels)
{
    struct Case {
        const char* what;
        QPointF cursor;
        qint64 object;  // 0: no grip
        int index;
        QPointF grip;
    };
    const Case cases[] = {
        {"on the mapped grip", {100, 100}, 1, 4, {100, 100}},
        {"nearer the looked-up grip (3 px against 5 px)", {100, 105}, 2, 0, {100, 108}},
        {"the mapped line's second grip, through its indices", {206, 92}, 1, 7, {200, 100}},
        {"12 px from a grip is still within reach", {212, 100}, 1, 7, {200, 100}},
        {"just over 12 px is not", {200, 112.01}, 0, 0, {}},
        {"an unselected line's nearer grip is never taken", {100, 97}, 1, 4, {100, 100}},
        {"far from every grip", {500, 500}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Grips g;
        const std::optional<ControlHandle> hit = g.view.grip_at(c.cursor);
        if (c.object == 0) {
            EXPECT_FALSE(hit) << c.what;
            continue;
        }
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->object->key, scene_key("draw", {c.object})) << c.what;
        EXPECT_EQ(hit->control_index, c.index) << c.what;
        EXPECT_EQ(hit->screen_pos, c.grip) << c.what;
    }
}

TEST(SelectedGrip, TheMapAnswersFirstEachKeyIsAskedOnceAndNothingWithoutAFrameOrASelection)
{
    Grips g;
    // A key selected twice is looked up once; the mapped key is never asked for.
    g.view.sel.selected_scene_object_keys.push_back(scene_key("draw", {qint64(2)}));
    ASSERT_TRUE(g.view.grip_at({100, 108}));
    EXPECT_EQ(g.view.asked, std::vector<SceneObjectKey>{scene_key("draw", {qint64(2)})});
    // A selected key that neither the map nor the lookup finds is passed over.
    g.view.sel.selected_scene_object_keys.insert(g.view.sel.selected_scene_object_keys.begin(),
                                                 scene_key("draw", {qint64(9)}));
    EXPECT_EQ(g.view.grip_at({100, 108})->object->key, scene_key("draw", {qint64(2)}));

    g.view.frame_valid = false;
    EXPECT_FALSE(g.view.grip_at({100, 100}));
    g.view.frame_valid = true;
    g.view.sel.selected_scene_object_keys.clear();
    EXPECT_FALSE(g.view.grip_at({100, 100}));
}
