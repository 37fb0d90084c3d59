// The two delete tools on a plain workbench and a plain view: the view's element pick is
// the canvas's nearest-element measure over the project's drawing elements in the plain
// mapping (1 px is 0.1 m, y downward), and its hit test names the element so found. The
// elements stand at survey coordinates; each press lands on a line's middle or a text's
// anchor, or 20 m away from everything.
#include "common/mode_tool_view.h"
#include "model/element_keys.h"
#include "selection/delete_tools.h"
#include "selection/draw_element_pick.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/selection.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace ek = element_keys;
constexpr double kE = 7400000.0, kN = 6172000.0;

class PickView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    Workbench* bench = nullptr;
    int selectable_drops = 0;

    DrawElementPtr draw_element_at(const QPoint& s) override
    {
        const auto& elements = bench->project().draw_elements.vec();
        SceneState state;
        state.valid = true;
        state.padding = 0.0;
        state.scale = 1.0 / kMetresPerPixel;
        const auto hit = draw_element_pick::find_nearest_by_scan(elements, state, QPointF(s), 1.0);
        return hit ? elements[std::size_t(hit->index)] : nullptr;
    }
    std::shared_ptr<const SceneObject> hit_test(const QPointF& s) override
    {
        const DrawElementPtr e = draw_element_at(s.toPoint());
        if (!e)
            return nullptr;
        auto o = std::make_shared<SceneObject>();
        o->key = scene_key("draw", {qint64(e->uid)});
        return o;
    }
    void invalidate_selectable_objects() override { ++selectable_drops; }
};

struct Site {
    PlainBench bench;
    PickView view{bench};

    Site()
    {
        view.bench = &bench;
        bench.project().survey_scale = QStringLiteral("1000");
        bench.project().points.push_back(make_point("SW", kN, kE, 150.25));
        bench.project().points.push_back(make_point("NE", kN + 100, kE + 100, 151.0));
    }
    DrawElementPtr add(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        bench.project().draw_elements.push_back(e);
        return e;
    }
    // A line from (e, n) 20 m east; its middle is where a press takes it.
    DrawElementPtr line(double e, double n, const QString& dimension = QString())
    {
        DataMap d{{ek::p1, DataValue::pair(kE + e, kN + n)}, {ek::p2, DataValue::pair(kE + e + 20, kN + n)}};
        if (!dimension.isEmpty())
            d.set(ek::dim_parent_id, DataValue(dimension));
        return add(ek::type_line, std::move(d));
    }
    DrawElementPtr text(double e, double n, double rotation)
    {
        return add(ek::type_text, DataMap{{ek::position, DataValue::pair(kE + e, kN + n)},
                                          {ek::text, DataValue(QStringLiteral("X"))},
                                          {ek::rotation, DataValue(rotation)}});
    }
    static QPoint at(double e, double n)
    {
        return QPoint(int(std::lround((kE + e) / PlainToolView::kMetresPerPixel)),
                      int(std::lround(-(kN + n) / PlainToolView::kMetresPerPixel)));
    }
    template <class Tool>
    bool press(Tool& tool, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), b, b, Qt::NoModifier);
        return tool.press(e);
    }
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
    std::vector<DrawElementPtr> list() { return bench.project().draw_elements.vec(); }
    std::size_t history() { return bench.project().undo_stack.size(); }
};

SceneObjectKey draw_key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }

} // namespace

// A press takes the element under it with its partners: both texts of a coordinate-cross
// label (2 m apart at 1:1000, rotations 0 and 90), every part of a dimension. A press on
// a picked group releases all of it; a miss and the other buttons change nothing.
TEST(DeleteElementTool, APressTogglesTheElementWithItsPartners)
{
    Site s;
    const DrawElementPtr free_line = s.line(0, 10);
    const DrawElementPtr north = s.text(0, 60, 0), east = s.text(0, 62, 90);
    const DrawElementPtr lonely = s.text(60, 60, 90); // no partner: 60 m away
    const DrawElementPtr parent = s.add(ek::type_aligned_dimension, DataMap{{ek::dim_id, DataValue("d1")}});
    const DrawElementPtr l1 = s.line(0, 30, "d1"), l2 = s.line(0, 40, "d1");
    DeleteElementTool tool(&s.bench, s.view);
    tool.start();
    EXPECT_EQ(s.view.active, ToolId::delete_draw_element);
    EXPECT_EQ(s.status(), QStringLiteral("Режим удаления элементов: выберите элементы (ЛКМ), ПКМ - меню."));

    struct Step {
        const char* what;
        QPoint at;
        std::vector<DrawElementPtr> picks;
    };
    const Step steps[] = {
        {"the north text takes the east one along", Site::at(0, 60), {north, east}},
        {"its partner releases both", Site::at(0, 62), {}},
        {"the partner first", Site::at(0, 62), {east, north}},
        {"a text without a partner", Site::at(60, 60), {east, north, lonely}},
        {"a dimension line takes its group in list order", Site::at(10, 40), {east, north, lonely, l2, parent, l1}},
        {"a miss", Site::at(10, 85), {east, north, lonely, l2, parent, l1}},
        {"another line of the group releases the whole group", Site::at(10, 30), {east, north, lonely}},
        {"a plain line", Site::at(10, 10), {east, north, lonely, free_line}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_TRUE(s.press(tool, step.at));
        EXPECT_EQ(tool.picks, step.picks);
    }
    EXPECT_EQ(s.status(), QStringLiteral("Выбрано элементов: 4. ЛКМ - выбрать/снять, ПКМ - меню."));
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        EXPECT_FALSE(s.press(tool, Site::at(10, 30), b));
        EXPECT_EQ(tool.picks.size(), 4u);
    }
    EXPECT_EQ(s.history(), 0u);

    // The menu's undo drops the newest pick; the stop clears them all and the status line.
    tool.undo_last_pick();
    EXPECT_EQ(tool.picks, (std::vector<DrawElementPtr>{east, north, lonely}));
    EXPECT_EQ(s.status(), QStringLiteral("Выбрано элементов: 3"));
    tool.stop();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_TRUE(tool.picks.empty());
    EXPECT_EQ(s.status(), QString());
    EXPECT_EQ(s.list().size(), 7u);
}

// The deletion is one command that takes a picked dimension part's whole group and every
// key of the removed elements out of the selection; it ends the mode first. Undo puts each
// element back at its index with its keys, redo takes them again.
TEST(DeleteElementTool, TheDeletionIsOneCommandThatUndoPutsBackInPlace)
{
    Site s;
    const DrawElementPtr a = s.line(0, 10);
    const DrawElementPtr parent = s.add(ek::type_aligned_dimension, DataMap{{ek::dim_id, DataValue("d1")}});
    const DrawElementPtr l1 = s.line(0, 30, "d1"), b = s.line(0, 50), l2 = s.line(0, 40, "d1");
    const std::vector<DrawElementPtr> original = s.list();
    const std::vector<SceneObjectKey> selected{draw_key(b), draw_key(l1), draw_key(a)};
    s.bench.selection = selected;
    DeleteElementTool tool(&s.bench, s.view);
    tool.start();
    s.press(tool, Site::at(10, 30));
    tool.undo_last_pick();
    tool.undo_last_pick(); // only l1 of its group is left picked
    s.press(tool, Site::at(10, 10));
    ASSERT_EQ(tool.picks, (std::vector<DrawElementPtr>{l1, a}));

    tool.delete_picked();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_TRUE(tool.picks.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Удалено элементов: 4"));
    EXPECT_EQ(s.list(), std::vector<DrawElementPtr>{b});
    EXPECT_EQ(s.bench.selection, std::vector<SceneObjectKey>{draw_key(b)});
    ASSERT_EQ(s.history(), 1u);
    EXPECT_EQ(s.bench.project().undo_stack.back()->name(), QStringLiteral("Удалить элементы"));

    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(s.list(), original);
    EXPECT_EQ(s.bench.selection, selected);
    ASSERT_TRUE(s.bench.redo_last());
    EXPECT_EQ(s.list(), std::vector<DrawElementPtr>{b});
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(s.list(), original);

    // Picks that have left the model delete nothing and record nothing.
    tool.start();
    s.press(tool, Site::at(10, 50));
    s.bench.project().draw_elements.assign({a});
    tool.delete_picked();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_EQ(s.list(), std::vector<DrawElementPtr>{a});
    EXPECT_EQ(s.history(), 0u);
    EXPECT_FALSE(s.status().startsWith(QStringLiteral("Удалено"))) << s.status().toStdString();
}

// Editing > Delete: a selection goes at once as one command, without the mode; an empty
// one starts the mode, where each left press deletes what is under it, a miss says so for
// 3 s, and the stop clears the prompt. A selection of nothing that is there is kept.
TEST(DeleteObjectTool, ASelectionGoesAtOnceElseEachPressDeletesWhatIsUnderIt)
{
    Site s;
    const DrawElementPtr a = s.line(0, 10), b = s.line(0, 30), c = s.line(0, 50);
    DeleteObjectTool tool(&s.bench, s.view);

    s.view.sel.selected_scene_object_keys = {scene_key("draw", {qint64(999999)})};
    tool.run();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_EQ(s.status(), QStringLiteral("Удалено объектов: 0"));
    EXPECT_EQ(s.bench.status_messages.back().ms, 3000);
    EXPECT_EQ(s.view.sel.size(), 1u);
    EXPECT_EQ(s.history(), 0u);

    s.view.sel.selected_scene_object_keys = {draw_key(c), draw_key(a), draw_key(c)};
    tool.run();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_EQ(s.list(), std::vector<DrawElementPtr>{b});
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Удалено объектов: 2"));
    EXPECT_EQ(s.bench.last_command_name, QStringLiteral("Удалить"));
    ASSERT_EQ(s.history(), 1u);
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(s.list(), (std::vector<DrawElementPtr>{a, b, c})); // the same objects, in place

    tool.run();
    EXPECT_EQ(s.view.active, ToolId::edit_delete);
    EXPECT_EQ(s.status(), QStringLiteral("Удалить: укажите объект ЛКМ. ПКМ — завершить команду."));
    EXPECT_GE(s.view.selectable_drops, 1);

    EXPECT_TRUE(s.press(tool, Site::at(10, 85)));
    EXPECT_EQ(s.status(), QStringLiteral("Объект не найден. Укажите объект для удаления или ПКМ для выхода."));
    EXPECT_EQ(s.bench.status_messages.back().ms, 3000);
    EXPECT_EQ(s.history(), 0u);

    EXPECT_TRUE(s.press(tool, Site::at(10, 30)));
    EXPECT_EQ(s.list(), (std::vector<DrawElementPtr>{a, c}));
    EXPECT_EQ(s.status(), QStringLiteral("Удалено объектов: 1"));
    EXPECT_EQ(s.view.active, ToolId::edit_delete);
    EXPECT_EQ(s.history(), 1u);
    for (Qt::MouseButton b2 : {Qt::RightButton, Qt::MiddleButton})
        EXPECT_FALSE(s.press(tool, Site::at(10, 10), b2));
    EXPECT_EQ(s.list().size(), 2u);

    tool.stop();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_EQ(s.status(), QString());
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(s.list(), (std::vector<DrawElementPtr>{a, b, c}));
}
