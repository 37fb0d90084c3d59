// The Profile menu: the line picked in the drawing or loaded from a DXF or TXT file, and
// the hand-over from the canvas to the profile settings.
#include "app/main_window.h"

#include "canvas/drawing_widget.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "input/tool_registry.h"
#include "profile/profile_tool.h"
#include "profile/profile_line_readers.h"
#include "profile/profile_loaded_line_command.h"
#include "profile/profile_settings_dialog.h"
#include "surface/main_window_surface_host.h"

#include <QDialog>
#include <QStatusBar>

#include <algorithm>
#include <exception>

namespace {

// Feeds a line to the profile tool and opens the profile settings for a chosen line. The line is
// picked in the drawing or read from a file. Both file commands run through load_profile_line,
// which takes its texts and reader from a LineSource, adds the line to the drawing as a command
// and starts ProfileTool with its points. A TXT line may first have its axes exchanged to fit the
// survey points. The settings dialog is held in _profile_settings_dlg, and opening another one
// deletes it first.
const Tr3 kProfileTitle{"Профиль", "Profile", "縱斷面"};
const Tr3 kErrorTitle{"Ошибка", "Error", "錯誤"};

QString text_of(const MainWindow& mw, const Tr3& t) { return mw._tr(t.ru, t.en, t.zh); }

// The text is taken by value because replace edits it in place. "Failed to load line from DXF: {}"
// with the reason "unknown error" becomes "Failed to load line from DXF: unknown error".
QString with_reason(QString text, const QString& reason) { return text.replace(QStringLiteral("{}"), reason); }

// Rethrows the stored exception to get its type back, so that one catch (...) at the caller can
// still report what(). The pointer must not be null, hence the calls with std::current_exception()
// inside a catch block.
QString reason_of(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool has_visible_line(const MainWindow& mw)
{
    namespace ek = element_keys;
    // Elements with draw off do not count, so a model whose lines are all hidden is treated as
    // having none.
    return std::any_of(mw.project().draw_elements.begin(), mw.project().draw_elements.end(), [](const DrawElementPtr& e) {
        return e && e->draw && (e->element_type == ek::type_line || e->element_type == ek::type_polyline);
    });
}

// How a file source differs: its dialog, reader and texts.
struct LineSource {
    const char* source; // "DXF" or "TXT"
    Tr3 dialog_title, filter, load_failed, no_line, last_command;
    LoadedPolyline (*read)(const QString& path);
};

LoadedPolyline read_txt(const QString& path) { return load_polyline_from_txt_file(path); }

const LineSource kDxfSource{
    "DXF",
    {"Выберите DXF файл с линией", "Select DXF file with a line", "選擇包含線的 DXF 文件"},
    {"DXF файлы (*.dxf);;Все файлы (*.*)", "DXF files (*.dxf);;All files (*.*)", "DXF 文件 (*.dxf);;所有文件 (*.*)"},
    {"Не удалось загрузить линию из DXF: {}", "Failed to load line from DXF: {}", "無法從 DXF 載入線：{}"},
    {"DXF не содержит подходящей линии/полилинии/дуги.", "DXF does not contain a suitable line/polyline/arc.",
     "DXF 不包含合適的線/多段線/圓弧。"},
    {"Загрузить линию из DXF", "Load line from DXF", "從 DXF 載入線"},
    &load_polyline_from_dxf};

// load_profile_line recognises this source by its address, so a copy of it would skip the axis
// fitting.
const LineSource kTxtSource{
    "TXT",
    {"Выберите TXT файл с линией", "Select TXT file with a line", "選擇包含線的 TXT 文件"},
    {"Текстовые файлы (*.txt);;Все файлы (*.*)", "Text files (*.txt);;All files (*.*)", "文本文件 (*.txt);;所有文件 (*.*)"},
    {"Не удалось загрузить линию из TXT: {}", "Failed to load line from TXT: {}", "無法從 TXT 載入線：{}"},
    {"TXT не содержит корректных координат линии (нужно минимум 2 точки).",
     "TXT does not contain valid line coordinates (need at least 2 points).", "TXT 不包含有效的線坐標（至少需要 2 個點）。"},
    {"Загрузить линию из TXT", "Load line from TXT", "從 TXT 載入線"},
    &read_txt};

const Tr3 kAxisNotice{"Внимание: TXT интерпретирован как [Восток, Север] для совпадения с областью проекта.",
                      "Notice: TXT was interpreted as [East, North] to match the project area.",
                      "注意：為匹配項目範圍，TXT 按 [東, 北] 解析。"};
const Tr3 kAxisOutside{
    "Линия из TXT загружена, но её координаты не попадают в область текущего проекта.\nПроверьте систему координат и "
    "порядок столбцов (Север/Восток).\n\nПодсказка: откройте проектные точки и сравните диапазоны координат.",
    "TXT line loaded, but its coordinates do not fall within the current project area.\nCheck coordinate system and "
    "column order (North/East).",
    "TXT 線已載入，但座標不在當前項目範圍內。\n請檢查坐標系與列順序（北/東）。"};

// The survey points' box, or nothing without points.
std::optional<PlanBox> points_box(const MainWindow& mw)
{
    std::optional<PlanBox> box;
    for (const PointPtr& p : mw.project().points) {
        if (!p)
            continue;
        // The first point that is not null seeds the box; starting from zeros would stretch it to
        // the origin. Points at east 100, north 200 and east 150, north 180 give east 100 to 150
        // and north 180 to 200.
        if (!box)
            box = PlanBox{p->east, p->north, p->east, p->north};
        box->min_e = std::min(box->min_e, p->east);
        box->max_e = std::max(box->max_e, p->east);
        box->min_n = std::min(box->min_n, p->north);
        box->max_n = std::max(box->max_n, p->north);
    }
    return box;
}

// The TXT line east-north or exchanged, whichever fits the project; true when exchanged.
bool fit_txt_line_to_project(MainWindow& mw, LoadedPolyline& line)
{
    try {
        const std::optional<PlanBox> box = points_box(mw);
        // Without points there is nothing to compare the line with, so it keeps the order of the
        // file.
        if (!box)
            return false;
        const TxtAxisChoice choice = choose_txt_line_axes(line, *box);
        if (choice.exchanged && mw.statusBar)
            mw.statusBar->showMessage(text_of(mw, kAxisNotice));
        // Only a warning: the line is still taken over and the load goes on.
        if (choice.outside)
            mw.dialogs().warning(&mw, text_of(mw, kProfileTitle), text_of(mw, kAxisOutside));
        // Assigned after the messages, so an exception in any step above leaves the line as it was
        // read.
        line = choice.line;
        return choice.exchanged;
    } catch (...) {
        return false;
    }
}

// The self argument is the menu method that called, kept so that repeating the last command runs
// the whole load again, file dialog included.
void load_profile_line(MainWindow& mw, const LineSource& src, void (MainWindow::*self)())
{
    if (!mw.check_project_exists())
        return;
    const QString path =
        mw.dialogs().get_open_file_name(&mw, text_of(mw, src.dialog_title), mw.get_initial_directory(), text_of(mw, src.filter));
    if (path.isEmpty())
        return;
    LoadedPolyline line;
    try {
        line = src.read(path);
    } catch (...) {
        mw.dialogs().critical(&mw, text_of(mw, kErrorTitle), with_reason(text_of(mw, src.load_failed), reason_of(std::current_exception())));
        return;
    }
    // A file that was read without an exception can still hold no usable line; one point gives no
    // direction to cut along.
    if (line.points.size() < 2) {
        mw.dialogs().warning(&mw, text_of(mw, kProfileTitle), text_of(mw, src.no_line));
        return;
    }
    const bool exchanged = &src == &kTxtSource && fit_txt_line_to_project(mw, line);
    // An exception here does not end the load, because the tool below works from the line itself
    // and not from the drawn element.
    try {
        mw.execute_command(std::make_unique<_AddProfileLoadedLine>(
            drawing_tools::workbench_draw_host(&surface_host(mw)),
            make_profile_loaded_line_element(line, QString::fromLatin1(src.source))));
    } catch (...) {
    }
    // Without a canvas there is no tool to start, but the command above has already been executed.
    if (!mw.drawing_widget)
        return;
    try {
        canvas_tools(*mw.drawing_widget).get<ProfileTool>().start_with_polyline(line.points, line.original_flags);
    } catch (...) {
        return;
    }
    // The prompt replaces the status text; the exchange notice stays in front of it.
    if (exchanged && mw.statusBar)
        mw.statusBar->showMessage(text_of(mw, kAxisNotice) + QStringLiteral("  ") + mw.statusBar->currentMessage());
    MainWindow* win = &mw;
    // Reached only once the tool has started, so a cancelled or failed load does not become the
    // last command.
    mw.set_last_command(text_of(mw, src.last_command), std::function<void()>([win, self] { (win->*self)(); }), true);
}

} // namespace

void MainWindow::menu_profile_select_line_in_model()
{
    if (!check_project_exists())
        return;
    // Checked before the tool starts, so the user is not asked to pick from a drawing with no line
    // to pick.
    if (!has_visible_line(*this)) {
        dialogs().information(this, text_of(*this, kProfileTitle),
                              _tr("В модели нет линий/полилиний.\nСначала создайте линию (CAD-инструменты → Рисование → "
                                  "Отрезок/Полилиния).",
                                  "There are no lines/polylines in the model.\nCreate a line first (CAD Tools → Drawing "
                                  "→ Line/Polyline).",
                                  "模型中沒有線/多段線。\n請先創建線（CAD 工具 → 繪圖 → 線段/多段線）。"));
        return;
    }
    if (!drawing_widget)
        return;
    try {
        canvas_tools(*drawing_widget).get<ProfileTool>().start_select_line();
    } catch (...) {
        return;
    }
    MainWindow* win = this;
    // Set after the tool has started; an exception above returns early and leaves the last command
    // as it was.
    set_last_command(_tr("Выбрать линию в модели", "Select line in model", "在模型中選擇線"),
                     std::function<void()>([win] { win->menu_profile_select_line_in_model(); }), true);
}

void MainWindow::menu_profile_load_line_from_dxf()
{
    load_profile_line(*this, kDxfSource, &MainWindow::menu_profile_load_line_from_dxf);
}

void MainWindow::menu_profile_load_line_from_txt()
{
    load_profile_line(*this, kTxtSource, &MainWindow::menu_profile_load_line_from_txt);
}

namespace {

// Opens a new dialog for the selection; the one opened before is deleted first.
void open_profile_settings_dialog(MainWindow* main_window, const ProfileSelection& selection)
{
    // The member holds one dialog, so the old one must go before the new pointer is stored.
    main_window->_close_profile_settings_dialog();
    auto* dlg = new ProfileSettingsDialog(&surface_host(*main_window), selection);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    main_window->_profile_settings_dlg = dlg;
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

} // namespace

void MainWindow::open_profile_settings_from_canvas(const std::vector<QPointF>& polyline_points,
                                                   const std::vector<bool>& original_flags,
                                                   const QPointF& start_click_world)
{
    try {
        // Points, flags and the start click are bundled into one selection, and an exception while
        // the dialog is built ends in the error box below.
        open_profile_settings_dialog(this, ProfileSelection{polyline_points, original_flags, start_click_world});
    } catch (...) {
        dialogs().critical(this, text_of(*this, kErrorTitle),
                           with_reason(_tr("Не удалось открыть настройки профиля: {}", "Failed to open profile settings: {}",
                                           "無法打開縱斷面設置：{}"),
                                       reason_of(std::current_exception())));
    }
}

// Also called when the project is emptied or replaced, so it must cope with no dialog being open;
// it then does nothing.
void MainWindow::_close_profile_settings_dialog()
{
    if (QDialog* old = _profile_settings_dlg.data()) {
        // Cleared before the delete, so that code running during the destruction does not find the
        // dying dialog through the member. The delete is immediate, so this must not be called
        // from one of the dialog's own handlers.
        _profile_settings_dlg = nullptr;
        delete old;
    }
}
