// The merge command, its snapshots and the File-menu handler.
#include "project/project_merge.h"

#include "app/dialog_service.h"
#include "canvas/mode_canvas.h"
#include "model/json_value.h"
#include "model/numbers.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_style_overrides.h"
#include "surface/main_window_surface_host.h"
#include "surface/parallel_read.h"
#include "surface/surface_host.h"
#include "surface/triangle_runs.h"

#include <rapidjson/error/en.h>

#include <QFile>

namespace project {

struct MergeKeyedState {
    SceneKeyedUndo before;
};

struct MergeSnapshot {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> tin_triangles;
    std::vector<ElevationContour> elevation_contours; // deep: the rebuild edits levels in place
    std::vector<StructuralLineEntry> structural_lines;
    std::vector<GridNode> grid_nodes;
    std::vector<DrawElementPtr> draw_elements;
    std::vector<std::vector<AreaSymbolRecord>> areas;   // by MergeLists::symbols
    std::vector<std::vector<ReliefSymbolRecord>> relief; // by MergeLists::symbols
    std::vector<std::vector<PointPtr>> boundaries;
    std::vector<SceneStyleOverrideMap::Entry> overrides;
    // A dropped redo step lets go of a whole TIN, its points and its lines: in parallel
    // runs (each drop touches a scattered point or block).
    ~MergeSnapshot()
    {
        triangle_runs::release(tin_triangles);
        triangle_runs::in_runs(points.size(), [this](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                points[i].reset();
        });
        const unsigned threads = elevation_contours.size() > 8 ? surface_worker_threads() : 1;
        parallel_tasks(elevation_contours.size(), threads,
                       [this](std::size_t i) { std::vector<Polyline2D>().swap(elevation_contours[i].polylines); });
    }
};

namespace {

template <typename T>
std::vector<T> items_of(const ModelList<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

// Every list a merge appends to exists before the first snapshot.
void make_missing_lists(MergeLists& lists)
{
    if (!*lists.grid_nodes)
        *lists.grid_nodes = std::vector<GridNode>();
}

void refresh_after_merge(MergeLists& lists)
{
    if (lists.refresh)
        lists.refresh();
}

} // namespace

namespace {

// Drops every render cache and repaints at once; nothing without a canvas.
std::function<void()> canvas_refresh(Workbench& w)
{
    ModeCanvas* dw = mode_canvas(w);
    if (!dw)
        return {};
    return [dw] {
        dw->_invalidate_layer_caches(true);
        try {
            dw->refresh_view(true);
        } catch (...) {
            dw->update();
        }
    };
}

} // namespace

MergeLists merge_lists_of(SurfaceHost& w)
{
    MergeLists l = merge_lists_of(w.project());
    l.surface = &w;
    l.refresh = canvas_refresh(w);
    return l;
}

std::shared_ptr<MergeSnapshot> capture_merge_state(MergeLists& l)
{
    auto s = std::make_shared<MergeSnapshot>();
    s->points = items_of(*l.points);
    triangle_runs::append(s->tin_triangles, l.tin_triangles->vec());
    s->elevation_contours = items_of(*l.elevation_contours);
    s->structural_lines = items_of(*l.structural_lines);
    s->grid_nodes = l.grid_nodes->value_or(std::vector<GridNode>());
    s->draw_elements = items_of(*l.draw_elements);
    for (const MergeSymbolList& list : l.symbols) {
        s->areas.push_back(list.areas ? items_of(*list.areas) : std::vector<AreaSymbolRecord>());
        s->relief.push_back(list.relief ? items_of(*list.relief) : std::vector<ReliefSymbolRecord>());
    }
    if (l.boundaries)
        s->boundaries = items_of(*l.boundaries);
    if (l.overrides)
        s->overrides = l.overrides->entries();
    return s;
}

void restore_merge_state(MergeLists& l, const std::shared_ptr<MergeSnapshot>& s)
{
    if (!s)
        return;
    l.points->assign(s->points);
    l.tin_triangles->assign(s->tin_triangles);
    l.elevation_contours->assign(s->elevation_contours);
    l.structural_lines->assign(s->structural_lines);
    *l.grid_nodes = s->grid_nodes;
    l.draw_elements->assign(s->draw_elements);
    for (std::size_t i = 0; i < l.symbols.size() && i < s->areas.size(); ++i) {
        if (l.symbols[i].areas)
            l.symbols[i].areas->assign(s->areas[i]);
        if (l.symbols[i].relief)
            l.symbols[i].relief->assign(s->relief[i]);
    }
    if (l.boundaries)
        l.boundaries->assign(s->boundaries);
    if (l.overrides)
        *l.overrides = SceneStyleOverrideMap(s->overrides);
}

MergeProjectsCommand::MergeProjectsCommand(MergeLists lists, std::shared_ptr<const rapidjson::Document> project_data,
                                           int prev_contours_count, std::shared_ptr<MergeOutcome> outcome)
    : Command(QStringLiteral("Объединение проектов")), lists_(std::move(lists)),
      project_data_(std::move(project_data)), prev_contours_count_(prev_contours_count),
      outcome_(std::move(outcome))
{
}

namespace {

QString error_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void MergeProjectsCommand::execute()
{
    if (after_state_) {
        restore_merge_state(lists_, after_state_);
        if (rebuilt_ && lists_.surface)
            drop_scene_keys_of_kind(lists_.surface->scene_keyed_state(), QStringLiteral("contour"));
        refresh_after_merge(lists_);
        return;
    }
    make_missing_lists(lists_);
    before_state_ = capture_merge_state(lists_);
    keyed_ = std::make_shared<MergeKeyedState>();
    if (lists_.surface)
        keyed_->before.capture_once(lists_.surface->scene_keyed_state());
    try {
        merged_points_count_ = apply_merge_project_data(lists_, *project_data_, prev_contours_count_,
                                                        [this] { project_data_.reset(); }, &rebuilt_);
        // The rebuild redrew contours where the boundaries overlap: keys naming contour
        // pieces by position go, as after a build.
        if (rebuilt_ && lists_.surface)
            drop_scene_keys_of_kind(lists_.surface->scene_keyed_state(), QStringLiteral("contour"));
    } catch (...) {
        // Nothing of a failed merge stays: the project is put back as it was.
        if (lists_.surface)
            keyed_->before.restore(lists_.surface->scene_keyed_state());
        restore_merge_state(lists_, before_state_);
        refresh_after_merge(lists_);
        if (outcome_)
            outcome_->error = error_text();
        throw;
    }
    after_state_ = capture_merge_state(lists_);
    project_data_.reset(); // redo never reads the file again
    if (outcome_)
        outcome_->merged_points_count = merged_points_count_;
}

void MergeProjectsCommand::undo()
{
    if (!before_state_)
        return;
    // The keys first: the style overrides of the snapshot, taken at the same moment, hold.
    if (keyed_ && lists_.surface)
        keyed_->before.restore(lists_.surface->scene_keyed_state());
    restore_merge_state(lists_, before_state_);
    refresh_after_merge(lists_);
}

namespace {

// The file as a JSON document; throws with the reason when it cannot be read or parsed.
// The large arrays are parsed in parallel runs as Open reads them; a text without the
// writer's layout, or a faulty one, is parsed whole, which gives the error.
std::shared_ptr<const rapidjson::Document> read_merge_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    // Parsed in place, the document's texts point into the file's text, which then lives
    // as long; parsed in pieces, they live in the runs' own texts and the document's pool.
    struct Held {
        std::unique_ptr<FileTextBuffer> text;
        PiecedDocument pieced;
    };
    auto held = std::make_shared<Held>();
    const std::size_t n = static_cast<std::size_t>(std::max<qint64>(0, f.size()));
    held->text = read_file_text(f, n);
    // The file's text goes as soon as the runs hold their copies, before their trees are
    // made: the two are never held beside the whole document.
    if (parse_document_in_pieces(held->text->get(), n, held->pieced, [&] { held->text.reset(); }))
        return std::shared_ptr<const rapidjson::Document>(held, &held->pieced.doc);
    held->pieced = PiecedDocument{};
    if (!held->text) {
        f.seek(0);
        held->text = read_file_text(f, n);
    }
    rapidjson::Document& doc = held->pieced.doc;
    doc.ParseInsitu<json_value::kParseFlags>(held->text->get());
    if (doc.HasParseError())
        throw std::runtime_error(std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (offset " +
                                 std::to_string(doc.GetErrorOffset()) + ")");
    return std::shared_ptr<const rapidjson::Document>(held, &doc);
}

QString merge_title(const Workbench& w) { return w.tr("Объединение проектов", "Merge Projects", "合併項目"); }

void show_merge_error(Workbench& w, const QString& error)
{
    w.show_critical(w.tr("Ошибка объединения", "Merge Error", "合併錯誤"),
                         fmt_braces(w.tr("Не удалось объединить проекты:\n{}", "Failed to merge projects:\n{}",
                                          "無法合併項目：\n{}"),
                                    error));
}

} // namespace

std::unique_ptr<MergeProjectsCommand> merge_command(Project& project, SurfaceHost* surface,
                                                    std::shared_ptr<const rapidjson::Document> project_data,
                                                    std::shared_ptr<MergeOutcome> outcome, std::function<void()> refresh)
{
    MergeLists lists = merge_lists_of(project);
    lists.surface = surface;
    lists.refresh = std::move(refresh);
    const int boundaries = static_cast<int>(project.completed_contours.size());
    return std::make_unique<MergeProjectsCommand>(std::move(lists), std::move(project_data), boundaries,
                                                  std::move(outcome));
}

void run_merge_projects(SurfaceHost& w)
{
    if (w.project().points.empty() && !is_named_project(w.project())) {
        w.show_information(merge_title(w),
                                w.tr("Сначала откройте или создайте проект для объединения.",
                                      "Please open or create a project first to merge.",
                                      "請先打開或創建項目以進行合併。"));
        return;
    }
    const QString path = w.dialog_service()->get_open_file_name(
        w.dialog_parent(), w.tr("Выберите проект для объединения", "Select project to merge", "選擇要合併的項目"),
        w.initial_directory(),
        w.tr("JSON файлы (*.json);;Все файлы (*.*)", "JSON files (*.json);;All files (*.*)",
              "JSON 文件 (*.json);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    std::shared_ptr<const rapidjson::Document> doc;
    try {
        doc = read_merge_file(path);
    } catch (const std::exception& e) {
        show_merge_error(w, QString::fromUtf8(e.what()));
        return;
    }
    auto outcome = std::make_shared<MergeOutcome>();
    // The command holds the only reference: it lets the file go once read through.
    const bool done =
        w.execute_command(merge_command(w.project(), &w, std::move(doc), outcome, canvas_refresh(w)));
    if (ModeCanvas* canvas = mode_canvas(w))
        canvas->refresh_view();
    if (!done) {
        show_merge_error(w, outcome->error);
        return;
    }
    w.show_information(merge_title(w),
                            fmt_braces(w.tr("Проект успешно объединен.\nДобавлено точек: {}",
                                             "Project merged successfully.\nPoints added: {}",
                                             "項目已成功合併。\n添加的點：{}"),
                                       static_cast<qint64>(outcome->merged_points_count)));
}

} // namespace project
