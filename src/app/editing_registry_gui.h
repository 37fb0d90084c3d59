#pragma once
// The registry of the fourteen Editing commands, the shell's dispatch of its Editing
// menu: every Editing menu item and toolbar button names its key, and the key's row gives
// the titles and the runner. A row whose command is not built yet has no runner and shows
// the notice that it comes later.
#include <QString>

#include <functional>
#include <vector>

class MainWindow;

struct EditingCommandSpec {
    QString key;
    QString title_ru;
    QString title_en;
    QString title_zh;
    std::function<void(MainWindow&)> runner;
};

// The rows in table order (select, delete, copy, move, rotate, scale, mirror, offset,
// trim, extend, split, connect, text, smooth_polyline).
const std::vector<EditingCommandSpec>& EDITING_COMMAND_SPECS();
const EditingCommandSpec* find_editing_command_spec(const QString& key);
// Runs a row: its runner, or the not-available notice; an unknown key does nothing. The
// table can be given for tests.
void run_cad_edit_command_in(MainWindow& w, const QString& key, const std::vector<EditingCommandSpec>& table);
void show_cad_editing_not_implemented(MainWindow& w, const QString& title_ru, const QString& title_en,
                                      const QString& title_zh);

// The runners: project check, the command's precondition, the canvas entry and the
// repeatable last command.
void run_cad_edit_select(MainWindow& w);
void run_cad_edit_delete(MainWindow& w);
void run_cad_edit_copy(MainWindow& w);
void run_cad_edit_move(MainWindow& w);
void run_cad_edit_rotate(MainWindow& w);
void run_cad_edit_scale(MainWindow& w);
void run_cad_edit_mirror(MainWindow& w);
void run_cad_edit_offset(MainWindow& w);
void run_cad_edit_trim(MainWindow& w);
void run_cad_edit_extend(MainWindow& w);
// The runners of the commands that need only the canvas (split, connect, text, smooth
// polyline).
void run_cad_edit_split(MainWindow& w);
void run_cad_edit_connect(MainWindow& w);
void run_cad_edit_text(MainWindow& w);
void run_cad_edit_smooth_polyline(MainWindow& w);
