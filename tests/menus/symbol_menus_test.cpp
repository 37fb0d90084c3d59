// The population contract of the sign menus, on small catalogs made here.
#include "app/main_window.h"
#include "signs/sign_menus.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

// Builds a catalog row with the same text in all three languages, so the expected lists do not
// depend on the window's language.
SignCatalogRow row(const char* id, const char* ru, const char* subgroup = "", bool pilot = false, bool last = false)
{
    SignCatalogRow r;
    r.symbol_id = QString::fromUtf8(id);
    r.menu_ru = QString::fromUtf8(ru);
    r.menu_en = r.menu_ru;
    r.menu_zh = r.menu_ru;
    r.subgroup = QString::fromUtf8(subgroup);
    r.pilot = pilot;
    r.main_menu_last = last;
    return r;
}

// Separators are not marked here; one would appear as an empty string, so the list comparisons
// also show that there are none.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

TEST(SignMenus, LineSignRowsNotMarkedPilotAreDisabled)
{
    MainWindow w;
    QMenu menu;
    int runs = 0;
    SignRunHandlers handlers;
    handlers[QStringLiteral("fence_a")] = [&](Workbench* bench) {
        // The handler must receive the surface host of this very window, not just some workbench.
        EXPECT_EQ(bench, &surface_host(w));
        ++runs;
    };
    const std::vector<SignCatalogRow> catalog = {row("fence_b", "Забор Б"), row("fence_a", "Забор А", "", true),
                                                 row("fence_c", "Забор В", "", true)};
    populate_lines_fences_menu(w, &menu, handlers, catalog);
    EXPECT_EQ(texts(&menu), QStringList({"Забор Б", "Забор А", "Забор В"})); // catalog order
    ASSERT_EQ(w._lines_fences_menu_actions.size(), 3u);
    EXPECT_FALSE(w._lines_fences_menu_actions.at("fence_b")->isEnabled());
    EXPECT_TRUE(w._lines_fences_menu_actions.at("fence_a")->isEnabled());
    w._lines_fences_menu_actions.at("fence_a")->trigger();
    w._lines_fences_menu_actions.at("fence_c")->trigger(); // enabled but without a handler
    // Only fence_a counts: fence_c is enabled, yet triggering it without a handler does nothing.
    EXPECT_EQ(runs, 1);
}

TEST(SignMenus, TreesAreGroupedSortedIgnoringCaseAndLastRowsFollow)
{
    MainWindow w;
    QMenu menu;
    const std::vector<SignCatalogRow> catalog = {
        row("t_last", "Абрикос отдельный", "", false, true), row("t2", "береза"), row("t1", "Акация"),
        row("t_g2", "Ель", "conifer"),                      row("t_g1", "бор", "conifer"),
    };
    // Without sub-group titles every row stands at the top level.
    populate_trees_menu(w, &menu, {}, catalog);
    // Ignoring case puts "береза" and "бор" before "Ель"; by character code the capital "Е" would
    // come first. "Абрикос отдельный" would lead the alphabet, but its last-row mark sends it to
    // the end.
    EXPECT_EQ(texts(&menu), QStringList({"Акация", "береза", "бор", "Ель", "Абрикос отдельный"}));
    EXPECT_EQ(w._trees_menu_actions.size(), 5u);
    // Two rows name the sub-group "conifer", but as it has no title, no submenu is made for it.
    EXPECT_TRUE(w._trees_submenus.empty());
}

TEST(SignMenus, SubmenusAreRetitledWithTheLanguage)
{
    MainWindow w;
    QMenu* sub = w.structure_menu->addMenu(QStringLiteral("Здания"));
    // Registered by hand with its three titles; _apply_menu_texts() has to find the submenu
    // through this map to retitle it.
    w._structure_submenus[QStringLiteral("buildings")] =
        SymbolSubmenu{sub, QStringLiteral("Здания"), QStringLiteral("Buildings"), QStringLiteral("建築")};
    w.language = QStringLiteral("English");
    w._apply_menu_texts();
    EXPECT_EQ(sub->title(), "Buildings");
    EXPECT_EQ(w.structure_menu->title(), "Structures");
    w.language = QStringLiteral("中國人");
    w._apply_menu_texts();
    // A second change on the same submenu shows that the titles are taken from the record each
    // time.
    EXPECT_EQ(sub->title(), "建築");
}
