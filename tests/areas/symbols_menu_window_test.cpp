// The Symbols menu's area entries in the real window: prompts, Repeat, the one delete
// entry, and the Vegetation menu read from the list file of the program folder.
#include "app/main_window.h"
#include "areas/area_tool_states.h"
#include "app/runtime_bootstrap.h"
#include "areas/area_menus.h"
#include "areas/vegetation_area_catalog.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/isolated_settings.h"
#include "common/project_window.h"
#include "input/canvas_input_state.h"
#include "input/context_menu_labels.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// Local origin of the test scene. Window::at and Window::square take metre offsets from it, so
// at(5, 5) means east 412005, north 6172005.
constexpr double E0 = 412000.0, N0 = 6172000.0;

// A list file with the vegetation section: escaped underscores, a note, the planted
// forest, a "Пашни" block, a block of no table, and a line before any subgroup.
const char* const LIST_FILE = R"(## Тип 2 - Площадные знаки

**Б.3.1 - Растительность**

393_Заросли_мангровые

### Подгруппа "Леса"

368_Леса_естественные_высокоствольные
370\_Криволесье (кривые стволы)
372_Леса_саженые_высокоствольные

подгруппа "Кусты/заросли"

391_Стланик
395_2_Кустарники_заросли

ПОДГРУППА "Трава"

401_Растительность_травяная_луговая_разнотравье
405_Растительность_травяная_выдуманная

подгруппа "Пашни"

420_Пашни

подгруппа "Сады/Поля/Плантации"

409_Сады_фруктовые

подгруппа "Водная растительность"

229_Водоросли

### Б.3.2 - Поверхности

462_а_Поверхности_полигональные
)";

// A temporary program folder with the given vegetation list. It has to outlive the window that
// reads from it, which is why Window declares it ahead of pw.
struct Library {
    QTemporaryDir dir;
    explicit Library(const QByteArray& list)
    {
        QDir(dir.path()).mkpath(QStringLiteral("условные_знаки"));
        // A null array means no list file, while an empty but non-null one would still create an
        // empty file. The unreadable-list test uses the null case.
        if (!list.isNull()) {
            // The QFile lives in this inner block, so its destructor flushes and closes it before
            // the folder is handed to the program below.
            QFile f(dir.filePath(QStringLiteral("условные_знаки/toposign_lib_block_names.md")));
            f.open(QIODevice::WriteOnly);
            f.write(list);
        }
        keep_program_folder_in(dir.path());
    }
    // The destructor body runs before the members are destroyed, so the program folder setting is
    // reset while the temporary directory still exists.
    ~Library() { keep_program_folder_in(QString()); }
};

// The library folder is in place before the window builds its menus.
struct Window {
    // Members are built in this order and destroyed in reverse: settings and library exist before
    // the window reads them, and the window is gone before the library resets the folder.
    IsolatedSettings settings;
    Library library;
    std::unique_ptr<ProjectWindow> pw;
    // A reference into *pw, as w below is a pointer taken from it. Both must stay declared after
    // pw, because the initialiser list dereferences it.
    MainWindow& mw;
    DrawingWidget* w;
    explicit Window(const QByteArray& list = QByteArray(LIST_FILE))
        : library(list), pw(std::make_unique<ProjectWindow>()), mw(pw->mw), w(pw->w)
    {
        // Three corners of a right triangle at offsets (0, 0), (10, 0) and (10, 10). The contour
        // tests click through them in this order, so changing them moves those clicks as well.
        mw.project().points.assign(std::vector<PointPtr>{make_point("1", N0, E0, 100.0), make_point("2", N0, E0 + 10, 100.0),
                                               make_point("3", N0 + 10, E0 + 10, 100.0)});
        w->update();
    }
    QString status() const { return mw.statusBar->currentMessage(); }
    // Takes offsets, not full coordinates: callers holding a project point subtract E0 and N0
    // first, otherwise the origin would be added twice.
    QPoint at(double e, double n) const { return canvas_pos_of(w, E0 + e, N0 + n); }
    void press(const QPoint& pos, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, pos); }
    // Builds a rectangular record from two opposite corners given as east, north offsets. The
    // contour has four points and does not repeat the first. Tests push it straight into the
    // project, so no capture tool has to run.
    AreaSymbolRecord square(double e0, double n0, double e1, double n1)
    {
        AreaSymbolRecord r;
        // The first pair spells out its type because the loop deduces the element type from it;
        // with bare braces throughout this would not compile. make_point takes north before east,
        // hence the swapped order below.
        for (const auto& [e, n] : {std::pair{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}})
            r.contour.push_back(make_point("", N0 + n, E0 + e, 100.0));
        return r;
    }
    // Builds the Repeat label from the window's stored command name and from whether a function is
    // stored with it. The label language is fixed to Russian, so switching the window's language
    // does not affect these comparisons.
    QString repeat_text() const
    {
        return canvas_menu::repeat_entry(mw.last_command_name, static_cast<bool>(mw.last_command_function),
                                         canvas_menu::Lang::ru)
            .text;
    }
    QMenu* vegetation_menu() const { return mw.vegetation_menu; }
};

QStringList titles_of(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Compared as a whole string, so adding or renaming a symbol in the delete mode's prompt needs the
// same edit here.
const QString DELETE_PROMPT = QString::fromUtf8(
    "Щёлкните по границе или элементу знака (Лес/Редколесье/Поросль леса/Бурелом/Вырубка/Трава/Сад/Земли "
    "заболоченные/Высокотравье/Заросли камыша, тростника/Кусты/Газон/Камни/Щебень/Валуны/Осыпь/Обрыв/Скала/Откос/"
    "Оползень) для удаления. ПКМ — выход.");

} // namespace

// The press at (5, 5) lies inside both contours: 4 m from the windfall's border and 25 m from the
// lawn's. The windfall must be the one that goes, and the lawn must stay.
TEST(SymbolsMenuWindow, WindfallInsideALawnIsDeletedAloneThroughTheDeleteEntry)
{
    Window win;
    win.mw.menu_symbols_windfall();
    EXPECT_TRUE(win.w->tools().is(ToolId::windfall_contour));
    EXPECT_EQ(win.status(), QString::fromUtf8("Постройте контур знака Бурелом: ЛКМ — выбирать точки, ПКМ — меню "
                                              "(Отменить/Продолжить/Выйти). Замкните на первую точку для завершения."));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Бурелом"));

    win.mw.project().lawn_areas.push_back(win.square(-20, -20, 30, 30));
    win.mw.project().windfall_areas.push_back(win.square(1, 1, 9, 9));
    // Taken after the two records were pushed in directly, so the later comparison counts the
    // deletion alone: exactly one undo step.
    const std::size_t steps = win.mw.project().undo_stack.size();
    win.mw.menu_symbols_delete_symbol();
    // Starting the delete mode has to end the windfall capture begun above; otherwise two tools
    // would compete for the next press.
    EXPECT_FALSE(win.w->tools().is(ToolId::windfall_contour));
    ASSERT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.status(), DELETE_PROMPT);
    win.press(win.at(5, 5));
    EXPECT_TRUE(win.mw.project().windfall_areas.empty());
    EXPECT_EQ(win.mw.project().lawn_areas.size(), 1u);
    EXPECT_EQ(win.mw.project().undo_stack.size(), steps + 1);
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Удалить площадной знак"));
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Удалить площадной знак"));
    // Repeat starts the delete mode again.
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));
}

// Checks two things in turn: which of two overlapping areas is picked, and how far outside a
// border a press still counts. The grass is cleared in between because it would also contain the
// presses beside the forest.
TEST(SymbolsMenuWindow, DeleteEntryPicksByTheFixedOrderAndStaysOnAMiss)
{
    Window win;
    // A lawn inside grass: the lawn goes.
    win.mw.project().grass_areas.push_back(win.square(-20, -20, 30, 30));
    win.mw.project().lawn_areas.push_back(win.square(1, 1, 9, 9));
    win.mw.menu_symbols_delete_symbol();
    win.press(win.at(5, 5));
    EXPECT_TRUE(win.mw.project().lawn_areas.empty());
    EXPECT_EQ(win.mw.project().grass_areas.size(), 1u);

    // Beside a forest: 6 px outside its edge deletes it, 10 px deletes nothing and the
    // mode stays with its prompt.
    win.mw.project().grass_areas.clear();
    win.mw.project().forest_areas.push_back(win.square(0, 0, 10, 10));
    // Middle of the forest's east side. Screen x grows eastwards, so adding pixels to x moves the
    // press straight out of the area.
    const QPoint edge = win.at(10, 5);
    const std::size_t steps = win.mw.project().undo_stack.size();
    win.mw.menu_symbols_delete_symbol();
    // The miss comes first on purpose: the mode must survive it, since the hit at 6 px is made
    // without starting the mode again.
    win.press(edge + QPoint(10, 0));
    EXPECT_EQ(win.mw.project().forest_areas.size(), 1u);
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.mw.project().undo_stack.size(), steps);
    EXPECT_EQ(win.status(), DELETE_PROMPT);
    win.press(edge + QPoint(6, 0));
    EXPECT_TRUE(win.mw.project().forest_areas.empty());
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
}

// A point sign does not count as something this mode can delete, so with one stored the entry
// refuses to start. One relief record is enough to let it start.
TEST(SymbolsMenuWindow, DeleteEntryNeedsAnAreaOrReliefSymbol)
{
    Window win;
    PointSignPlacement sign;
    win.mw.project().geodetic_symbols.push_back(sign);
    // A known command is registered beforehand so that the refused start can be shown to leave
    // Repeat as it was.
    win.mw.set_last_command(QStringLiteral("Сад"), [](MainWindow*) {}, true);
    win.mw.menu_symbols_delete_symbol();
    EXPECT_EQ(win.status(), QString::fromUtf8("Нет участков для удаления."));
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.mw.last_command_name, QStringLiteral("Сад"));

    // The record has no edge points. The start check looks at whether a record exists, not at its
    // geometry, and no press follows that would need any.
    ReliefSymbolRecord cliff;
    win.mw.project().cliff_symbols.push_back(cliff);
    win.mw.menu_symbols_delete_symbol();
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.status(), DELETE_PROMPT);
}

// The step in the prompt follows the survey scale: stones give 8.25 × 4.45 m at 500. Unreadable
// text such as "abc" gives 16.50 × 8.90 m, exactly double, which is what a proportional step
// yields at 1000. A tiny scale such as 0.5 still prints 0.01 m rather than zero.
TEST(SymbolsMenuWindow, SoilPromptsCarryThePatternStepAtTheSurveyScale)
{
    Window win;
    struct Case {
        const char* scale;
        void (MainWindow::*entry)();
        const char* ending;
    } cases[] = {
        {"500", &MainWindow::menu_symbols_stones, "Шаг паттерна: 8.25 × 4.45 м."},
        {"abc", &MainWindow::menu_symbols_stones, "Шаг паттерна: 16.50 × 8.90 м."},
        {"0.5", &MainWindow::menu_symbols_gravel, "Шаг паттерна: 0.01 м."},
        {"2000", &MainWindow::menu_symbols_bog, "Шаг паттерна: 20.00 м."},
        {"1000", &MainWindow::menu_symbols_boulder, "Шаг паттерна: 7.00 м."},
    };
    // The entries are started one after another without ending the previous capture, so each start
    // also has to replace the prompt left by the one before.
    for (const Case& c : cases) {
        win.mw.project().survey_scale = QString::fromLatin1(c.scale);
        (win.mw.*c.entry)();
        EXPECT_TRUE(win.status().endsWith(QString::fromUtf8(c.ending))) << c.scale << " " << win.status().toStdString();
    }
    // These checks describe the table's last row. Boulder has to stay last, or they must change
    // with it.
    EXPECT_TRUE(win.w->tools().is(ToolId::boulder_contour));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Поверхности с валунами"));
    EXPECT_TRUE(win.status().startsWith(QString::fromUtf8("Постройте контур знака Поверхности с валунами: ЛКМ")));
}

TEST(SymbolsMenuWindow, VegetationMenuFollowsTheListFile)
{
    Window win;
    QMenu* veg = win.vegetation_menu();
    ASSERT_TRUE(veg);
    EXPECT_TRUE(veg->isEnabled());
    QStringList subs;
    for (QAction* a : veg->actions())
        subs << a->text();
    // The submenus keep the file's order, and the heading written in capitals is recognised too.
    // "Пашни" gets no submenu, although its heading and block are in the list.
    EXPECT_EQ(subs, (QStringList{"Леса", "Кусты/заросли", "Трава", "Сады/Поля/Плантации", "Водная растительность"}));
    // Keyed by the cleaned block name: the file's "370\_Криволесье (кривые стволы)" is found as
    // "370_Криволесье", without the backslash and the note.
    const auto& actions = win.mw._vegetation_area_menu_actions;
    EXPECT_EQ(actions.count(QStringLiteral("372_Леса_саженые_высокоствольные")), 0u);
    EXPECT_EQ(actions.count(QStringLiteral("420_Пашни")), 0u);
    EXPECT_EQ(actions.count(QStringLiteral("393_Заросли_мангровые")), 0u); // before any subgroup
    ASSERT_EQ(actions.count(QStringLiteral("370_Криволесье")), 1u);
    EXPECT_EQ(actions.at(QStringLiteral("370_Криволесье"))->text(), QStringLiteral("Криволесье"));
    EXPECT_TRUE(actions.at(QStringLiteral("370_Криволесье"))->isEnabled());
    // A block with no known symbol still gets an entry, but a disabled one. Its text comes from
    // the block name, with the number dropped and underscores turned into spaces.
    QAction* unknown = actions.at(QStringLiteral("405_Растительность_травяная_выдуманная"));
    EXPECT_FALSE(unknown->isEnabled());
    EXPECT_EQ(unknown->text(), QStringLiteral("Растительность травяная выдуманная"));
    EXPECT_EQ(titles_of(win.mw._vegetation_area_submenus.at(QStringLiteral("herbs")).menu),
              (QStringList{"Растительность травяная луговая разнотравье", "Растительность травяная выдуманная"}));

    // The menu pointer and the action map fetched earlier are used again after the switch, so the
    // language update must retitle the existing objects. Rebuilding the menu would leave veg
    // dangling.
    win.mw.language = QStringLiteral("English");
    win.mw.update_ui_language();
    EXPECT_EQ(veg->title(), QStringLiteral("Vegetation"));
    EXPECT_EQ(actions.at(QStringLiteral("391_Стланик"))->text(), QStringLiteral("Krummholz (dwarf forest)"));
    EXPECT_EQ(win.mw._vegetation_area_submenus.at(QStringLiteral("shrubs")).menu->title(),
              QStringLiteral("Bushes/thickets"));
}

TEST(SymbolsMenuWindow, UnreadableListLeavesVegetationEmptyAndDisabled)
{
    // The first case writes no file. The second starts with bytes 0xFF 0xFE, which cannot occur in
    // valid UTF-8, so the text cannot be decoded. A new window is built per case because the list
    // is in place before the menus are.
    for (const QByteArray& list : {QByteArray(), QByteArray("\xff\xfe Б.3.1 - Растительность")}) {
        Window win(list);
        QMenu* veg = win.vegetation_menu();
        ASSERT_TRUE(veg);
        EXPECT_FALSE(veg->isEnabled());
        EXPECT_TRUE(veg->actions().isEmpty());
        EXPECT_TRUE(win.mw._vegetation_area_menu_actions.empty());
    }
}

// Several list entries share one tool, so the tool id alone does not say which symbol is being
// drawn. The pending id kept with the capture does, and Repeat has to bring back both.
TEST(SymbolsMenuWindow, BlockEntriesKeepTheirPendingIdsAndRepeatThemselves)
{
    Window win;
    const auto& actions = win.mw._vegetation_area_menu_actions;
    actions.at(QStringLiteral("370_Криволесье"))->trigger();
    EXPECT_TRUE(win.w->tools().is(ToolId::forest_dxf_contour));
    EXPECT_EQ(win.status(), QString::fromUtf8("Постройте контур знака Криволесье: ЛКМ — выбирать точки, ПКМ — меню "
                                              "(Отменить/Продолжить/Выйти). Замкните на первую точку для завершения."));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Криволесье"));
    actions.at(QStringLiteral("391_Стланик"))->trigger();
    EXPECT_TRUE(win.w->tools().is(ToolId::bush_dxf_contour));
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_dxf_contour));
    // Ends the running tool first, so that finding it active after the repeat proves the repeat
    // started it.
    win.w->_deactivate_all_modes();
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::bush_dxf_contour));
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("bush_dxf")).pending_symbol_id, QStringLiteral("krummholz"));
    // Each capture key holds its own pending id: the bush start and the deactivation left the
    // forest one in place.
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest_dxf")).pending_symbol_id, QStringLiteral("forest_crooked"));

    // Without a project only the warning box: the pending id is still written, the
    // status and the repeat stay.
    win.w->_deactivate_all_modes();
    // A marker text: if the refused start wrote any prompt, the comparison below would fail.
    win.mw.statusBar->showMessage(QStringLiteral("прежний текст"));
    win.mw.project().project_name.clear();
    const AreaRunHandler moss = area_run_handler(QStringLiteral("moss_vegetation"));
    ASSERT_TRUE(moss);
    // Runs the handler directly, without a menu action, since the list file used here has no moss
    // entry to trigger.
    moss(surface_host(win.mw));
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("herb_dxf")).pending_symbol_id, QStringLiteral("moss_vegetation"));
    EXPECT_FALSE(win.w->tools().is(ToolId::herb_dxf_contour));
    EXPECT_EQ(win.status(), QStringLiteral("прежний текст"));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Стланик"));
}

// Follows the parser without a window. That entries[1] is block 370 shows that 393, which stands
// before any subgroup, was dropped: had it been kept, 368 would be at index 1.
TEST(VegetationListFile, SectionWalkNormalisesLinesAndSplitsNotes)
{
    const QStringList lines = QString::fromUtf8(LIST_FILE).split(QLatin1Char('\n'));
    const std::vector<VegetationListEntry> entries = parse_b31_vegetation_entries(lines);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[1].subgroup_title, QStringLiteral("Леса"));
    EXPECT_EQ(entries[1].block_name, QStringLiteral("370_Криволесье"));
    EXPECT_EQ(entries[1].note, QStringLiteral("кривые стволы"));
    // Block 462 comes later in the file but under the Б.3.2 heading, so ending on 229 shows that
    // the walk stops at the next section.
    EXPECT_EQ(entries.back().block_name, QStringLiteral("229_Водоросли"));
    const std::vector<VegetationAreaSpec> specs = load_vegetation_area_specs(lines);
    QStringList ids;
    for (const VegetationAreaSpec& s : specs)
        ids << s.area_symbol_id;
    // Ten blocks stand under subgroup headings. The planted forest 372 and the "Пашни" block 420
    // are left out, which leaves these eight in file order, with the unknown block 405 keeping its
    // place.
    EXPECT_EQ(ids, (QStringList{"forest", "forest_crooked", "krummholz", "bush", "grass", "", "garden", "algae"}));
    // A fixed count of the label table, to be updated whenever a symbol label is added or removed.
    EXPECT_EQ(AREA_SYMBOL_MENU_LABELS().size(), 40u);
}

TEST(SymbolsMenuWindow, DeleteEntryReachesReliefByEachKindsPickDistance)
{
    Window win;
    // A 10 m wide band with its upper edge 1 m north of the lower one. A press above the band is
    // therefore nearest to the upper edge, and that distance decides the pick.
    auto band = [&] {
        ReliefSymbolRecord r;
        r.upper = {make_point("", N0 + 5, E0, 100.0), make_point("", N0 + 5, E0 + 10, 100.0)};
        r.lower = {make_point("", N0 + 4, E0, 100.0), make_point("", N0 + 4, E0 + 10, 100.0)};
        return r;
    };
    // 40 px above the upper edge's middle: beyond a cliff's 30 px, within a rock's 48 px.
    const QPoint off = win.at(5, 5) - QPoint(0, 40);
    win.mw.project().cliff_symbols.push_back(band());
    win.mw.menu_symbols_delete_symbol();
    ASSERT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    win.press(off);
    EXPECT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));

    // The delete mode is still running after the miss. Swapping the records under it works because
    // the next press looks at the project's current contents.
    win.mw.project().cliff_symbols.clear();
    win.mw.project().rock_symbols.push_back(band());
    win.press(off);
    EXPECT_TRUE(win.mw.project().rock_symbols.empty());
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Удалить площадной знак"));
}

TEST(SymbolsMenuWindow, ClosingDoubleClickIsOneRecordAndNoIdlePress)
{
    Window win;
    const std::vector<PointPtr> pts = win.mw.project().points.vec();
    win.mw.menu_symbols_garden();
    ASSERT_TRUE(win.w->tools().is(ToolId::garden_contour));
    // Sends the sequence Qt delivers for a double click: press, release, double-click event,
    // release. The second half is sent by hand because it arrives as MouseButtonDblClick, not as
    // another press.
    auto double_click = [&](const QPoint& pos) {
        win.press(pos);
        QMouseEvent d(QEvent::MouseButtonDblClick, pos, win.w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(win.w, &d);
        QMouseEvent r(QEvent::MouseButtonRelease, pos, win.w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(win.w, &r);
    };
    for (const PointPtr& p : pts)
        win.press(win.at(p->east - E0, p->north - N0));
    // Taken after the three picks, so the difference checked below belongs to the closing click
    // alone.
    const std::size_t steps = win.mw.project().undo_stack.size();
    // The first press on the first pick closes; the second half of the double click meets
    // no tool and must not act as an idle press.
    double_click(win.at(0, 0));
    ASSERT_EQ(win.mw.project().garden_areas.size(), 1u);
    // The closing click ends the contour without adding a point: the record holds the three picks
    // in click order, not four.
    EXPECT_EQ(win.mw.project().garden_areas[0].contour, pts);
    EXPECT_EQ(win.mw.project().undo_stack.size(), steps + 1);
    EXPECT_FALSE(win.w->tools().is(ToolId::garden_contour));
    // An idle press could start edit selection or select the new garden under the cursor; neither
    // may be left behind by the second half.
    EXPECT_FALSE(win.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(win.w->selection().selected_scene_object_keys.empty());
}

// Guards an order of steps: an entry must stop the running capture first and show its prompt
// afterwards. The other way round, the capture's stop would wipe the new prompt.
TEST(SymbolsMenuWindow, PromptsStandAfterAStartThatStopsAReliefCapture)
{
    Window win;
    struct Case {
        void (MainWindow::*entry)();
        const char* prompt_start;
    } cases[] = {
        {&MainWindow::menu_symbols_landslide, "Постройте контур оползня: ЛКМ"},
        {&MainWindow::menu_symbols_talus, "Постройте контур знака Осыпь: ЛКМ"},
        {&MainWindow::menu_symbols_forest, "Постройте контур условного знака: выбирайте точки ЛКМ."},
        {&MainWindow::menu_symbols_delete_symbol, "Нет участков для удаления."},
    };
    for (const Case& c : cases) {
        // The relief capture's stop clears the status bar.
        win.mw.menu_symbols_cliff();
        // The cliff capture is started afresh for each case, so each entry has a live relief
        // capture to stop. No contour is completed in the loop, which is why the delete entry at
        // the end finds nothing to delete.
        ASSERT_TRUE(win.w->tools().is(ToolId::cliff));
        (win.mw.*c.entry)();
        EXPECT_TRUE(win.status().startsWith(QString::fromUtf8(c.prompt_start))) << win.status().toStdString();
    }
}

TEST(SymbolsMenuWindow, SymbolToolsFollowTheCursor)
{
    Window win;
    for (void (MainWindow::*entry)() : {&MainWindow::menu_symbols_windfall, &MainWindow::menu_symbols_clearcut,
                                        &MainWindow::menu_symbols_stones, &MainWindow::menu_symbols_cliff}) {
        (win.mw.*entry)();
        // One pick is made before moving, so the cursor is tracked during a capture that has
        // begun. Two different positions follow, because a single match could not show that the
        // value keeps updating.
        win.press(win.at(0, 0));
        const QPoint pos = win.at(4, 3);
        canvas_move(win.w, pos);
        EXPECT_EQ(win.w->_input().mouse_position, pos);
        canvas_move(win.w, pos + QPoint(7, 5));
        EXPECT_EQ(win.w->_input().mouse_position, pos + QPoint(7, 5));
    }
}

// Completes a list entry's contour by clicking the first point again. The stored record must carry
// the entry's own symbol id, and Repeat must name that entry and restore the same pending id, not
// merely reopen the shared forest tool.
TEST(SymbolsMenuWindow, StoredBlockAreaRepeatsItsOwnEntry)
{
    Window win;
    const std::vector<PointPtr> pts = win.mw.project().points.vec();
    win.mw._vegetation_area_menu_actions.at(QStringLiteral("370_Криволесье"))->trigger();
    ASSERT_TRUE(win.w->tools().is(ToolId::forest_dxf_contour));
    for (const PointPtr& p : {pts[0], pts[1], pts[2], pts[0]})
        win.press(win.at(p->east - E0, p->north - N0));
    ASSERT_EQ(win.mw.project().forest_dxf_areas.size(), 1u);
    EXPECT_EQ(win.mw.project().forest_dxf_areas[0].symbol_id, QStringLiteral("forest_crooked"));
    EXPECT_EQ(win.repeat_text(), QString::fromUtf8("Повторить: Криволесье"));
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::forest_dxf_contour));
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest_dxf")).pending_symbol_id, QStringLiteral("forest_crooked"));
}
