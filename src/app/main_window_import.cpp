// Point import from text, DXF and GeoJSON files: the window flows around the readers of
// app/point_import. All three append through the undoable LoadPointsCommand, and the
// success box is shown only when that command was applied.
#include "app/main_window.h"

#include "app/menu_texts.h"
#include "app/point_commands.h"
#include "app/point_import.h"
#include "canvas/drawing_widget.h"
#include "model/numbers.h"

#include <QFile>
#include <QLabel>

#include <cstdio>

namespace {

// Converts the line to UTF-8 and flushes after the newline, so the text appears at once even when
// stdout is a pipe or file that the C library buffers.
void print_line(const QString& line)
{
    // The temporary byte array lives until the end of this statement, so the pointer from
    // constData stays valid during the write.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Warnings go to stdout and do not stop the import; the caller receives whatever points were
// parsed, possibly none.
std::vector<PointPtr> MainWindow::parse_points_from_text(const QString& text)
{
    point_import::TextParseResult r = point_import::parse_points_text(text);
    for (const QString& warning : r.warnings)
        print_line(warning);
    // A member of a local is not moved implicitly on return, so the explicit move spares a copy of
    // the vector.
    return std::move(r.points);
}

// Hands the reader the next number derived from the points already in the project. An error goes
// to stdout and not into a box, and the points in the result are still returned, so a caller that
// needs to know about failure has to check for an empty vector.
std::vector<PointPtr> MainWindow::parse_points_from_dxf(const QString& file_path)
{
    point_import::DxfParseResult r = point_import::parse_points_dxf(file_path, point_import::next_point_number(project().points.vec()));
    if (!r.error.isEmpty())
        print_line(QStringLiteral("Error parsing DXF file: ") + r.error);
    return std::move(r.points);
}

// Takes the vector by value so that the caller can move it in; the command then holds the points.
// The result is that of execute_command, and the import flows skip their after-steps when it is
// false.
bool MainWindow::_apply_point_load(std::vector<PointPtr> loaded)
{
    auto command = std::make_unique<LoadPointsCommand>(this, std::move(loaded));
    return execute_command(std::move(command));
}

namespace {

// The after-steps of a text or DXF load that the command applied.
void after_load(MainWindow& w, const std::vector<PointPtr>& loaded, const Tr3& box_text, const char* last_command,
                void (MainWindow::*again)())
{
    w.dialogs().information(&w, tr3(w.language, import_text::load_done_title),
                            fmt_braces(tr3(w.language, box_text), static_cast<qint64>(loaded.size())));
    // Requires a non-empty vector, because front() on an empty one is undefined. Both callers
    // return on an empty load before they get here.
    const Point& first = *loaded.front();
    try {
        // If the regular status bar update throws, the two labels are written directly, each
        // behind its own null check, and the remaining after-steps still run.
        w.update_statusbar_coords(first.north, first.east);
    } catch (...) {
        if (w.nord_label)
            w.nord_label->setText(QStringLiteral("North: ") + fixed(first.north, 3));
        if (w.east_label)
            w.east_label->setText(QStringLiteral("East: ") + fixed(first.east, 3));
    }
    // The project now has points, which is enough to enable "save as" even for a project without a
    // name.
    w.update_menu_state();
    MainWindow* win = &w;
    // The stored action captures the raw window pointer and the member pointer, so repeating the
    // command runs the complete flow again, file dialog included. It must not be run after the
    // window is gone.
    w.set_last_command(QString::fromUtf8(last_command), std::function<void()>([win, again] { (win->*again)(); }));
}

} // namespace

void MainWindow::load_points_from_txt()
{
    if (!check_project_exists())
        return;
    const QString path = dialogs().get_open_file_name(this, tr3(language, ui_text::txt_dialog_title),
                                                      get_initial_directory(), tr3(language, ui_text::txt_dialog_filter));
    // An empty path means the dialog was cancelled, so the flow ends without a message.
    if (path.isEmpty())
        return;
    // Read, decoded and parsed as parse_points_from_text would, in parallel parts.
    point_import::TextParseResult parsed;
    try {
        parsed = point_import::read_points_text_file_parsed(path);
    } catch (const std::exception& e) {
        dialogs().critical(this, tr3(language, import_text::error_title),
                           tr3(language, import_text::read_failed) + QLatin1Char('\n') + QString::fromUtf8(e.what()));
        return;
    }
    // Printed before the empty check, so a file that gives no points still leaves its warnings on
    // the console.
    for (const QString& warning : parsed.warnings)
        print_line(warning);
    std::vector<PointPtr> loaded = std::move(parsed.points);
    if (loaded.empty()) {
        dialogs().warning(this, tr3(language, import_text::warning_title), tr3(language, import_text::txt_none));
        return;
    }
    // Must be taken before the move below, which gives the original vector away; after_load needs
    // the count and the first point.
    const std::vector<PointPtr> copy = loaded;
    if (!_apply_point_load(std::move(loaded)))
        return;
    after_load(*this, copy, import_text::txt_loaded, ui_text_ru::txt_last_command, &MainWindow::load_points_from_txt);
}

void MainWindow::menu_points_load_dxf()
{
    if (!check_project_exists())
        return;
    const QString path = dialogs().get_open_file_name(this, tr3(language, ui_text::dxf_dialog_title),
                                                      get_initial_directory(), tr3(language, ui_text::dxf_dialog_filter));
    if (path.isEmpty())
        return;
    // A parse error with no points ends in the same "none" warning as a drawing without points;
    // the error text itself is on stdout.
    std::vector<PointPtr> loaded = parse_points_from_dxf(path);
    if (loaded.empty()) {
        dialogs().warning(this, tr3(language, import_text::warning_title), tr3(language, import_text::dxf_none));
        return;
    }
    const std::vector<PointPtr> copy = loaded;
    if (!_apply_point_load(std::move(loaded)))
        return;
    after_load(*this, copy, import_text::dxf_loaded, ui_text_ru::dxf_last_command, &MainWindow::menu_points_load_dxf);
}

void MainWindow::menu_points_load_geojson()
{
    if (!check_project_exists())
        return;
    const QString title = tr3(language, ui_text::geojson_title);
    const QString path =
        dialogs().get_open_file_name(this, title, get_initial_directory(), tr3(language, ui_text::geojson_filter));
    if (path.isEmpty())
        return;
    // Opened without the text flag, so the parser receives the file's bytes without line-end
    // translation.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().critical(this, title, fmt_braces(tr3(language, ui_text::geojson_load_error), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    const point_import::GeoJsonParseResult r =
        point_import::parse_points_geojson(bytes, point_import::next_point_number(project().points.vec()));
    // A parse error gives a critical box with the reader's text, a wrong structure gives a
    // warning, and both return before the project is touched.
    switch (r.status) {
    case point_import::GeoJsonStatus::error:
        dialogs().critical(this, title, fmt_braces(tr3(language, ui_text::geojson_load_error), r.error));
        return;
    case point_import::GeoJsonStatus::invalid_structure:
        dialogs().warning(this, title, tr3(language, ui_text::geojson_invalid));
        return;
    case point_import::GeoJsonStatus::ok:
        break;
    }
    if (r.points.empty()) {
        dialogs().information(this, title, tr3(language, ui_text::geojson_no_points));
        return;
    }
    const qint64 count = static_cast<qint64>(r.points.size());
    // The result is const, so the points are copied into the command here and r stays intact for
    // the message below.
    if (!_apply_point_load(r.points))
        return;
    // Zero heights still counts as a successful load, but it is reported as a warning. With 10
    // points of which 4 have heights the information box receives 10 and 4; with none it is the
    // warning with 10.
    if (r.with_height == 0)
        dialogs().warning(this, title, fmt_braces(tr3(language, ui_text::geojson_no_heights), count));
    else
        dialogs().information(this, title,
                              fmt_braces(tr3(language, ui_text::geojson_loaded), count, static_cast<qint64>(r.with_height)));
    // The points are already applied at this stage, so a failing redraw is swallowed and not
    // reported as a failed import.
    try {
        if (drawing_widget)
            drawing_widget->refresh_view();
    } catch (...) {
    }
}
