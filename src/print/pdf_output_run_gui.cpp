/*
 * Drives one PDF print from the sheet check to the closing message, and builds the copy of the
 * model that the export reads. run_pdf_output leads: it checks the sheet choice, asks for the
 * path, opens the busy box, holds the autosave timer, takes the snapshot and only then starts the
 * export. pdf_print_snapshot fills the copy through the copy_ helpers, which duplicate points and
 * element data because events handled between pages may change the model. An exception after the
 * check has begun closes the busy box and ends in an error message.
 */
#include "print/pdf_output_run_gui.h"

#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/format_defaults.h"
#include "app/menu_bar_fields.h"
#include "app/point_commands.h"
#include "app/settings_document.h"
#include "app/timer_hold.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "model/numbers.h"
#include "print/tiled_pdf_export.h"
#include "selection/scene_object_key.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <variant>

namespace {

// Gives null when the box cannot be built. The print then goes on without one, since
// report_progress accepts a null box.
std::unique_ptr<QProgressDialog> open_progress(const Workbench& bench, QWidget* runner)
{
    try {
        auto p = std::make_unique<QProgressDialog>(runner);
        p->setLabelText(bench.tr("Создание PDF...", "Creating PDF...", "正在生成 PDF…"));
        // The callback in run_pdf_output returns true whatever happens in this box, so a cancel
        // button would have no way to reach the export.
        p->setCancelButton(nullptr);
        p->setWindowTitle(bench.tr("Печать PDF", "PDF print", "PDF 打印"));
        p->setWindowModality(Qt::WindowModal);
        // Equal ends of the range make the bar a plain busy indicator; report_progress sets a real
        // maximum once the number of sheets is known.
        p->setRange(0, 0);
        p->setMinimumDuration(300);
        p->setMinimumWidth(450);
        p->setValue(0);
        p->show();
        return p;
    } catch (...) {
        return nullptr;
    }
}

// Swallows whatever the box or an event handler throws, so trouble with the display does not stop
// the export that calls this between sheets. A total of 0 leaves the bar in its busy state and the
// label unchanged.
void report_progress(const Workbench& bench, QProgressDialog* p, int done, int total, int sheet_no)
{
    try {
        if (p) {
            if (total > 0 && p->maximum() != total)
                p->setMaximum(total);
            p->setValue(done);
            if (total > 0 && sheet_no > 0)
                p->setLabelText(bench.tr(QStringLiteral("Создание PDF... Лист %1 из %2"),
                                         QStringLiteral("Creating PDF... Sheet %1 of %2"),
                                         QStringLiteral("正在生成 PDF… 第 %1 / %2 張"))
                                    .arg(sheet_no)
                                    .arg(total));
        }
        // Runs for a null box too, so that windows repaint during the export. Handlers and timers
        // run inside this call, which is why the export must work on the snapshot and not on the
        // live model.
        QCoreApplication::processEvents();
    } catch (...) {
    }
}

// Null entries are dropped, so positions may shift: {A, null, B} gives two copies. A point listed
// twice becomes two separate copies, unlike in copy_tin.
std::vector<PointPtr> copied_points(const std::vector<PointPtr>& pts)
{
    std::vector<PointPtr> out;
    out.reserve(pts.size());
    for (const PointPtr& p : pts)
        if (p)
            out.push_back(std::make_shared<Point>(*p));
    return out;
}

// The memberwise copy is given a fresh data map made of deep copies, so a nested list edited in
// the model during the export does not change the printed element.
DrawElementPtr copied_element(const DrawElement& e)
{
    auto c = std::make_shared<DrawElement>(e);
    DataMap data;
    for (const auto& [k, v] : e.data)
        data.set(k, v.deep_copy());
    c->data = std::move(data);
    return c;
}

// An action the menu does not have counts as switched off.
bool checked(const QAction* a)
{
    return a && a->isChecked();
}

// Reads the switches once, while the snapshot is taken; a switch toggled during the export has no
// effect on the sheets still to come.
PdfPlanLayers plan_layers(Workbench& bench)
{
    // Without a menu bar no switch is on.
    static const MenuBarFields none;
    const MenuBarFields* fields = bench.menu_bar_fields();
    const MenuBarFields& f = fields ? *fields : none;
    PdfPlanLayers l;
    l.boundaries = checked(f.action_surface_contours);
    l.contours = checked(f.action_contours);
    l.draw = checked(f.action_draw);
    l.symbols = checked(f.action_symbols);
    l.structure_lines = checked(f.action_structure_lines);
    l.grid = checked(f.action_grid);
    l.tin = checked(f.action_tin_surface);
    l.points = checked(f.action_points);
    l.point_name = checked(f.action_point_name);
    l.point_height = checked(f.action_point_height);
    l.point_desc = checked(f.action_point_desc);
    return l;
}

// A missing, non-numeric or non-finite setting gives 2 passes.
int smoothing_passes(const DataMap& settings)
{
    const DataValue* v = settings.find(QStringLiteral("chaikin_iterations"));
    if (!v || !v->is_number() || !std::isfinite(v->to_double()))
        return 2;
    // Clamped while still a double, because converting one beyond the range of int is undefined.
    // The cast then cuts the fraction: 3.7 gives 3, 0.4 gives 1 and 9 gives 6.
    return static_cast<int>(std::clamp(v->to_double(), 1.0, 6.0));
}

// Copies with the height that labels show (a situational point takes the TIN's).
std::vector<PointPtr> copied_points_shown(Workbench& bench, const std::vector<PointPtr>& pts)
{
    std::vector<PointPtr> out = copied_points(pts);
    // Only the copies get the shown height; the model's points keep their own. No null test is
    // needed, since copied_points has dropped the null entries.
    for (const PointPtr& p : out)
        p->height = point_display_height(p.get(), bench);
    return out;
}

// The TIN with copied corners, each point copied once.
void copy_tin(const Project& p, PdfPrintSnapshot& s)
{
    // Keyed by the address of the model's point, so triangles that share a corner in the model
    // share its copy as well. The map is needed only during this call.
    std::unordered_map<const Point*, PointPtr> copies;
    const auto copy_of = [&copies](const PointPtr& p) {
        // The first lookup inserts a null pointer, which is filled through the reference; later
        // lookups find the copy. A corner keeps its stored height, not the one copied_points_shown
        // would write.
        PointPtr& c = copies[p.get()];
        if (!c)
            c = std::make_shared<Point>(*p);
        return c;
    };
    for (const TinTriangle& t : p.tin_triangles.vec()) {
        // A triangle lacking a corner is left out of both lists, so entry i of tin_triangles and
        // entry i of tin_surface remain the same triangle.
        if (!(t[0] && t[1] && t[2]))
            continue;
        s.tin_triangles.push_back({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                                   QPointF(t[2]->east, t[2]->north)});
        s.tin_surface.push_back(TinTriangle{{copy_of(t[0]), copy_of(t[1]), copy_of(t[2])}});
    }
}

// The terrain model of the sheets: points and the records that refer to them.
void copy_terrain(Workbench& bench, PdfPrintSnapshot& s)
{
    const Project& p = bench.project();
    s.points = copied_points_shown(bench, p.points.vec());
    copy_tin(p, s);
    for (const StructuralLineEntry& e : p.structural_lines.vec()) {
        const StructuralLine* line = std::get_if<StructuralLine>(&e);
        // The list holds a variant; entries of another kind than StructuralLine are passed over.
        if (!line)
            continue;
        PdfStructuralLine out;
        for (const PointPtr& p : line->base)
            if (p)
                out.base.emplace_back(p->east, p->north);
        // The base above is reduced to positions, while the generated points stay whole points and
        // carry the height their labels show.
        out.generated = copied_points_shown(bench, line->generated);
        s.structural_lines.push_back(std::move(out));
    }
    if (p.grid_nodes)
        s.grid_nodes = *p.grid_nodes;
    const DataMap* contour_settings = bench.contour_display_settings();
    // Without display settings an empty map is passed, which leads smoothing_passes to its default
    // of 2.
    s.contour_smoothing_passes = smoothing_passes(contour_settings ? *contour_settings : DataMap());
    const DrawingFormatValues* defaults = bench.format_values();
    const PointStyle style = current_point_style(defaults ? *defaults : DrawingFormatValues());
    s.point_format = style.point_format;
    s.point_size_mm = style.point_size_mm;
    s.point_color = style.point_color;
}

// Copies the sign records list by list. No name goes with a point sign family, so its place in
// point_signs is what tells it apart: the order below must stay, and an empty family still takes
// its place. Line signs carry their name with them.
void copy_signs(Workbench& bench, PdfPrintSnapshot& s)
{
    const Project& p = bench.project();
    for (const ModelList<PointSignPlacement>* family :
         {&p.geodetic_symbols, &p.geological_symbols, &p.structure_symbols, &p.networks_symbols,
          &p.roads_symbols, &p.hydro_symbols, &p.landmark_symbols, &p.trees_symbols})
        s.point_signs.push_back(family->vec());
    const std::pair<QString, const ModelList<LineSignRecord>*> lines[] = {
        {QStringLiteral("lines_networks"), &p.lines_networks_symbols},
        {QStringLiteral("lines_fences"), &p.lines_fences_symbols},
        {QStringLiteral("lines_vegetation"), &p.lines_vegetation_symbols},
        {QStringLiteral("lines_walls"), &p.lines_walls_symbols},
        {QStringLiteral("lines_railways"), &p.lines_railways_symbols},
    };
    for (const auto& [prefix, list] : lines)
        s.line_signs.emplace_back(prefix, list->vec());
    // The overrides come from the canvas's project, and here they are taken for objects of every
    // kind; without a canvas none are set.
    if (ModeCanvas* canvas = mode_canvas(bench))
        s.sign_style_overrides = SceneStyleOverrideMap(canvas->project().scene_object_style_overrides.entries());
}

// Points that are null or have a non-finite coordinate are dropped, so the result may be shorter
// than the contour, even empty. The ring is not closed here.
std::vector<QPointF> plan_points(const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    for (const PointPtr& p : pts)
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            out.emplace_back(p->east, p->north);
    return out;
}

void copy_areas(const Project& p, PdfPrintSnapshot& s)
{
    const std::pair<const char*, const ModelList<AreaSymbolRecord>*> lists[] = {
        {"forest_areas", &p.forest_areas},         {"sparse_forest_areas", &p.sparse_forest_areas},
        {"forest_regrowth_areas", &p.forest_regrowth_areas}, {"windfall_areas", &p.windfall_areas},
        {"clearcut_areas", &p.clearcut_areas},     {"forest_dxf_areas", &p.forest_dxf_areas},
        {"bush_dxf_areas", &p.bush_dxf_areas},     {"herb_dxf_areas", &p.herb_dxf_areas},
        {"garden_dxf_areas", &p.garden_dxf_areas}, {"aquatic_dxf_areas", &p.aquatic_dxf_areas},
        {"surface_dxf_areas", &p.surface_dxf_areas}, {"landslide_areas", &p.landslide_areas},
        {"grass_areas", &p.grass_areas},           {"tall_grass_areas", &p.tall_grass_areas},
        {"garden_areas", &p.garden_areas},         {"reed_areas", &p.reed_areas},
        {"bush_areas", &p.bush_areas},             {"lawn_areas", &p.lawn_areas},
        {"stone_areas", &p.stone_areas},           {"gravel_areas", &p.gravel_areas},
        {"boulder_areas", &p.boulder_areas},       {"talus_areas", &p.talus_areas},
        {"bog_areas", &p.bog_areas},
    };
    for (const auto& [name, list] : lists) {
        // The lookup creates the entry, so each name of the table is present in the snapshot even
        // when its list is empty.
        std::vector<PdfArea>& out = s.areas[QString::fromLatin1(name)];
        for (const AreaSymbolRecord& r : list->vec())
            out.push_back({plan_points(r.contour), r.symbol_id, r.block_name, r.circles, r.stored});
    }
    // The index is the kind of relief from here on: 0 cliff, 1 rock, 2 slope, 3 fortified slope.
    // Reordering this array would give the records another kind.
    const ModelList<ReliefSymbolRecord>* relief[] = {&p.cliff_symbols, &p.rock_symbols, &p.slope_symbols,
                                                     &p.slope_fortified_symbols};
    for (std::size_t i = 0; i < 4; ++i)
        for (const ReliefSymbolRecord& r : relief[i]->vec())
            s.relief[i].push_back({plan_points(r.upper), plan_points(r.lower), r.strokes, r.circles});
}

} // namespace

// Must run on the thread that owns the model, in one go and without handling events, so that its
// parts belong to one state. Boundaries and style overrides come from the canvas's project, the
// rest from the bench's; without a canvas those two stay empty.
PdfPrintSnapshot pdf_print_snapshot(Workbench& bench)
{
    const Project& p = bench.project();
    ModeCanvas* canvas = mode_canvas(bench);
    PdfPrintSnapshot s;
    s.language = bench.settings().language;
    s.survey_scale = p.survey_scale;
    if (canvas)
        for (const std::vector<PointPtr>& b : canvas->project().completed_contours)
            s.boundaries.push_back(copied_points(b));
    for (const DrawElementPtr& e : p.draw_elements)
        if (e)
            s.draw_elements.push_back(copied_element(*e));
    s.elevation_contours = p.elevation_contours.vec();
    s.layers = plan_layers(bench);
    copy_terrain(bench, s);
    copy_signs(bench, s);
    copy_areas(p, s);
    // The print restyles drawing elements and their parts only.
    if (canvas)
        for (const auto& [key, style] : canvas->project().scene_object_style_overrides.entries())
            if (key.kind == QLatin1String("draw"))
                s.style_overrides.entries.emplace_back(scene_key_to_data(key), style);
    return s;
}

QString _default_pdf_name(const Project& project)
{
    // Trimmed first, so a name of nothing but spaces also becomes "project.pdf".
    const QString name = project.project_name.trimmed();
    return (name.isEmpty() ? QStringLiteral("project") : name) + QStringLiteral(".pdf");
}

// The proposed name is put into the initial folder when there is one. If finding that folder
// throws, the bare file name is proposed instead, so the prompt still opens.
std::optional<QString> _ask_save_path(Workbench& bench, QWidget* runner)
{
    QString proposed = _default_pdf_name(bench.project());
    try {
        const QString folder = bench.initial_directory();
        if (!folder.isEmpty())
            proposed = QDir(folder).filePath(proposed);
    } catch (...) {
    }
    const QString path = bench.dialog_service()->get_save_file_name(
        runner, bench.tr("Сохранить PDF", "Save PDF", "保存 PDF"), proposed,
        bench.tr("PDF файлы (*.pdf)", "PDF files (*.pdf)", "PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void run_pdf_output(Workbench& bench, QWidget* runner, const std::function<PdfPrintSettings()>& settings,
                    const std::optional<std::set<int>>& selected_sheets, bool center, bool fit_to_sheet)
{
    // Declared outside the try block so that both handlers can close the box before they show a
    // message.
    std::unique_ptr<QProgressDialog> progress;
    DialogService& dialogs = *bench.dialog_service();
    try {
        // Too many sheets, or none: refused before the user has chosen a file.
        if (ModeCanvas* canvas = mode_canvas(bench))
            check_pdf_output(canvas->project().completed_contours.vec(), settings(), selected_sheets, center,
                             fit_to_sheet);
        const std::optional<QString> path = _ask_save_path(bench, runner);
        if (!path)
            return;
        progress = open_progress(bench, runner);
        // The model is copied before the first page: the events processed between pages
        // run timers, and the file must show one state of the plan.
        TimerHold hold_autosave(bench.autosave_timer());
        // Taken after the timer is held and before the first progress call, which is the first to
        // handle events. The hold lasts to the end of the try block, so it is over by the time a
        // handler below runs.
        const PdfPrintSnapshot snap = pdf_print_snapshot(bench);
        QProgressDialog* p = progress.get();
        int failed = 0;
        // The settings are asked for a second time here: the check before the prompt used its own
        // copy, and the values may have changed while the prompt was open.
        const int pages = export_tiled_pdf(
            snap, *path, settings(), selected_sheets,
            [&bench, p](int done, int total, int sheet_no) {
                report_progress(bench, p, done, total, sheet_no);
                return true;
            },
            center, fit_to_sheet, &failed);
        // The window-modal busy box has to go before the result is shown. The callback's raw
        // pointer to it is no longer used, as the export has returned.
        progress.reset();
        // One pass over both places: a "%2" in the file name stays as typed.
        QString text = bench.tr(QStringLiteral("Создан PDF: %1\nЛистов: %2"), QStringLiteral("PDF created: %1\nSheets: %2"),
                                QStringLiteral("已生成 PDF：%1\n頁數：%2"))
                           .arg(*path, QString::number(pages));
        // Objects a guarded drawer could not print are named in the log; the user is told
        // how many there were.
        if (failed > 0)
            text += fmt_braces(bench.tr("\n\nНе удалось напечатать объектов: {} (подробности в журнале).",
                                        "\n\nObjects that could not be printed: {} (details in the log).",
                                        "\n\n無法打印的對象：{}（詳見日誌）。"),
                               static_cast<long long>(failed));
        dialogs.information(runner, bench.tr("Готово", "Done", "完成"), text);
    } catch (const std::exception& e) {
        progress.reset();
        try {
            dialogs.critical(runner, bench.tr("Ошибка", "Error", "錯誤"), exception_message(e));
        } catch (...) {
        }
    } catch (...) {
        // Reached for a thrown object that is no std::exception and so has no message to show. A
        // failure of the message box itself is dropped, which keeps the exception from leaving
        // this function.
        progress.reset();
        try {
            dialogs.critical(runner, bench.tr("Ошибка", "Error", "錯誤"), QStringLiteral("unknown error"));
        } catch (...) {
        }
    }
}
