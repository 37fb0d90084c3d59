#pragma once
// Texts of the canvas's generic right-button menu: repeat the last menu command and
// undo the newest recorded one, each named in the current interface language.
// Command names are recorded in whatever language was active, so they go through a
// fixed table of name triples first.
#include <QString>

#include <functional>

namespace canvas_menu {

enum class Lang { ru, en, zh };

struct Triple {
    const char* ru;
    const char* en;
    const char* zh;
    QString in(Lang lang) const;
    bool has(const QString& text) const;
};

// The name table: a name equal to any text of a row is shown as that row's text in
// the current language; the first matching row wins.
const Triple* name_table(int* count);
QString translate_command_name(const QString& name, Lang lang);

enum class RepeatAction { none, edit_edge, forest, repeat_last };

struct Entry {
    QString text;
    bool enabled = false;
    RepeatAction action = RepeatAction::none;
};

// `last_command_name` empty means none recorded.
Entry repeat_entry(const QString& last_command_name, bool repeat_function_callable, Lang lang);

// `undo_empty`: the undo stack holds nothing. `newest_name`: the name of the newest
// command; `localize`: the status-bar title of a command name (identity when empty).
Entry undo_entry(bool undo_empty, const QString& newest_name, const QString& last_command_name, Lang lang,
                 const std::function<QString(const QString&)>& localize = {});

// The undo name after its normalisation (the boundary kind, the command's own title by
// `localize`, then the table), before it is put into "Отменить: {}".
QString normalise_undo_name(const QString& newest_name, const QString& last_command_name, Lang lang,
                            const std::function<QString(const QString&)>& localize = {});

// "Ошибка контекстного меню" in the current language.
QString error_text(Lang lang);

} // namespace canvas_menu
