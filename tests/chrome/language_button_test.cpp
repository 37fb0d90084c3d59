// The language button, the re-texting it runs, and the texts that follow the setting:
// the real window, its settings file read back by Python's json.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "chrome/toolbar_texts.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// Presses the real language button and checks that each press saves the setting, re-texts menus,
// toolbars and status line, and moves on from Russian to English to Chinese and back. Buttons are
// found by the untranslated key in their spec, so one lookup works in every language and gives
// nullptr for an unknown key. The other tests assign the language directly: widgets that already
// have a text then need update_ui_language, while the coordinate labels pick the language up at
// their next update. The table functions are also called alone, without a window.
QAction* toolbar_button(MainWindow& w, const QString& text_key)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        if (spec.text == text_key)
            return action;
    return nullptr;
}

QString settings_value(MainWindow& w, const QString& section, const QString& key)
{
    QString out;
    const int rc = test_support::run_python(
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys; v=json.load(open(sys.argv[1], encoding='utf-8'))[sys.argv[2]][sys.argv[3]]; "
                        "sys.stdout.write(json.dumps(v, ensure_ascii=False))"),
         w._get_settings_file_path(), section, key},
        &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return out;
}

// Separators carry no text and are skipped; the order of the rest is kept, so the comparison also
// pins the order of the menu.
QStringList file_menu_texts(MainWindow& w)
{
    QStringList items;
    for (QAction* a : w.file_menu->actions())
        if (!a->isSeparator())
            items << a->text();
    return items;
}

QString code_label(MainWindow& w) { return chrome_state(w).lang_code_label->text(); }

} // namespace

TEST(LanguageButton, StepsThroughTheThreeLanguagesAndSavesAtOnceLeavingTheProjectClean)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project().project_name = QStringLiteral("site");
    w.project().project_folder = folder.path();
    // Cleared after the name and folder are set, so a dirty flag seen later can only come from the
    // button.
    w.project().project_dirty = false;
    EXPECT_EQ(code_label(w), QStringLiteral("RU"));
    QAction* button = toolbar_button(w, QStringLiteral("Language"));
    ASSERT_NE(button, nullptr);
    // Checked before the first press and read again after the second, to show that re-texting
    // keeps the state of a checkable action.
    w.action_surface_contours->setChecked(true);

    // Non-zero coordinates first: the zeros expected after the press show that re-texting resets
    // both labels and does not merely swap their prefixes.
    w.update_statusbar_coords(5432.1, -12.3456);
    // No save is called between the press and the read of the file, so the press itself must have
    // written the setting.
    button->trigger();
    EXPECT_EQ(settings_value(w, QStringLiteral("global_settings"), QStringLiteral("language")),
              QStringLiteral("\"English\""));
    EXPECT_EQ(code_label(w), QStringLiteral("EN"));
    EXPECT_FALSE(w.project().project_dirty); // an application setting, not a project change
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("File"));
    EXPECT_EQ(file_menu_texts(w),
              QStringList({"New", "Open", "Merge Projects", "Close Project", "Save", "Save As", "Save DXF", "Print PDF",
                           "Export KML", "Project properties", "Settings", "Exit"}));
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("North: 0.000"));
    EXPECT_EQ(w.east_label->text(), QStringLiteral("East: 0.000"));
    EXPECT_EQ(toolbar_button(w, QStringLiteral("Manual Contour"))->toolTip(), QStringLiteral("Create boundary manually"));
    // The key and the English text are separate things: the key Divide Line Equal shows as a
    // longer sentence.
    EXPECT_EQ(toolbar_button(w, QStringLiteral("Divide Line Equal"))->text(), QStringLiteral("Divide line into equal parts"));
    EXPECT_EQ(find_toolbar_block(w, QStringLiteral("utility"))->windowTitle(), QStringLiteral("General"));
    EXPECT_EQ(chrome_state(w).scale_label->text(), QStringLiteral(" Scale 1:"));
    EXPECT_EQ(chrome_state(w).delete_area_symbol_toolbar_action->text(), QStringLiteral("Delete area symbol"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02 - site"));

    button->trigger();
    EXPECT_EQ(settings_value(w, QStringLiteral("global_settings"), QStringLiteral("language")),
              QStringLiteral("\"中國人\""));
    EXPECT_EQ(code_label(w), QStringLiteral("ZH"));
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("文件"));
    EXPECT_EQ(w.new_action->text(), QStringLiteral("新建"));
    // The menu action and the toolbar button for the same command have separate texts, 新建 and 新的,
    // so changing one does not change the other.
    EXPECT_EQ(toolbar_button(w, QStringLiteral("New"))->text(), QStringLiteral("新的"));
    EXPECT_EQ(w.action_surface_contours->text(), QStringLiteral("邊界"));
    EXPECT_TRUE(w.action_surface_contours->isChecked());
    EXPECT_EQ(find_toolbar_block(w, QStringLiteral("cogo_tools"))->windowTitle(), QStringLiteral("COGO"));

    // The third press wraps round from the last language to the first.
    button->trigger();
    EXPECT_EQ(w.language, QStringLiteral("Русский"));
    EXPECT_EQ(code_label(w), QStringLiteral("RU"));
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("Файл"));
    EXPECT_EQ(chrome_state(w).delete_area_symbol_toolbar_action->text(), QStringLiteral("Удалить площадной знак"));
    EXPECT_FALSE(w.project().project_dirty);
}

TEST(LanguageButton, SettingsOutsideTheThreeNamesFollowTheTextAndCodeRules)
{
    // setting is the raw stored value, file_title the File menu title it must give, and code the
    // short code for the button.
    struct Case {
        const char* setting;
        const char* file_title;
        const char* code;
    };
    // Spaces around the name and letter case do not matter for English, and the Russian word for
    // Chinese selects Chinese. An unknown or empty setting gives Russian texts and RU.
    const Case cases[] = {
        {" English ", "File", "EN"},
        {"english", "File", "EN"},
        {"Русский/English", "Файл", "EN"}, // Russian is tested first for texts, English for the code
        {"Deutsch", "Файл", "RU"},
        {"Китайский", "文件", "ZH"},
        {"", "Файл", "RU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.language = QString::fromUtf8(c.setting);
        // Assigning the field changes no widget; this call carries the setting to the menus.
        w.update_ui_language();
        EXPECT_EQ(w.file_menu->title(), QString::fromUtf8(c.file_title));
        EXPECT_EQ(language_code(w.language), QString::fromUtf8(c.code));
        // Cycling compares the setting exactly, unlike the text lookup. If " English " counted as
        // English here, the next step would be 中國人 and not English.
        cycle_language(w);
        EXPECT_EQ(w.language, QStringLiteral("English")); // the entry after an unknown value
        EXPECT_EQ(code_label(w), QStringLiteral("EN"));
    }
}

TEST(LanguageButton, TableLookupsFallBackToTheirKeys)
{
    EXPECT_EQ(translate_toolbar_text(QStringLiteral("No Such Key"), QStringLiteral("中國人")), QStringLiteral("No Such Key"));
    EXPECT_EQ(translate_toolbar_text(QString(), QStringLiteral("English")), QString());
    // A block without a row gets a title made from its name: the underscore becomes a space and
    // the first letter a capital, even when the language is Russian.
    EXPECT_EQ(translate_toolbar_block_title(QStringLiteral("extra_tools"), QStringLiteral("Русский")),
              QStringLiteral("Extra tools"));
    EXPECT_EQ(translate_toolbar_text(QStringLiteral("Dimension Format"), QStringLiteral("English")),
              QStringLiteral("Dimensions"));
    EXPECT_EQ(translate_toolbar_tooltip(QStringLiteral("Zoom window selection"), QStringLiteral("English")),
              QStringLiteral("Zoom to window selection"));
    // Every button has a row in both tables, so no key shows untranslated.
    EXPECT_EQ(toolbar_text_table().size(), 72u);
    // Both sizes are pinned, so adding a button means adding a row to each table and raising both
    // numbers.
    EXPECT_EQ(toolbar_tooltip_table().size(), 72u);
}

TEST(StatusCoordinates, PrefixesFollowTheLanguageAndMirrorDropsUpdates)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.language = QStringLiteral("中國人");
    // The first argument is north, the second east, each shown with three decimals. The prefixes
    // are right without update_ui_language, as they are chosen at each update.
    w.update_statusbar_coords(10.0, 20.25);
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("北: 10.000"));
    EXPECT_EQ(w.east_label->text(), QStringLiteral("東: 20.250"));
    // One missing coordinate resets both labels, so the 7.0 is not shown.
    w.update_statusbar_coords(7.0, std::nullopt);
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("北: 0.000"));
    EXPECT_EQ(w.east_label->text(), QStringLiteral("東: 0.000"));
    w.update_statusbar_coords(5432101.5, 2100200.25);
    // While the mirror tool runs, updates are dropped: the labels must keep the large values set
    // just before, not 1.0 and 2.0.
    w.drawing_widget->tools().start(ToolId::edit_mirror);
    w.update_statusbar_coords(1.0, 2.0);
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("北: 5432101.500"));
    EXPECT_EQ(w.east_label->text(), QStringLiteral("東: 2100200.250"));
    w.drawing_widget->tools().stop(ToolId::edit_mirror);

    w.project().project_name = QStringLiteral("site");
    w.project().project_folder = folder.path();
    w.update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02 - site"));
    // The default project name is left out of the title. It is recognised in its Russian form
    // although the language here is Chinese.
    w.project().project_name = QStringLiteral("Новый проект");
    w.update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02"));
}
