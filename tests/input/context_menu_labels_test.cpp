// Texts of the canvas's generic context menu.
#include "app/language.h"
#include "input/context_menu_labels.h"

#include <gtest/gtest.h>

using namespace canvas_menu;

namespace {
// Decodes the literal as UTF-8, which the Cyrillic and Chinese texts need to compare correctly as
// QString.
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(ContextMenuLabels, NothingRecordedShowsDisabledDashes)
{
    struct Case { Lang lang; const char* repeat; const char* undo; };
    const Case cases[] = {
        {Lang::ru, "Повторить: -", "Отменить: -"},
        {Lang::en, "Repeat: -", "Undo: -"},
        {Lang::zh, "重複：-", "撤銷：-"}, // Repeat is not Redo (重做)
    };
    for (const Case& c : cases) {
        // The callable flag is true here, so the empty name alone must be enough to disable the
        // entry.
        Entry r = repeat_entry(QString(), true, c.lang);
        // The first argument is what disables undo: the last row of UndoNameNormalisation passes
        // false with two empty names and gets the same dash, yet expects an enabled entry.
        Entry un = undo_entry(true, QString(), QString(), c.lang);
        EXPECT_EQ(r.text, u(c.repeat));
        EXPECT_FALSE(r.enabled);
        EXPECT_EQ(un.text, u(c.undo));
        EXPECT_FALSE(un.enabled);
    }
}

TEST(ContextMenuLabels, RepeatEntryNamesAndActions)
{
    struct Case { const char* recorded; bool callable; Lang lang; const char* text; bool enabled; RepeatAction action; };
    // The recorded name may be in any of the three languages and is shown in the menu language; a
    // name without a translation, such as "Отрезок", appears as recorded. When the command is not
    // callable, some names still map to their own action: "Изменить ребро" gives edit_edge, while
    // the English "Edit edge" is translated but stays disabled. Forest is accepted in both English
    // and Chinese.
    const Case cases[] = {
        {"Delete point", true, Lang::ru, "Повторить: Удалить точку", true, RepeatAction::repeat_last},
        {"Удалить точку", true, Lang::zh, "重複：刪除點", true, RepeatAction::repeat_last},
        {"Отрезок", true, Lang::en, "Repeat: Отрезок", true, RepeatAction::repeat_last},
        {"Something odd", false, Lang::ru, "Повторить: Something odd", false, RepeatAction::none},
        {"Изменить ребро", false, Lang::en, "Repeat: Edit edge", true, RepeatAction::edit_edge},
        {"Edit edge", false, Lang::ru, "Повторить: Изменить ребро", false, RepeatAction::none},
        {"Forest", false, Lang::ru, "Повторить: Лес", true, RepeatAction::forest},
        {"森林", false, Lang::en, "Repeat: Forest", true, RepeatAction::forest},
        {"Показать в рамке", true, Lang::zh, "重複：框選縮放", true, RepeatAction::repeat_last},
    };
    for (const Case& c : cases) {
        Entry e = repeat_entry(u(c.recorded), c.callable, c.lang);
        EXPECT_EQ(e.text, u(c.text)) << c.recorded;
        EXPECT_EQ(e.enabled, c.enabled) << c.recorded;
        EXPECT_EQ(e.action, c.action) << c.recorded;
    }
}

TEST(ContextMenuLabels, UndoNameNormalisation)
{
    // Each entry names its own command, by the command-title table of the window.
    struct Case { const char* newest; const char* last; Lang lang; const char* text; };
    // The newest command's name takes priority, and numbers inside it survive translation, as with
    // 5, 12, 3 and 17. The last command name matters in two cases: when newest is empty, and when
    // newest is the general surface boundary title and last says how the boundary was made. With
    // "Лес" as last, that title keeps its general translation.
    const Case cases[] = {
        {"Удалить 5 выбранных точек", "", Lang::ru, "Отменить: Удалить 5 выбранных точек"},
        {"Удалить 5 выбранных точек", "", Lang::en, "Undo: Delete 5 selected points"},
        {"Удалить TIN в контуре", "", Lang::ru, "Отменить: Удалить TIN в контуре"},
        {"Удалить TIN в контуре", "", Lang::zh, "撤銷：刪除邊界內的 TIN"},
        {"Удалить 12 точек в контуре", "", Lang::en, "Undo: Delete 12 points in boundary"},
        {"Удалить контур 3", "", Lang::ru, "Отменить: Удалить контур 3"},
        {"Удалить структурную линию", "", Lang::en, "Undo: Delete structural line"},
        {"Создать точку 17", "", Lang::en, "Undo: Create point 17"}, // a COGO point is not "Create new point"
        {"Создать точку 17", "", Lang::zh, "撤銷：創建點 17"},
        {"Создать отрезок", "", Lang::en, "Undo: Create line"},
        {"Изменить ребро", "", Lang::ru, "Отменить: Изменить ребро"}, // capitalised like the others
        {"Изменить ребро", "", Lang::en, "Undo: Edit edge"},
        {"Создать контур поверхности", "Create boundary manually", Lang::ru, "Отменить: Создать контур вручную"},
        {"Создать контур поверхности", "自動創建邊界", Lang::en, "Undo: Create boundary automatically"},
        {"Создать контур поверхности", "Лес", Lang::en, "Undo: Create surface boundary"},
        {"Отрезок", "Лес", Lang::zh, "撤銷：Отрезок"},
        {"", "Трава", Lang::en, "Undo: Grass"},  // unnamed command: the last command name
        {"", "", Lang::ru, "Отменить: -"},
    };
    for (const Case& c : cases) {
        // localize_command_name takes the language as a setting string rather than a Lang, so both
        // must name the same language or the prefix and the command name would differ.
        const QString setting = c.lang == Lang::en ? u("English") : c.lang == Lang::zh ? u("中國人") : u("Русский");
        auto localize = [&](const QString& n) { return localize_command_name(n, setting); };
        Entry e = undo_entry(false, u(c.newest), u(c.last), c.lang, localize);
        EXPECT_EQ(e.text, u(c.text)) << c.newest;
        // Holds for the dash row too, because enabling follows the first argument and not the
        // text.
        EXPECT_TRUE(e.enabled);
    }
}

TEST(ContextMenuLabels, NameTableHasTwentyNineRowsAndFirstMatchWins)
{
    int n = 0;
    // name_table returns the first row and writes the row count through the pointer, so n is
    // meaningful only after this call.
    const Triple* t = name_table(&n);
    EXPECT_EQ(n, 29);
    EXPECT_EQ(u(t[0].ru), u("Создать новую точку"));
    EXPECT_EQ(u(t[28].zh), u("刪除面狀符號"));
    for (int i = 0; i < n; ++i) {
        // Tries all nine language pairs per row, including a language to itself. If two rows share
        // a name in the source language, lookup stops at the earlier one, so the later row passes
        // only when both have the same target text.
        for (Lang from : {Lang::ru, Lang::en, Lang::zh})
            for (Lang to : {Lang::ru, Lang::en, Lang::zh})
                EXPECT_EQ(translate_command_name(t[i].in(from), to), t[i].in(to)) << i;
    }
}
