/*
 * Turns an Editing command key into a running tool. run_cad_edit_command finds the key's row in
 * the built-in table, the row's runner names a ToolId, and run_menu_tool starts the tool from the
 * menu row of that id. A row without a runner leads to an information box instead. The lookup
 * takes the table as an argument, so another table goes through the same dispatch.
 */
#include "app/editing_registry_gui.h"

#include "app/menu_tool_table.h"
#include "app/starter_services.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QToolBar>

namespace {

// Keys are plain Latin-1, while the titles hold Cyrillic and Chinese and must be decoded as UTF-8.
// Leaving out the runner gives an empty std::function, which is how the dispatch recognises a
// command that has only a notice.
EditingCommandSpec row(const char* key, const char* ru, const char* en, const char* zh,
                       std::function<void(MainWindow&)> runner = {})
{
    return {QString::fromLatin1(key), QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(zh),
            std::move(runner)};
}

} // namespace

// Rows without a runner belong to commands whose runtime is not built yet; their runner
// goes into the row when it is (the canvas-only ones below are ready for it).
const std::vector<EditingCommandSpec>& EDITING_COMMAND_SPECS()
{
    // Built on the first call and constant afterwards, so references and pointers to its rows stay
    // valid for the rest of the run. Keys must be unique, since the lookups stop at the first
    // match.
    static const std::vector<EditingCommandSpec> table = {
        row("select", "Выбор объекта", "Select object", "選擇對象", run_cad_edit_select),
        row("delete", "Удалить", "Delete", "刪除", run_cad_edit_delete),
        row("copy", "Копировать", "Copy", "複製", run_cad_edit_copy),
        row("move", "Переместить", "Move", "移動", run_cad_edit_move),
        row("rotate", "Повернуть", "Rotate", "旋轉", run_cad_edit_rotate),
        row("scale", "Масштабировать", "Scale", "縮放", run_cad_edit_scale),
        row("mirror", "Зеркало", "Mirror", "鏡像", run_cad_edit_mirror),
        row("offset", "Подобие", "Offset", "偏移", run_cad_edit_offset),
        row("trim", "Обрезать до линии", "Trim to line", "修剪到線", run_cad_edit_trim),
        row("extend", "Удлинить до линии", "Extend to line", "延伸到線", run_cad_edit_extend),
        row("split", "Разделить", "Split", "分割", run_cad_edit_split),
        row("connect", "Соединить", "Connect", "連接", run_cad_edit_connect),
        row("text", "Редактировать текст", "Edit text", "編輯文字", run_cad_edit_text),
        row("smooth_polyline", "Сгладить полилинию", "Smooth polyline", "平滑多段線", run_cad_edit_smooth_polyline),
    };
    return table;
}

// Returns a pointer into the static table, which the caller must not delete, or null for an
// unknown key.
const EditingCommandSpec* find_editing_command_spec(const QString& key)
{
    for (const EditingCommandSpec& spec : EDITING_COMMAND_SPECS())
        if (spec.key == key)
            return &spec;
    return nullptr;
}

void run_cad_edit_command_in(MainWindow& w, const QString& key, const std::vector<EditingCommandSpec>& table)
{
    for (const EditingCommandSpec& spec : table) {
        if (spec.key != key)
            continue;
        // Calling an empty std::function would throw std::bad_function_call, so it is tested
        // first.
        if (spec.runner)
            spec.runner(w);
        else
            show_cad_editing_not_implemented(w, spec.title_ru, spec.title_en, spec.title_zh);
        // Stops at the first matching row; a second row with the same key would never run.
        return;
    }
}

void run_cad_edit_command(MainWindow& w, const QString& key) { run_cad_edit_command_in(w, key, EDITING_COMMAND_SPECS()); }

void show_cad_editing_not_implemented(MainWindow& w, const QString& title_ru, const QString& title_en,
                                      const QString& title_zh)
{
    // The box belongs to the workbench behind the window, which also translates the title and the
    // text.
    Workbench& wb = surface_host(w);
    wb.show_information(wb.tr(title_ru, title_en, title_zh),
                        wb.tr("Команда будет реализована отдельно, на следующем этапе.",
                              "This command will be implemented separately in the next step.",
                              "此命令將在下一步單獨實現。"));
}

// The result of menu_tool_row is dereferenced at once, so each ToolId used by these runners must
// have a row in the menu tool table.
void run_cad_edit_select(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_select)); }

// Delete and the transforms start their tools through their menu rows (Delete acts on a
// selection at once).
void run_cad_edit_delete(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_delete)); }
void run_cad_edit_copy(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_copy)); }
void run_cad_edit_move(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_move)); }
void run_cad_edit_rotate(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_rotate)); }
void run_cad_edit_scale(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_scale)); }
void run_cad_edit_mirror(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_mirror)); }
void run_cad_edit_offset(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_offset)); }

// Trim, Extend and the canvas-only Editing commands start their tools through their menu
// rows.
void run_cad_edit_trim(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_trim)); }
void run_cad_edit_extend(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_extend)); }
void run_cad_edit_split(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_split)); }
void run_cad_edit_connect(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_connect)); }
void run_cad_edit_text(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_text)); }
// A further command of this kind needs a ToolId with a menu row, a runner like this one and a row
// in the table above.
void run_cad_edit_smooth_polyline(MainWindow& w) { run_menu_tool(w, *menu_tool_row(ToolId::edit_smooth_polyline)); }
