// Placing point signs through the real window: the Symbols menu item, the prompt, the
// 15 px snap to a survey point, one undoable command per click, the saved record as
// Python's json module reads it, double and right clicks.
#include "common/project_window.h"
#include "canvas/mode_canvas.h"
#include "transform/transform_tools.h"
#include "common/test_support.h"
#include "project/project_operations.h"
#include "app/editing_registry_gui.h"
#include "app/runtime_bootstrap.h"
#include "signs/point_place.h"
#include "signs/point_place_modes_gui.h"
#include "signs/point_sign_scene.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The program folder holds the sign library before any test body runs, and the project has two
// survey points. make_point takes north before east: point 1 lies at east 100, north 200, height
// 5, and point 2 at east 160, north 260, height 7.
struct SignSite : ProjectWindow {
    SignSite()
    {
        test_support::ship_sign_library();
        mw.project().points.assign({make_point(u("1"), 200, 100, 5.0), make_point(u("2"), 260, 160, 7.0)});
        // The points are written straight into the project, past any command, so the layer caches
        // and the snap index are dropped by hand; a stale index could leave clicks with no point
        // to snap to.
        w->_invalidate_layer_caches(true);
        w->invalidate_snap_index();
    }
    // Takes east first, the reverse of make_point. The scene state is built anew on each call, so
    // the result follows the view as it is at that moment.
    QPointF screen(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n); }
    void start(const char* id) { mw._geodetic_menu_actions.at(u(id))->trigger(); }
    // Sends the order Qt uses for a real double click: press, release, double-click, release. The
    // tool thus sees a complete single click before the double-click event, and a handler that
    // treated both as clicks would place two signs.
    void double_click(const QPoint& pos)
    {
        QMouseEvent press(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent rel(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &rel);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
        QApplication::sendEvent(w, &rel);
    }
};

} // namespace

TEST(PointPlace, ClickNearASurveyPointPlacesTheBenchMark)
{
    SignSite s;
    s.start("11_bench_mark");
    EXPECT_TRUE(s.w->tools().is(ToolId::geodetic_place));
    EXPECT_EQ(s.status(), u("Укажите точку съёмки для установки знака «Репер». ЛКМ — вставить, ПКМ — выйти."));
    const QPointF p1 = s.screen(100, 200);
    // 10 px to the right is within the snap distance, so the record must carry the survey point's
    // own coordinates, not those under the cursor. The saved east of exactly 100.0 below proves
    // it.
    canvas_press_release(s.w, Qt::LeftButton, (p1 + QPointF(10, 0)).toPoint());
    ASSERT_EQ(s.mw.project().geodetic_symbols.size(), 1u);
    EXPECT_EQ(s.status(), u("Выполнено: Установить Репер"));
    EXPECT_EQ(s.mw.project().undo_stack.size(), 1u);
    EXPECT_TRUE(s.w->tools().is(ToolId::geodetic_place)); // the mode stays on

    ASSERT_TRUE(project::save_project(s.mw).written);
    QString out;
    // ensure_ascii and sort_keys make the output independent of the console encoding and of the
    // order in which the keys were written, so the whole record can be compared as one string.
    ASSERT_EQ(test_support::run_python(
                  {"-c",
                   "import json, sys\n"
                   "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                   "print(json.dumps(d['graphics']['geodetic_symbols'], ensure_ascii=True, sort_keys=True))\n",
                   project::project_file_path(s.mw.project())},
                  &out),
              0);
    // The height and the name come from the survey point. An unset rotation has no key at all in
    // the file, so a null written for it would also fail here.
    EXPECT_EQ(out.trimmed(), u("[{\"block_name\": \"11_\\u0420\\u0435\\u043f\\u0435\\u0440\\u044b\", \"east\": 100.0, "
                               "\"height\": 5.0, \"north\": 200.0, \"point_name\": \"1\", \"symbol_id\": "
                               "\"11_bench_mark\"}]"));

    // Undo and redo give the same record at the same place.
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().geodetic_symbols.size(), 0u);
    s.mw.redo_last_action();
    ASSERT_EQ(s.mw.project().geodetic_symbols.size(), 1u);
    EXPECT_EQ(s.mw.project().geodetic_symbols[0].point_name, u("1"));
}

TEST(PointPlace, SnapDistanceDoubleClickAndRightClick)
{
    SignSite s;
    s.start("11_bench_mark");
    // A separate tool on the same view, so that placement_at can be asked directly without a click
    // changing the project. The window's own mode, started above, handles the clicks further down.
    PointPlaceTool tool(&surface_host(s.mw), s.w->tools().view());
    tool.begin(PointFamily::geodetic, u("11_bench_mark"));
    const QPointF p1 = s.screen(100, 200);
    // The limit is inclusive: an offset of 15 px still snaps and 15.5 px does not. The next checks
    // repeat the miss on the vertical axis.
    ASSERT_TRUE(tool.placement_at(p1 + QPointF(15, 0)));
    EXPECT_EQ(tool.placement_at(p1 + QPointF(15, 0))->point_name, u("1"));
    EXPECT_FALSE(tool.placement_at(p1 + QPointF(15.5, 0)));
    EXPECT_FALSE(tool.placement_at(p1 + QPointF(0, -15.5)));
    // An offset of (-3, 4) is 5 px from the point. The record's east is still exactly 100.0,
    // because the point's coordinates replace the clicked ones.
    const auto rec = tool.placement_at(p1 + QPointF(-3, 4));
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->rotation_deg);
    EXPECT_EQ(rec->east, 100.0);

    // A click far from every point places nothing; a double click places one sign.
    canvas_press_release(s.w, Qt::LeftButton, (p1 + QPointF(40, 40)).toPoint());
    EXPECT_EQ(s.mw.project().geodetic_symbols.size(), 0u);
    s.double_click(p1.toPoint());
    EXPECT_EQ(s.mw.project().geodetic_symbols.size(), 1u);
    // One undo entry as well as one sign: the second half of the double click must not leave an
    // empty command in the history.
    EXPECT_EQ(s.mw.project().undo_stack.size(), 1u);
    // Right click leaves and empties the status bar.
    canvas_press_release(s.w, Qt::RightButton, p1.toPoint());
    EXPECT_FALSE(s.w->tools().is(ToolId::geodetic_place));
    EXPECT_TRUE(s.status().isEmpty());
    EXPECT_EQ(s.mw.project().geodetic_symbols.size(), 1u);
}

TEST(PointPlace, StartingAnotherRowLeavesOnePlaceModeOn)
{
    SignSite s;
    s.start("11_bench_mark");
    s.mw._geological_menu_actions.at(u("89_borehole_production"))->trigger();
    EXPECT_FALSE(s.w->tools().is(ToolId::geodetic_place));
    EXPECT_TRUE(s.w->tools().is(ToolId::geological_place));
    // value_or turns a mode without an id into an empty string, so a failure shows up as a plain
    // mismatch instead of reading an empty optional.
    EXPECT_EQ(s.w->tools().get<PointPlaceTool>().mode_symbol_id(PointFamily::geological).value_or(QString()), u("89_borehole_production"));
    canvas_press_release(s.w, Qt::LeftButton, s.screen(160, 260).toPoint());
    ASSERT_EQ(s.mw.project().geological_symbols.size(), 1u);
    // Height 7 belongs to point 2, which shows that the click snapped there and that the record
    // went to the geological list.
    EXPECT_EQ(s.mw.project().geological_symbols[0].height, 7.0);
    EXPECT_EQ(s.status(), u("Выполнено: Установить Скважина буровая эксплуатационная"));
}

TEST(PointPlaceCommand, UndoRemovesOnlyItsOwnRecord)
{
    SignSite s;
    Workbench& wb = surface_host(s.mw);
    PointSignPlacement r;
    r.symbol_id = u("no_such_row");
    r.block_name = u("11_Реперы");
    r.east = 1;
    auto cmd = std::make_unique<PointPlaceCommand>(wb, PointFamily::roads, r);
    // No catalog row has this id, so the command name falls back to the general title of the roads
    // family.
    EXPECT_EQ(cmd->name(), u("Установить Дорожный знак"));
    EXPECT_EQ(cmd->className(), u("RoadsPlaceCommand"));
    // The command runs outside the window's history, so undo is called on it directly below.
    cmd->execute();
    ASSERT_EQ(s.mw.project().roads_symbols.size(), 1u);
    // The list was replaced under the history: another record now stands at the index.
    PointSignPlacement other = r;
    // The two records differ only in east. Undo therefore has to compare the record itself; a
    // check of the index alone would delete a sign this command did not place.
    other.east = 2;
    s.mw.project().roads_symbols.assign({other});
    try {
        cmd->undo();
        ADD_FAILURE() << "undo succeeded";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u("Ошибка отмены: Установить Дорожный знак"));
    }
    // The failed undo must leave the list as it was, with the other record still in it.
    ASSERT_EQ(s.mw.project().roads_symbols.size(), 1u);
    EXPECT_EQ(s.mw.project().roads_symbols[0].east, 2.0);
    s.mw.project().roads_symbols.assign({});
    // With an empty list the remembered index lies past the end; this too must end in an
    // exception, not in a read out of range.
    EXPECT_THROW(cmd->undo(), std::runtime_error);
}

TEST(PointPlace, MoveHidesTheSelectedSignAtItsTargetStage)
{
    SignSite s;
    s.start("11_bench_mark");
    canvas_press_release(s.w, Qt::LeftButton, s.screen(100, 200).toPoint());
    canvas_press_release(s.w, Qt::LeftButton, s.screen(160, 260).toPoint());
    ASSERT_EQ(s.mw.project().geodetic_symbols.size(), 2u);
    canvas_press_release(s.w, Qt::RightButton, s.screen(100, 200).toPoint());
    // The signs were added after the scene may have cached its selectable objects, and the lookup
    // by key below has to see them.
    s.w->scene()._invalidate_selectable_scene_cache();
    // The placed sign is a selectable object under its key.
    const SceneObjectKey key = point_sign_block_key(u("geodetic"), 1);
    ASSERT_TRUE(s.w->scene()._get_scene_object_by_key(key, std::nullopt));
    s.w->selection().selected_scene_object_keys = {key};
    run_cad_edit_move(s.mw);
    // With a selection already made, the move goes straight to asking for the base point, and one
    // click brings it to the target stage.
    canvas_press_release(s.w, Qt::LeftButton, s.screen(160, 260).toPoint()); // base point
    ASSERT_EQ(s.w->tools().get<TransformTool>().edit_move_stage.value_or(QString()), u("target_point"));
    EXPECT_TRUE(point_sign_preview_hides_selection(mode_canvas(*s.w)));
    // Only the sign on point 1 stays drawn in place; the selected one on point 2 is left out while
    // the move is under way.
    const auto shown = point_signs_shown_in_place(mode_canvas(*s.w), PointFamily::geodetic);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].point_name, u("1"));
    // Mirror never hides them.
    s.w->tools().start(ToolId::edit_mirror);
    EXPECT_FALSE(point_sign_preview_hides_selection(mode_canvas(*s.w)));
}

// A sign whose drawing the library lacks is not placed, neither from the menu nor by a
// click of a place mode started otherwise: the user is told which sign and block.
TEST(PointPlace, ASignWithoutItsDrawingIsRefusedWithAMessage)
{
    SignSite s;
    const QString library = QDir(program_folder()).filePath(u("условные_знаки/Vallorin_lib.dxf"));
    // Edits the copy in the program folder, after the fixture has put it there. safe=False makes
    // ezdxf delete the block without first checking whether it is still referenced.
    ASSERT_EQ(test_support::run_python({"-c",
                                        "import sys, ezdxf\n"
                                        "d = ezdxf.readfile(sys.argv[1])\n"
                                        "d.blocks.delete_block(sys.argv[2], safe=False)\n"
                                        "d.saveas(sys.argv[1])\n",
                                        library, u("11_Реперы")}),
              0);
    s.start("11_bench_mark");
    EXPECT_FALSE(s.w->tools().is(ToolId::geodetic_place));
    ASSERT_EQ(s.dialogs->count(u("warning")), 1);
    const QString told = s.dialogs->last(u("warning"))->text;
    EXPECT_EQ(told, u("Знак «Репер» не установлен: в библиотеке условных знаков нет его рисунка (11_Реперы)."));
    EXPECT_EQ(s.status(), told);

    // Starts the mode without the menu action and its check, so the refusal now has to come from
    // the click itself. The second warning counted below is that refusal.
    start_point_place_mode(mode_canvas(*s.w), PointFamily::geodetic, u("11_bench_mark"));
    canvas_press_release(s.w, Qt::LeftButton, s.screen(100, 200).toPoint());
    EXPECT_TRUE(s.mw.project().geodetic_symbols.empty());
    EXPECT_TRUE(s.mw.project().undo_stack.empty());
    EXPECT_EQ(s.dialogs->count(u("warning")), 2);

    // A sign the library draws is placed as before.
    s.start("1_state_geodetic_network");
    EXPECT_TRUE(s.w->tools().is(ToolId::geodetic_place));
    canvas_press_release(s.w, Qt::LeftButton, s.screen(100, 200).toPoint());
    EXPECT_EQ(s.mw.project().geodetic_symbols.size(), 1u);
    // The count stays at 2: the damaged library stops only the sign whose block is gone.
    EXPECT_EQ(s.dialogs->count(u("warning")), 2);
}
