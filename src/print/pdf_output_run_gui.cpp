#include "print/pdf_output_run_gui.h"

#include "app/errors.h"
#include "app/format_defaults.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "app/timer_hold.h"
#include "canvas/drawing_widget.h"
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

std::unique_ptr<QProgressDialog> open_progress(MainWindow& mw, QWidget* runner)
{
    try {
        auto p = std::make_unique<QProgressDialog>(runner);
        p->setLabelText(mw._tr("Создание PDF...", "Creating PDF...", "正在生成 PDF…"));
        p->setCancelButton(nullptr);
        p->setWindowTitle(mw._tr("Печать PDF", "PDF print", "PDF 打印"));
        p->setWindowModality(Qt::WindowModal);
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

void report_progress(MainWindow& mw, QProgressDialog* p, int done, int total, int sheet_no)
{
    try {
        if (p) {
            if (total > 0 && p->maximum() != total)
                p->setMaximum(total);
            p->setValue(done);
            if (total > 0 && sheet_no > 0)
                p->setLabelText(mw._tr(QStringLiteral("Создание PDF... Лист %1 из %2"),
                                       QStringLiteral("Creating PDF... Sheet %1 of %2"),
                                       QStringLiteral("正在生成 PDF… 第 %1 / %2 張"))
                                    .arg(sheet_no)
                                    .arg(total));
        }
        QCoreApplication::processEvents();
    } catch (...) {
    }
}

std::vector<PointPtr> copied_points(const std::vector<PointPtr>& pts)
{
    std::vector<PointPtr> out;
    out.reserve(pts.size());
    for (const PointPtr& p : pts)
        if (p)
            out.push_back(std::make_shared<Point>(*p));
    return out;
}

DrawElementPtr copied_element(const DrawElement& e)
{
    auto c = std::make_shared<DrawElement>(e);
    DataMap data;
    for (const auto& [k, v] : e.data)
        data.set(k, v.deep_copy());
    c->data = std::move(data);
    return c;
}

bool checked(const QAction* a)
{
    return a && a->isChecked();
}

PdfPlanLayers plan_layers(const MainWindow& mw)
{
    PdfPlanLayers l;
    l.boundaries = checked(mw.action_surface_contours);
    l.contours = checked(mw.action_contours);
    l.draw = checked(mw.action_draw);
    l.symbols = checked(mw.action_symbols);
    l.structure_lines = checked(mw.action_structure_lines);
    l.grid = checked(mw.action_grid);
    l.tin = checked(mw.action_tin_surface);
    l.points = checked(mw.action_points);
    l.point_name = checked(mw.action_point_name);
    l.point_height = checked(mw.action_point_height);
    l.point_desc = checked(mw.action_point_desc);
    return l;
}

int smoothing_passes(const DataMap& settings)
{
    const DataValue* v = settings.find(QStringLiteral("chaikin_iterations"));
    if (!v || !v->is_number() || !std::isfinite(v->to_double()))
        return 2;
    return static_cast<int>(std::clamp(v->to_double(), 1.0, 6.0));
}

// Copies with the height that labels show (a situational point takes the TIN's).
std::vector<PointPtr> copied_points_shown(MainWindow& mw, const std::vector<PointPtr>& pts)
{
    std::vector<PointPtr> out = copied_points(pts);
    for (const PointPtr& p : out)
        p->height = point_display_height(p, &mw);
    return out;
}

// The TIN with copied corners, each point copied once.
void copy_tin(const MainWindow& mw, PdfPrintSnapshot& s)
{
    std::unordered_map<const Point*, PointPtr> copies;
    const auto copy_of = [&copies](const PointPtr& p) {
        PointPtr& c = copies[p.get()];
        if (!c)
            c = std::make_shared<Point>(*p);
        return c;
    };
    for (const TinTriangle& t : mw.project().tin_triangles.vec()) {
        if (!(t[0] && t[1] && t[2]))
            continue;
        s.tin_triangles.push_back({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                                   QPointF(t[2]->east, t[2]->north)});
        s.tin_surface.push_back(TinTriangle{{copy_of(t[0]), copy_of(t[1]), copy_of(t[2])}});
    }
}

// The terrain model of the sheets: points and the records that refer to them.
void copy_terrain(MainWindow& mw, PdfPrintSnapshot& s)
{
    s.points = copied_points_shown(mw, mw.project().points.vec());
    copy_tin(mw, s);
    for (const StructuralLineEntry& e : mw.project().structural_lines.vec()) {
        const StructuralLine* line = std::get_if<StructuralLine>(&e);
        if (!line)
            continue;
        PdfStructuralLine out;
        for (const PointPtr& p : line->base)
            if (p)
                out.base.emplace_back(p->east, p->north);
        out.generated = copied_points_shown(mw, line->generated);
        s.structural_lines.push_back(std::move(out));
    }
    if (mw.project().grid_nodes)
        s.grid_nodes = *mw.project().grid_nodes;
    s.contour_smoothing_passes = smoothing_passes(mw.contour_display_settings);
    const PointStyle style = current_point_style(mw);
    s.point_format = style.point_format;
    s.point_size_mm = style.point_size_mm;
    s.point_color = style.point_color;
}

void copy_signs(const MainWindow& mw, PdfPrintSnapshot& s)
{
    for (const ModelList<PointSignPlacement>* family :
         {&mw.project().geodetic_symbols, &mw.project().geological_symbols, &mw.project().structure_symbols, &mw.project().networks_symbols,
          &mw.project().roads_symbols, &mw.project().hydro_symbols, &mw.project().landmark_symbols, &mw.project().trees_symbols})
        s.point_signs.push_back(family->vec());
    const std::pair<QString, const ModelList<LineSignRecord>*> lines[] = {
        {QStringLiteral("lines_networks"), &mw.project().lines_networks_symbols},
        {QStringLiteral("lines_fences"), &mw.project().lines_fences_symbols},
        {QStringLiteral("lines_vegetation"), &mw.project().lines_vegetation_symbols},
        {QStringLiteral("lines_walls"), &mw.project().lines_walls_symbols},
        {QStringLiteral("lines_railways"), &mw.project().lines_railways_symbols},
    };
    for (const auto& [prefix, list] : lines)
        s.line_signs.emplace_back(prefix, list->vec());
    if (mw.drawing_widget)
        s.sign_style_overrides = SceneStyleOverrideMap(mw.drawing_widget->project().scene_object_style_overrides.entries());
}

std::vector<QPointF> plan_points(const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    for (const PointPtr& p : pts)
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            out.emplace_back(p->east, p->north);
    return out;
}

void copy_areas(const MainWindow& mw, PdfPrintSnapshot& s)
{
    const std::pair<const char*, const ModelList<AreaSymbolRecord>*> lists[] = {
        {"forest_areas", &mw.project().forest_areas},         {"sparse_forest_areas", &mw.project().sparse_forest_areas},
        {"forest_regrowth_areas", &mw.project().forest_regrowth_areas}, {"windfall_areas", &mw.project().windfall_areas},
        {"clearcut_areas", &mw.project().clearcut_areas},     {"forest_dxf_areas", &mw.project().forest_dxf_areas},
        {"bush_dxf_areas", &mw.project().bush_dxf_areas},     {"herb_dxf_areas", &mw.project().herb_dxf_areas},
        {"garden_dxf_areas", &mw.project().garden_dxf_areas}, {"aquatic_dxf_areas", &mw.project().aquatic_dxf_areas},
        {"surface_dxf_areas", &mw.project().surface_dxf_areas}, {"landslide_areas", &mw.project().landslide_areas},
        {"grass_areas", &mw.project().grass_areas},           {"tall_grass_areas", &mw.project().tall_grass_areas},
        {"garden_areas", &mw.project().garden_areas},         {"reed_areas", &mw.project().reed_areas},
        {"bush_areas", &mw.project().bush_areas},             {"lawn_areas", &mw.project().lawn_areas},
        {"stone_areas", &mw.project().stone_areas},           {"gravel_areas", &mw.project().gravel_areas},
        {"boulder_areas", &mw.project().boulder_areas},       {"talus_areas", &mw.project().talus_areas},
        {"bog_areas", &mw.project().bog_areas},
    };
    for (const auto& [name, list] : lists) {
        std::vector<PdfArea>& out = s.areas[QString::fromLatin1(name)];
        for (const AreaSymbolRecord& r : list->vec())
            out.push_back({plan_points(r.contour), r.symbol_id, r.block_name, r.circles, r.stored});
    }
    const ModelList<ReliefSymbolRecord>* relief[] = {&mw.project().cliff_symbols, &mw.project().rock_symbols, &mw.project().slope_symbols,
                                                     &mw.project().slope_fortified_symbols};
    for (std::size_t i = 0; i < 4; ++i)
        for (const ReliefSymbolRecord& r : relief[i]->vec())
            s.relief[i].push_back({plan_points(r.upper), plan_points(r.lower), r.strokes, r.circles});
}

} // namespace

PdfPrintSnapshot pdf_print_snapshot(MainWindow& mw)
{
    PdfPrintSnapshot s;
    s.language = mw.language;
    s.survey_scale = mw.project().survey_scale;
    if (mw.drawing_widget)
        for (const std::vector<PointPtr>& b : mw.drawing_widget->project().completed_contours)
            s.boundaries.push_back(copied_points(b));
    for (const DrawElementPtr& e : mw.project().draw_elements)
        if (e)
            s.draw_elements.push_back(copied_element(*e));
    s.elevation_contours = mw.project().elevation_contours.vec();
    s.layers = plan_layers(mw);
    copy_terrain(mw, s);
    copy_signs(mw, s);
    copy_areas(mw, s);
    // The print restyles drawing elements and their parts only.
    if (mw.drawing_widget)
        for (const auto& [key, style] : mw.drawing_widget->project().scene_object_style_overrides.entries())
            if (key.kind == QLatin1String("draw"))
                s.style_overrides.entries.emplace_back(scene_key_to_data(key), style);
    return s;
}

QString _default_pdf_name(const MainWindow& mw)
{
    const QString name = mw.project().project_name.trimmed();
    return (name.isEmpty() ? QStringLiteral("project") : name) + QStringLiteral(".pdf");
}

std::optional<QString> _ask_save_path(MainWindow& mw, QWidget* runner)
{
    QString proposed = _default_pdf_name(mw);
    try {
        const QString folder = mw.get_initial_directory();
        if (!folder.isEmpty())
            proposed = QDir(folder).filePath(proposed);
    } catch (...) {
    }
    const QString path = mw.dialogs().get_save_file_name(runner, mw._tr("Сохранить PDF", "Save PDF", "保存 PDF"),
                                                         proposed,
                                                         mw._tr("PDF файлы (*.pdf)", "PDF files (*.pdf)",
                                                                "PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void run_pdf_output(MainWindow& mw, QWidget* runner, const std::function<PdfPrintSettings()>& settings,
                    const std::optional<std::set<int>>& selected_sheets, bool center, bool fit_to_sheet)
{
    std::unique_ptr<QProgressDialog> progress;
    try {
        const std::optional<QString> path = _ask_save_path(mw, runner);
        if (!path)
            return;
        progress = open_progress(mw, runner);
        // The model is copied before the first page: the events processed between pages
        // run timers, and the file must show one state of the plan.
        TimerHold hold_autosave(mw.autosave_timer);
        const PdfPrintSnapshot snap = pdf_print_snapshot(mw);
        QProgressDialog* p = progress.get();
        int failed = 0;
        const int pages = export_tiled_pdf(
            snap, *path, settings(), selected_sheets,
            [&mw, p](int done, int total, int sheet_no) {
                report_progress(mw, p, done, total, sheet_no);
                return true;
            },
            center, fit_to_sheet, &failed);
        progress.reset();
        // One pass over both places: a "%2" in the file name stays as typed.
        QString text = mw._tr(QStringLiteral("Создан PDF: %1\nЛистов: %2"), QStringLiteral("PDF created: %1\nSheets: %2"),
                              QStringLiteral("已生成 PDF：%1\n頁數：%2"))
                           .arg(*path, QString::number(pages));
        // Objects a guarded drawer could not print are named in the log; the user is told
        // how many there were.
        if (failed > 0)
            text += fmt_braces(mw._tr("\n\nНе удалось напечатать объектов: {} (подробности в журнале).",
                                      "\n\nObjects that could not be printed: {} (details in the log).",
                                      "\n\n無法打印的對象：{}（詳見日誌）。"),
                               static_cast<long long>(failed));
        mw.dialogs().information(runner, mw._tr("Готово", "Done", "完成"), text);
    } catch (const std::exception& e) {
        progress.reset();
        try {
            mw.dialogs().critical(runner, mw._tr("Ошибка", "Error", "錯誤"), exception_message(e));
        } catch (...) {
        }
    } catch (...) {
        progress.reset();
        try {
            mw.dialogs().critical(runner, mw._tr("Ошибка", "Error", "錯誤"), QStringLiteral("unknown error"));
        } catch (...) {
        }
    }
}
