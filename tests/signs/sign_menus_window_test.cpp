// The point-sign menus of the real window, built from the shipped list file placed in
// the test's own program folder.
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "signs/sign_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The catalogs are read once per process, from the program folder.
void ship_list_file()
{
    const QString folder = QDir(program_folder()).filePath(u("условные_знаки"));
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(u("toposign_lib_block_names.md"));
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/toposign_lib_block_names.md"),
                            target));
}

QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu()->title() == title)
            return a->menu();
    return nullptr;
}

QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (!a->menu() && a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(PointSignMenus, HydroWellInEveryLanguage)
{
    ship_list_file();
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    struct Case {
        const char* language;
        const char* family;
        const char* sub;
        const char* item;
    };
    const std::vector<Case> cases = {
        {"Русский", "Гидрография/Гидрология", "Колодцы", "Колодец"},
        {"English", "Hydrography/Hydrology", "Wells", "Well"},
        {"中國人", "水文/水文地質", "井", "井"},
    };
    for (const Case& c : cases) {
        w.language = u(c.language);
        w.update_ui_language();
        QMenu* family = submenu(w.symbols_menu, u(c.family));
        ASSERT_TRUE(family) << c.language;
        QMenu* wells = submenu(family, u(c.sub));
        ASSERT_TRUE(wells) << c.language;
        EXPECT_TRUE(item(wells, u(c.item))) << c.language;
        EXPECT_EQ(w._hydro_menu_actions.at(u("295_Колодцы"))->parent(), wells);
    }
    // The letter-variant twin has no item; the pilot of structures has one, in Russian order
    // inside the top level after the sub-menus.
    EXPECT_EQ(w._structure_menu_actions.count(u("93_б_Выходы_нефти")), 0u);
    EXPECT_EQ(w._structure_menu_actions.count(u("93_а_Выходы_нефти")), 1u);
    EXPECT_EQ(w._structure_submenus.size(), 4u);
    // The fixed trees row stands last in the trees menu.
    EXPECT_EQ(w.trees_menu->actions().back(), w._trees_menu_actions.at(u(WATER_VEG_NO_LIFE_FORMS_BLOCK)));
}

TEST(PointSignMenus, ChoosingASignWithoutAProjectOnlyWarns)
{
    ship_list_file();
    MainWindow w;
    auto dialogs = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService* seen = dialogs.get();
    w.set_dialogs(std::move(dialogs));
    ASSERT_EQ(w._geodetic_menu_actions.count(u("11_bench_mark")), 1u);
    w._geodetic_menu_actions.at(u("11_bench_mark"))->trigger();
    EXPECT_EQ(seen->count(u("warning")), 1);
    w._hydro_menu_actions.at(u("295_Колодцы"))->trigger();
    EXPECT_EQ(seen->count(u("warning")), 2);
}
