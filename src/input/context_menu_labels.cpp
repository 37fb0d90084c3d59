/*
 * Builds the text, enabled state and action of the repeat and undo menu entries in the requested
 * language. A recorded command name is looked up by its text in a constant table of Russian,
 * English and Chinese names, and the matching row supplies the wording; a name outside the table
 * passes through unchanged. The result then replaces the {} of a Repeat or Undo pattern. The undo
 * path first settles which kind of boundary was created and lets a caller's function retitle the
 * name. The functions share just constants, so calls need no particular order.
 */
#include "input/context_menu_labels.h"

namespace canvas_menu {

QString Triple::in(Lang lang) const
{
    // Russian leaves the switch through break and shares the final return, so a value outside the
    // three enumerators also yields Russian text.
    switch (lang) {
    case Lang::en: return QString::fromUtf8(en);
    case Lang::zh: return QString::fromUtf8(zh);
    case Lang::ru: break;
    }
    return QString::fromUtf8(ru);
}

bool Triple::has(const QString& text) const
{
    // The comparison is exact and case-sensitive: "Zoom in" matches its row, "zoom in" does not.
    return text == QString::fromUtf8(ru) || text == QString::fromUtf8(en) || text == QString::fromUtf8(zh);
}

namespace {

const Triple kNames[] = {
    {"Создать новую точку", "Create new point", "創建新點"},
    {"Удалить точку", "Delete point", "刪除點"},
    {"Изменить высоту", "Edit height", "修改高程"},
    {"Увеличить вид", "Zoom in", "放大"},
    {"Уменьшить вид", "Zoom out", "縮小"},
    {"Показать в рамке", "Zoom window", "框選縮放"},
    {"Показать всё", "Fit view", "適配視圖"},
    {"Создать структурную линию", "Create structural line", "創建結構線"},
    {"Создать контур вручную", "Create boundary manually", "手動創建邊界"},
    {"Создать контур поверхности", "Create boundary", "創建邊界"},
    {"Создать контур поверхности автоматически", "Create boundary automatically", "自動創建邊界"},
    {"Удалить контур", "Delete boundary", "刪除邊界"},
    {"Удалить точки в контуре", "Delete points in contour", "在框內刪除點"},
    {"Удалить структурную линию", "Delete structural line", "刪除結構線"},
    {"Изменить ребро", "Edit edge", "編輯邊"},
    {"Лес", "Forest", "森林"},
    {"Бурелом", "Windfall", "倒木區"},
    {"Вырубка", "Clearcut", "伐採區"},
    {"Трава", "Grass", "草地"},
    {"Кусты", "Bushes", "灌木"},
    {"Газон", "Lawn", "草坪"},
    {"Камни", "Stones", "石頭"},
    {"Обрыв", "Cliff", "懸崖"},
    {"Скала", "Rock", "岩石"},
    {"Откос неукрепленный", "Unfortified slope", "未加固坡"},
    {"Откос укрепленный", "Fortified slope", "已加固坡"},
    {"Построить/Перестроить TIN-поверхность", "Build/Rebuild TIN surface", "構建/重建 TIN 表面"},
    {"Удалить TIN", "Delete TIN", "刪除 TIN"},
    {"Удалить площадной знак", "Delete area symbol", "刪除面狀符號"},
};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

const Triple& row(const char* ru)
{
    // qstrcmp compares bytes, so a caller must spell the Russian column exactly; matching by
    // English or Chinese text is done by Triple::has.
    for (const Triple& t : kNames)
        if (qstrcmp(t.ru, ru) == 0)
            return t;
    return kNames[0]; // not reached: callers name rows of the table
}

// Repeat runs the last menu command again; Redo (重做) takes back an undo.
const Triple kRepeat{"Повторить: {}", "Repeat: {}", "重複：{}"};
const Triple kRepeatNone{"Повторить: -", "Repeat: -", "重複：-"};
const Triple kUndo{"Отменить: {}", "Undo: {}", "撤銷：{}"};
const Triple kUndoNone{"Отменить: -", "Undo: -", "撤銷：-"};
const Triple kError{"Ошибка контекстного меню", "Context menu error", "上下文菜單錯誤"};

QString fill(const QString& pattern, const QString& value)
{
    const int at = pattern.indexOf(QStringLiteral("{}"));
    if (at < 0)
        return pattern;
    // For "Undo: {}" the marker is at 6, so left(6) keeps "Undo: " and mid(8) is empty. The value
    // is inserted without being searched, so braces in a command name survive.
    return pattern.left(at) + value + pattern.mid(at + 2);
}

} // namespace

const Triple* name_table(int* count)
{
    if (count)
        *count = kNameCount;
    return kNames;
}

QString translate_command_name(const QString& name, Lang lang)
{
    for (const Triple& t : kNames)
        if (t.has(name))
            return t.in(lang);
    return name;
}

Entry repeat_entry(const QString& last_command_name, bool repeat_function_callable, Lang lang)
{
    Entry e;
    if (last_command_name.isEmpty()) {
        e.text = kRepeatNone.in(lang);
        return e;
    }
    e.text = fill(kRepeat.in(lang), translate_command_name(last_command_name, lang));
    // The two named commands are tested before repeat_function_callable, so they are enabled even
    // when it is false. Another name needs a callable function; without one the entry shows the
    // name but stays disabled.
    if (last_command_name == QStringLiteral("Изменить ребро")) {
        e.enabled = true;
        e.action = RepeatAction::edit_edge;
    } else if (row("Лес").has(last_command_name)) {
        e.enabled = true;
        e.action = RepeatAction::forest;
    } else if (repeat_function_callable) {
        e.enabled = true;
        e.action = RepeatAction::repeat_last;
    }
    return e;
}

QString normalise_undo_name(const QString& newest_name, const QString& last_command_name, Lang lang,
                            const std::function<QString(const QString&)>& localize)
{
    // The newest undo name wins; the last menu command stands in when it is empty, and "-" when
    // both are.
    QString name = newest_name.isEmpty() ? last_command_name : newest_name;
    if (name.isEmpty())
        name = QStringLiteral("-");

    // The general boundary name is narrowed by the last command: with "Create boundary manually"
    // recorded and Lang::en, the name becomes "Create boundary manually". If that command is
    // neither kind, the general name stays.
    if (name == QStringLiteral("Создать контур поверхности")) {
        const Triple& manual = row("Создать контур вручную");
        const Triple& automatic = row("Создать контур поверхности автоматически");
        if (manual.has(last_command_name))
            name = manual.in(lang);
        else if (automatic.has(last_command_name))
            name = automatic.in(lang);
    }
    // The command's own title; a name outside the title table may still be a menu name.
    if (localize)
        name = localize(name);
    return translate_command_name(name, lang);
}

Entry undo_entry(bool undo_empty, const QString& newest_name, const QString& last_command_name, Lang lang,
                 const std::function<QString(const QString&)>& localize)
{
    Entry e;
    if (undo_empty) {
        e.text = kUndoNone.in(lang);
        return e;
    }
    e.text = fill(kUndo.in(lang), normalise_undo_name(newest_name, last_command_name, lang, localize));
    e.enabled = true;
    return e;
}

QString error_text(Lang lang) { return kError.in(lang); }

} // namespace canvas_menu
