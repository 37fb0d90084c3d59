// The menu bar of a constructed window: menus and items, enable rules, texts in three
// languages, the View switches, the starters' checks and last commands, and the
// feature dispatcher.
#include "app/feature_dispatch.h"
#include "app/main_window.h"
#include "app/menu_texts.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

// Gives the window a scripted dialog service and returns a plain pointer to it, so a test can read
// the recorded calls. Ownership moves to the window, so the pointer is for use only while the
// window is alive.
ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    // Taken before the move below, because s is empty once it has been moved from.
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// Collects the menu titles in bar order; a bar action without a menu is skipped, so it would not
// show up in a comparison.
QStringList titles(const QMenuBar* bar)
{
    QStringList out;
    for (QAction* a : bar->actions())
        if (a->menu())
            out << a->menu()->title();
    return out;
}

// Lists the entries in order with "-" for a separator, so one list comparison checks texts, order
// and grouping. A submenu appears by its title, since that is the text of the action that opens
// it.
QStringList item_texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Fills in only the name and the folder, the two fields these tests need for a project to count as
// open. It does not refresh the menus: a test that reads enabled states calls update_menu_state()
// afterwards. The directory is declared before the window in the tests, so it outlives it.
void open_project(MainWindow& w, const QTemporaryDir& dir)
{
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = dir.path();
}

} // namespace

TEST(MenuBar, StateRightAfterStartUp)
{
    MainWindow w;
    // The language is a plain field; assigning it changes no text until _apply_menu_texts() runs.
    w.language = QStringLiteral("Русский");
    w._apply_menu_texts();
    EXPECT_EQ(w.windowTitle(), "Teskar - Gradivo v.2.02");
    EXPECT_EQ(titles(w.menu_bar), QStringList({"Файл", "Точки", "Поверхность", "CAD-инструменты", "Условные знаки",
                                               "Профиль", "Карта", "Вид", "О программе"}));
    EXPECT_EQ(item_texts(w.file_menu),
              QStringList({"Новый", "Открыть", "Объединить проекты", "Закрыть проект", "-", "Сохранить",
                           "Сохранить как", "Сохранить DXF", "Печать PDF", "-", "Экспорт KML", "-",
                           "Свойства проекта", "Настройки", "-", "Выход"}));
    EXPECT_EQ(item_texts(w.points_menu),
              QStringList({"Загрузить из txt", "Загрузить из dxf", "Загрузить из GeoJSON", "-", "Создать новую точку",
                           "Удалить точку", "Изменить высоту", "Удалить в контуре"}));
    // The sizes here and below count all actions of a menu, so separators, headings and submenu
    // entries are included, not just the commands.
    EXPECT_EQ(w.surface_menu->actions().size(), 14);
    EXPECT_EQ(item_texts(w.cad_tools_menu),
              QStringList({"Точки COGO", "Рисование", "Оформление", "Размеры", "-", "Удалить CAD-элемент", "-",
                           "Редактирование", "Формат"}));
    EXPECT_EQ(w.cogo_points_menu->actions().size(), 8);
    EXPECT_EQ(w.drawing_menu->actions().size(), 9);
    EXPECT_EQ(w.annotation_menu->actions().size(), 6);
    EXPECT_EQ(w.editing_menu->actions().size(), 14);
    EXPECT_EQ(w.format_menu->actions().size(), 4);
    EXPECT_EQ(item_texts(w.map_menu), QStringList({"Увеличить вид", "Уменьшить вид", "Показать в рамке", "Показать всё"}));
    EXPECT_EQ(item_texts(w.view_menu),
              QStringList({"Освежить", "-", "Точки", "Имя точки", "Высотные отметки", "Описание точки",
                           "Структурные линии", "Контуры поверхности", "TIN-поверхность", "Горизонтали",
                           "Условные знаки", "Сетка", "Рисование и Оформление"}));
    EXPECT_EQ(item_texts(w.about_menu), QStringList({"Описание", "Справка"}));
    EXPECT_EQ(w.action_refresh_view->toolTip(), "Перерисовать сцену и сбросить кэши отображения");

    // Project items disabled without a named project; the loads and the rest enabled.
    for (QAction* a : {w.save_action, w.save_as_action, w.save_dxf_action, w.export_kml_action, w.close_action})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // These stay enabled with no project open, even where the command needs one: the starter makes
    // that check itself and warns, as the Starters tests below show for the txt load, the PDF
    // print and point creation.
    for (QAction* a : {w.load_txt_action, w.load_dxf_action, w.load_geojson_action, w.new_action, w.open_action,
                       w.merge_action, w.print_pdf_action, w.properties_action, w.settings_action, w.exit_action,
                       w.create_point_action, w.build_tin_action, w.delete_symbol_action})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // Only the View switches are checkable; heights and descriptions start unchecked.
    int checkable = 0;
    // A std::function rather than auto, because the lambda has to call itself by name to go down
    // into submenus.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->isCheckable())
                ++checkable;
            // The action that opens a submenu is itself counted above if checkable; its items are
            // then walked as well, to any depth.
            if (a->menu())
                walk(a->menu()->actions());
        }
    };
    walk(w.menu_bar->actions());
    // The View menu has 13 entries; without Refresh and the separator 11 remain, the two unchecked
    // and nine checked ones tested below. A checkable action in any other menu would raise the
    // total.
    EXPECT_EQ(checkable, 11);
    EXPECT_FALSE(w.action_point_height->isChecked());
    EXPECT_FALSE(w.action_point_desc->isChecked());
    for (QAction* a : {w.action_points, w.action_point_name, w.action_structure_lines, w.action_surface_contours,
                       w.action_tin_surface, w.action_contours, w.action_symbols, w.action_grid, w.action_draw})
        EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    // The canvas finds the switches by their field names.
    EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("action_grid")), w.action_grid);

    // Ctrl+E is the only shortcut, and it belongs to the window too.
    EXPECT_EQ(w.edit_edge_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    // Being among the window's own actions lets the shortcut work while the Surface menu is
    // closed; the Ctrl+E test at the end relies on it.
    EXPECT_TRUE(w.actions().contains(w.edit_edge_action));
    EXPECT_EQ(w.edit_edge_action->statusTip(), "Изменить диагональ между двумя смежными треугольниками (Ctrl+E)");
    // A heading is an ordinary action in the menu, and disabling it keeps it from being chosen as
    // a command.
    EXPECT_FALSE(w._symbols_heading_point->isEnabled());
    EXPECT_TRUE(w._symbols_heading_area->font().bold());
}

// Goes through two states: points in an unnamed project, then a named project with a folder.
// Points alone are enough for Save As, while Save and Close need the named project.
TEST(MenuBar, EnableRulesFollowProjectAndPoints)
{
    QTemporaryDir dir;
    MainWindow w;
    w.project().points.push_back(make_point("1", 1, 2, 3));
    // The project is edited directly here, so the rules are evaluated by hand after each change
    // and before the states are read.
    w.update_menu_state();
    EXPECT_TRUE(w.save_as_action->isEnabled());
    EXPECT_FALSE(w.save_action->isEnabled());
    EXPECT_FALSE(w.close_action->isEnabled());
    open_project(w, dir);
    w.update_menu_state();
    for (QAction* a : {w.save_action, w.save_as_action, w.save_dxf_action, w.export_kml_action, w.close_action})
        EXPECT_TRUE(a->isEnabled());
}

TEST(MenuBar, TextsFollowTheLanguage)
{
    MainWindow w;
    // One language with a sample of each kind of text: the bar titles, a status tip and the label
    // of a checkable switch. The bytes are UTF-8, hence the fromUtf8 calls in the loop.
    struct Case {
        const char* language;
        QStringList menus;
        const char* surface_tip;
        const char* boundary_switch;
    };
    const Case cases[] = {
        {"English",
         {"File", "Points", "Surface", "CAD Tools", "Symbols", "Profile", "Map", "View", "About"},
         "TIN and contour display settings",
         "Boundary"},
        {"中國人", {"文件", "點", "表面", "CAD 工具", "符號", "縱斷面", "地圖", "視圖", "關於"}, "TIN 和等高線顯示設置", "邊界"},
        {"Русский",
         {"Файл", "Точки", "Поверхность", "CAD-инструменты", "Условные знаки", "Профиль", "Карта", "Вид", "О программе"},
         "Настройки построения TIN и отображения горизонталей",
         "Контуры поверхности"},
    };
    // Set away from its checked default before the loop, so that a language change which rebuilt
    // or reset the switches would be noticed.
    w.action_surface_contours->setChecked(false);
    // The same window goes through all the languages, so each pass also shows that the texts of
    // the previous language were replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        w.language = QString::fromUtf8(c.language);
        w._apply_menu_texts();
        EXPECT_EQ(titles(w.menu_bar), c.menus);
        EXPECT_EQ(w.surface_settings_action->statusTip(), QString::fromUtf8(c.surface_tip));
        EXPECT_EQ(w.action_surface_contours->text(), QString::fromUtf8(c.boundary_switch));
        EXPECT_FALSE(w.action_surface_contours->isChecked());
    }
    // The loop ends in Russian, so this is a real change back to English; any text the switch
    // failed to rewrite would still be Russian.
    w.language = QStringLiteral("English");
    w._apply_menu_texts();
    EXPECT_EQ(item_texts(w.file_menu),
              QStringList({"New", "Open", "Merge Projects", "Close Project", "-", "Save", "Save As", "Save DXF",
                           "Print PDF", "-", "Export KML", "-", "Project properties", "Settings", "-", "Exit"}));
    EXPECT_EQ(w._symbols_heading_linear->text(), "Linear symbols");
    EXPECT_EQ(w.stones_action->text(), "Gravel-pebble and stony scree surfaces");
    EXPECT_EQ(w.delete_symbol_action->toolTip(), "Delete area symbol");
}

// Ties the text table to the window: the field of each row must be a name that menu_object() can
// resolve. A renamed or mistyped field gives null, and the failure prints it. The check runs one
// way only, so a menu object without a row is not noticed here.
TEST(MenuBar, EveryTableRowNamesAnExistingMenuObject)
{
    MainWindow w;
    for (const MenuText& row : menu_text_table())
        EXPECT_NE(w.menu_object(QString::fromUtf8(row.field)), nullptr) << row.field;
}

// Covers both ways the View menu comes back after a switch: by the event loop after a click, and
// directly from the closing of the menu while the flag is still up.
TEST(ViewMenu, SwitchReopensTheMenuAndRefreshes)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(w.action_grid->isChecked());
    w.action_grid->trigger();
    EXPECT_FALSE(w.action_grid->isChecked());
    // The re-open is scheduled for the next turn of the event loop.
    EXPECT_FALSE(w._reopen_view_menu_flag);
    // Still closed at this point, because nothing has run the event loop since the trigger;
    // processEvents() on the next line delivers the re-open.
    EXPECT_FALSE(w.view_menu->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(w.view_menu->isVisible());
    const QRect entry = w.menu_bar->actionGeometry(w.view_menu->menuAction());
    // Below its entry (the screen edge may push it to the left).
    const QPoint anchor = w.menu_bar->mapToGlobal(entry.bottomLeft());
    // The height must match exactly, while the horizontal position may only be equal or further
    // left, which allows for the shift at the screen edge.
    EXPECT_EQ(w.view_menu->pos().y(), anchor.y());
    EXPECT_LE(w.view_menu->pos().x(), anchor.x());
    w.view_menu->hide();

    // Closing the menu while a re-open is pending opens it again at once.
    w.action_points->setChecked(false);
    // setChecked() emits toggled but not triggered, and the flag is left standing, whereas after
    // trigger() above it was already down. The switch was checked before, so the call is a real
    // change; setting the same state again would emit nothing.
    EXPECT_TRUE(w._reopen_view_menu_flag);
    w.view_menu->popup(QPoint(0, 0));
    // Hiding uses up the flag and shows the menu again within this call: the checks below pass
    // with no processEvents() in between.
    w.view_menu->hide();
    EXPECT_FALSE(w._reopen_view_menu_flag);
    EXPECT_TRUE(w.view_menu->isVisible());
    // The flag is down now, so this time no re-open is pending.
    w.view_menu->hide();
}

// ---- Starters ----------------------------------------------------------------------------

TEST(Starters, WithoutProjectEveryStarterWarnsAndRecordsNothing)
{
    MainWindow w;
    auto* s = script(w);
    // A known entry is planted first, so a starter that recorded itself before its project check
    // would be seen to overwrite "prev". With an empty name at the start, a starter that cleared
    // the entry would go unnoticed.
    w.set_last_command(QStringLiteral("prev"), std::function<void()>([] {}));
    // Member function pointers, so one loop can run all the starters on the same window. A new
    // starter that needs an open project belongs in this list.
    const std::pair<const char*, void (MainWindow::*)()> starters[] = {
        {"create point", &MainWindow::menu_points_create_new},
        {"delete point", &MainWindow::menu_points_delete},
        {"edit height", &MainWindow::menu_points_edit_height},
        {"delete in contour", &MainWindow::menu_points_delete_in_contour},
        {"line", &MainWindow::menu_cad_drawing_line},
        {"text", &MainWindow::menu_cad_drawing_text},
        {"coord cross", &MainWindow::menu_cad_annotation_coord_cross},
        {"stationing", &MainWindow::menu_cad_annotation_stationing},
        {"floor height", &MainWindow::menu_cad_annotation_floor_height},
        {"delete element", &MainWindow::menu_cad_delete_draw_element},
        {"txt", &MainWindow::load_points_from_txt},
        {"dxf", &MainWindow::menu_points_load_dxf},
        {"geojson", &MainWindow::menu_points_load_geojson},
        {"cogo polar", &MainWindow::menu_cad_cogo_polar},
        {"edit select", &MainWindow::menu_cad_edit_select},
        {"edit delete", &MainWindow::menu_cad_edit_delete},
        {"cliff", &MainWindow::menu_symbols_cliff},
        {"save dxf", &MainWindow::menu_file_save_dxf},
        {"print pdf", &MainWindow::menu_file_print_pdf},
        {"profile", &MainWindow::menu_profile_select_line_in_model},
        {"edit edge", &MainWindow::on_edit_edge_action_triggered},
    };
    for (const auto& [name, starter] : starters) {
        SCOPED_TRACE(name);
        // Cleared for each starter, so the size check below means exactly one dialog from this
        // starter and not a running total.
        s->calls.clear();
        (w.*starter)();
        ASSERT_EQ(s->calls.size(), 1u);
        EXPECT_EQ(s->calls[0].kind, "warning");
        // The language is not set in this test, so the Russian text also shows what a new window
        // starts with.
        EXPECT_EQ(s->calls[0].title, "Проект не открыт");
        EXPECT_EQ(s->calls[0].text, "Сначала нужно создать новый проект или открыть существующий.\n\n"
                                    "Используйте команды:\n• Файл → Новый\n• Файл → Открыть");
        EXPECT_TRUE(s->calls[0].has_parent);
        EXPECT_EQ(w.last_command_name, "prev");
    }
    // _apply_menu_texts() is not called here: the warning follows the language field at the moment
    // the starter runs, not the texts last put on the menus.
    w.language = QStringLiteral("English");
    s->calls.clear();
    w.menu_cad_drawing_line();
    ASSERT_EQ(s->calls.size(), 1u);
    EXPECT_EQ(s->calls[0].title, "Project not open");
    EXPECT_TRUE(s->calls[0].text.startsWith("You need to create a new project or open an existing one first."));
}

TEST(Starters, PreconditionsTable)
{
    QTemporaryDir dir;
    // A row says what the project holds when the starter runs and what must come of it: either a
    // warning and no last command, or no warning and the command name.
    struct Case {
        const char* name;
        void (MainWindow::*starter)();
        bool points, elements, grid;
        const char* warning_title; // empty: no warning, the command is registered
        const char* warning_text;
        const char* last_command;
    };
    // The rows also fix which check matters and in what order. Stationing with neither lines nor
    // points gives only the warning about lines, so that check comes before the one for points.
    // Coordinate crosses are refused with points and elements but no grid, and accepted with a
    // grid alone.
    const Case cases[] = {
        {"line without points", &MainWindow::menu_cad_drawing_line, false, false, false, "Нет точек",
         "Сначала загрузите точки.", ""},
        {"line", &MainWindow::menu_cad_drawing_line, true, false, false, "", "", "Отрезок"},
        {"floor height needs nothing", &MainWindow::menu_cad_annotation_floor_height, false, false, false, "", "",
         "Отметка высоты пола 1 этажа"},
        {"coord cross without grid", &MainWindow::menu_cad_annotation_coord_cross, true, true, false, "Нет сетки",
         "Сначала создайте сетку.", ""},
        {"coord cross", &MainWindow::menu_cad_annotation_coord_cross, false, false, true, "", "", "Координаты крестов"},
        {"stationing with neither", &MainWindow::menu_cad_annotation_stationing, false, false, false,
         "Пикетаж по линии", "Нет линий для создания пикетажа. Сначала создайте линию или полилинию.", ""},
        {"stationing without points", &MainWindow::menu_cad_annotation_stationing, false, true, false,
         "Пикетаж по линии", "Нет точек для выбора начальной точки пикетажа.", ""},
        {"stationing", &MainWindow::menu_cad_annotation_stationing, true, true, false, "", "", "Пикетаж по линии"},
        {"delete element without elements", &MainWindow::menu_cad_delete_draw_element, true, false, false,
         "Нет элементов", "Нет элементов для удаления.", ""},
        {"delete element", &MainWindow::menu_cad_delete_draw_element, false, true, false, "", "", "Удалить CAD-элемент"},
        {"create point", &MainWindow::menu_points_create_new, false, false, false, "", "", "Создать новую точку"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so the project is empty and no last command is left over from
        // the row before.
        MainWindow w;
        auto* s = script(w);
        open_project(w, dir);
        if (c.points)
            w.project().points.push_back(make_point("1", 1, 2, 3));
        if (c.elements)
            w.project().draw_elements.push_back(std::make_shared<DrawElement>());
        // One default node is enough for the grid to count as present; its values play no part in
        // the check.
        if (c.grid)
            w.project().grid_nodes = std::vector<GridNode>(1);
        (w.*c.starter)();
        // Tests the first character: for "" it is the terminating zero, so the row takes the
        // branch that expects a registered command.
        if (*c.warning_title) {
            ASSERT_EQ(s->count("warning"), 1);
            EXPECT_EQ(s->last("warning")->title, QString::fromUtf8(c.warning_title));
            EXPECT_EQ(s->last("warning")->text, QString::fromUtf8(c.warning_text));
            EXPECT_TRUE(w.last_command_name.isEmpty());
            // The function must be empty too, not just the name, so that a refused command leaves
            // nothing to repeat.
            EXPECT_FALSE(w.last_command_function);
        } else {
            EXPECT_EQ(s->count("warning"), 0);
            EXPECT_EQ(w.last_command_name, QString::fromUtf8(c.last_command));
            EXPECT_TRUE(w.last_command_supports_redo);
        }
    }
}

// Checks that the name is recorded in the current language and that a repeat goes through the
// starter's checks again. The project is open for the first three commands and its folder is
// cleared before the repeat, so the same command that was accepted is now refused.
TEST(Starters, LastCommandNamesAndRepeat)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_project(w, dir);
    w.language = QStringLiteral("English");
    w.menu_surface_delete_contour();
    EXPECT_EQ(w.last_command_name, "Delete boundary");
    w.menu_points_delete_in_contour();
    w.menu_points_edit_height();
    w.drawing_widget->_deactivate_all_modes();
    // Repeat runs the whole starter again, checks included.
    w.project().project_folder.clear();
    w.invoke_repeat_last_command();
    // The calls are not cleared in this test, so a count of one also proves that the three
    // starters above raised no warning.
    ASSERT_EQ(s->count("warning"), 1);
    EXPECT_EQ(s->last("warning")->title, "Project not open");
}

// Despite the test's name, the commands run here are all present: each one shows its own prompt,
// tool or warning. An open project lets them get past the first check, so what is seen comes from
// the command itself.
TEST(Starters, FeaturesNotBuiltSayNotAvailable)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_project(w, dir);
    // Every Editing command is built: Copy on an empty plan says there is nothing to copy.
    w.menu_cad_edit_copy();
    ASSERT_EQ(s->calls.size(), 1u);
    EXPECT_EQ(s->calls[0].kind, "warning");
    EXPECT_EQ(s->calls[0].title, "Нет объектов");
    EXPECT_EQ(s->calls[0].text, "Нет графических объектов для копирования.");
    s->calls.clear();
    w.language = QStringLiteral("English");
    // Export KML is built: it asks for the file, and a cancelled prompt ends it quietly.
    w.menu_file_export_kml();
    // One recorded save prompt and no further demands on the file: the script has been given no
    // answer, which stands for the user cancelling.
    EXPECT_EQ(s->count("save"), 1);
    s->calls.clear();
    // Talus is built: its entry starts the capture with its prompt.
    w.menu_symbols_talus();
    EXPECT_TRUE(w.drawing_widget->tools().is(ToolId::talus_contour));
    EXPECT_TRUE(w.statusBar->currentMessage().startsWith("Build talus boundary: LMB to pick points"));
    w.menu_symbols_landslide();
    // Started while the talus capture is still active, so this also shows that a new capture takes
    // the place of the running one.
    EXPECT_TRUE(w.drawing_widget->tools().is(ToolId::landslide_contour));
    w.statusBar->clearMessage();
    w.menu_map_zoom_window();
    EXPECT_TRUE(w.drawing_widget->zoom_window.zoom_window_mode);
    // Covers everything since the last clear: talus, landslide and the zoom window all start
    // without opening a dialog.
    EXPECT_EQ(s->calls.size(), 0u);
}

// The counterpart of the "prev" check above: on a window where no command has run, a refused
// starter leaves the name empty.
TEST(Starters, EditEdgeWithoutProjectStopsAtTheCheck)
{
    MainWindow w;
    auto* s = script(w);
    w.on_edit_edge_action_triggered();
    EXPECT_EQ(s->count("warning"), 1);
    EXPECT_TRUE(w.last_command_name.isEmpty());
}

// ---- Feature dispatch -----------------------------------------------------------------------

TEST(FeatureDispatch, ErrorsLoadingAndReuse)
{
    features::ensure_catalog_loaded();
    EXPECT_EQ(features::module_path("project"), "commands/menu_project/handlers");
    EXPECT_EQ(features::module_path("surface"), "commands/menu_cad/surface_handlers");
    try {
        // A null window is enough, since the lookup fails before any handler could receive it.
        features::dispatch(QStringLiteral("nope"), QStringLiteral("run_x"), nullptr);
        // Reached only if dispatch() returns normally; without it, a missing exception would pass
        // unnoticed. The other try blocks below use it in the same way.
        FAIL();
    } catch (const features::FeatureError& e) {
        EXPECT_EQ(e.message(), "Unknown feature: 'nope'");
    }
    EXPECT_FALSE(features::is_loaded("nope"));

    int loads = 0;
    int runs = 0;
    bool fail_next = true;
    features::register_feature(QStringLiteral("test_feature"), QStringLiteral("tests/unit"));
    // The loader and the handler it returns hold this test's locals by reference, so neither may
    // be called after the test has returned.
    features::set_unit_loader(QStringLiteral("tests/unit"), [&] {
        ++loads;
        // Only the first load throws; the flag is lowered before the throw, so the next attempt
        // gets through.
        if (fail_next) {
            fail_next = false;
            throw std::runtime_error("unit failed to load");
        }
        features::FeatureUnit unit;
        unit[QStringLiteral("run_a")] = [&](MainWindow*) { ++runs; };
        return unit;
    });
    // A failed load is not kept: the next dispatch tries again.
    EXPECT_THROW(features::dispatch(QStringLiteral("test_feature"), QStringLiteral("run_a"), nullptr),
                 std::runtime_error);
    EXPECT_FALSE(features::is_loaded("test_feature"));
    features::dispatch(QStringLiteral("test_feature"), QStringLiteral("run_a"), nullptr);
    features::dispatch(QStringLiteral("test_feature"), QStringLiteral("run_a"), nullptr);
    // Three dispatches make two loads: the first load throws, the second succeeds and runs the
    // handler, and the third reuses the loaded unit. Hence loads is 2 and runs is 2.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(runs, 2);
    try {
        // The feature is known and loaded but lacks this action, which gives a different message
        // from an unknown feature. The unit stays loaded after the error, as checked below.
        features::dispatch(QStringLiteral("test_feature"), QStringLiteral("run_missing"), nullptr);
        FAIL();
    } catch (const features::FeatureError& e) {
        EXPECT_EQ(e.message(), "test_feature.run_missing is not callable");
    }
    EXPECT_TRUE(features::is_loaded("test_feature"));
    // A second registration replaces the path.
    features::register_feature(QStringLiteral("test_feature"), QStringLiteral("commands/menu_cad/surface_handlers"));
    EXPECT_EQ(features::module_path("test_feature"), "commands/menu_cad/surface_handlers");
}

TEST(FeatureDispatch, ProjectActionsAreThereByName)
{
    QTemporaryDir dir;
    MainWindow w;
    // Only the side effect is wanted: the actions below may ask questions, and the script takes
    // them in place of real dialogs that would wait for a user.
    script(w);
    // No project is open, so this shows that each name resolves and that its handler ends without
    // an exception, not that the command does its work.
    for (const char* action : {"run_new_project", "run_open_project", "run_merge_projects", "run_close_project",
                               "run_save_project", "run_save_project_as", "run_project_properties"})
        EXPECT_NO_THROW(features::dispatch(QStringLiteral("project"), QString::fromUtf8(action), &w)) << action;
    EXPECT_NO_THROW(features::dispatch(QStringLiteral("surface"), QStringLiteral("run_surface_build_tin"), &w));
    try {
        // A command class name is not an action of the unit, and it is reported just like a
        // missing one.
        features::dispatch(QStringLiteral("project"), QStringLiteral("MergeProjectsCommand"), &w);
        FAIL();
    } catch (const features::FeatureError& e) {
        EXPECT_EQ(e.message(), "project.MergeProjectsCommand is not callable");
    }
    EXPECT_TRUE(features::is_loaded("project"));
}

// The command names have a table of their own, apart from the features: each exported name leads
// to the unit that holds it. The fixed size makes an added or dropped export show up here, even if
// its name is not among the samples.
TEST(FeatureDispatch, CommandsPackageNames)
{
    EXPECT_EQ(features::command_exports().size(), 29u);
    EXPECT_EQ(features::command_unit("Command"), "commands/base");
    EXPECT_EQ(features::command_unit("LoadPointsCommand"), "commands/points");
    EXPECT_EQ(features::command_unit("BuildTINCommand"), "commands/cad_tin");
    EXPECT_EQ(features::command_unit("ZoomCommand"), "commands/view");
    EXPECT_EQ(features::command_unit("SlopeFortifiedDeleteCommand"), "commands/symbols");
    try {
        features::command_unit("MergeProjectsCommand");
        FAIL();
    } catch (const features::FeatureError& e) {
        EXPECT_EQ(e.message(), "module 'commands' has no attribute 'MergeProjectsCommand'");
    }
}

TEST(Starters, CtrlEStartsEditEdgeWithoutTheSurfaceMenu)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_project(w, dir);
    w.show();
    // Qt matches a window's shortcuts only while that window is active, so it is shown and
    // activated, and the pending events are processed before the key is sent.
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    int triggered = 0;
    QObject::connect(w.edit_edge_action, &QAction::triggered, [&] { ++triggered; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QStringLiteral("e"));
    // The key goes to the canvas, not to a menu, as when the user is working in the drawing.
    QApplication::sendEvent(w.drawing_widget, &press);
    // Exactly one: the key must not fire the action twice, although the action belongs both to the
    // menu and to the window.
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(w.surface_menu->isVisible());
    // With a project open the starter passes its check without a warning, and its prompt appears
    // in the status bar instead.
    EXPECT_EQ(s->calls.size(), 0u);
    EXPECT_FALSE(w.statusBar->currentMessage().isEmpty());
}
