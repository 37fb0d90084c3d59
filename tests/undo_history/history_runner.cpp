// The window of a run, the step loop with its undo and redo checks, the closing walk
// through the whole history, and the shrinking of a failing sequence.
#include "history_harness.h"
#include "common/contour_compare.h"
#include "common/tin_coverage.h"
#include "surface/contour_generation.h"
#include "surface/local_tin_updates.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/edit_select_drag_command.h"

#include "app/dialog_service.h"
#include "app/point_commands.h"
#include "surface/build_tin_command.h"
#include "surface/structural_lines.h"
#include "surface/tin_edit_commands.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/offset_command_gui.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_targets_gui.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project_merge.h"
#include "project/project_operations.h"
#include "surface/boundary_tools_gui.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStringList>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

namespace undo_history {

namespace {

// Whether the program keeps the TIN and contours current after point edits (local
// insertion, local rebuild after deletions, contour patches): a height edit of a TIN
// vertex inside a boundary is then followed by an entry of its own.
bool tin_upkeep_built()
{
    static const bool built = [] {
        QTemporaryDir dir;
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        std::vector<PointPtr> pts;
        for (const auto& [e, n, h] : {std::tuple{0.0, 0.0, 1.0}, {20.0, 0.0, 2.0}, {20.0, 20.0, 3.0}, {0.0, 20.0, 2.0},
                                      {10.0, 10.0, 5.0}})
            pts.push_back(make_point(QStringLiteral("u%1").arg(pts.size()), 1000.0 + n, 2000.0 + e, h));
        w._apply_point_load(pts);
        w.menu_surface_create_contour_auto();
        w.menu_surface_build_tin();
        const std::size_t depth = w.project().undo_stack.size();
        w.execute_command(std::make_unique<EditPointHeightCommand>(pts.back(), 7.25));
        return w.project().undo_stack.size() > depth + 1;
    }();
    return built;
}

// A click on an object of an idle canvas enters Select mode with it, and a mode start
// ends Select mode: the selection changes with no history of its own.
Snapshot without_selection(Snapshot s)
{
    QStringList lines = s.outside.split(QLatin1Char('\n'));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return l.startsWith(QLatin1String("selected ")); }),
                lines.end());
    s.outside = lines.join(QLatin1Char('\n'));
    return s;
}

} // namespace

// ---- driver ------------------------------------------------------------------------

Driver::Driver(std::uint64_t survey_seed) : survey_(make_survey(survey_seed)), window_(std::make_unique<MainWindow>())
{
    auto s = std::make_unique<ScriptedDialogService>();
    dialogs_ = s.get();
    window_->set_dialogs(std::move(s));
    window_->project().project_name = QStringLiteral("Участок");
    window_->project().project_folder = dir_.path();
    // Not shown: the canvas keeps its size and mapping without being painted.
    window_->resize(1200, 800);
    window_->drawing_widget->resize(1100, 700);
    settle_layout();
}

// The window is never shown, so its layout gives the canvas a new size (after the
// status bar's edit strip came or went) only at the next picture a step takes, a grip
// press for its drag background: the mapping would change under the step's clicks.
void Driver::settle_layout()
{
    if (QLayout* layout = window_->layout())
        layout->activate();
}

Driver::~Driver()
{
    boundary_tools_menu_hook = nullptr;
    drawing_tools::menu_hook = nullptr;
    window_->_stop_worker_threads(false);
}

QString Driver::new_file_path(const QString& suffix)
{
    return QDir(dir_.path()).filePath(QStringLiteral("input_%1.%2").arg(++files_).arg(suffix));
}

void Driver::view_site()
{
    settle_layout();
    DrawingWidget& dw = *window_->drawing_widget;
    dw.zoom_factor = 1.0;
    dw.offset_x = dw.offset_y = 0.0;
    const SceneState s = dw._build_scene_state();
    if (!s.valid)
        return;
    const double e0 = survey_.east0 - 2 * survey_.spacing, e1 = survey_.east0 + (survey_.nx + 1) * survey_.spacing;
    const double n0 = survey_.north0 - 2 * survey_.spacing, n1 = survey_.north0 + (survey_.ny + 1) * survey_.spacing;
    const double want = std::min(s.width / (e1 - e0), s.height / (n1 - n0));
    dw.zoom_factor = std::clamp(want / s.base_scale, 0.0001, 10000.0);
    const double scale = std::max(s.base_scale * dw.zoom_factor, 1e-9);
    dw.offset_x = s.width / 2.0 - s.padding - ((e0 + e1) / 2 - s.min_east) * scale;
    dw.offset_y = s.height / 2.0 - s.padding - ((n0 + n1) / 2 - s.min_north) * scale;
}

QPoint Driver::screen_of(double east, double north)
{
    const QPointF p = window_->drawing_widget->_build_scene_state().to_screen_coords(east, north);
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

void Driver::click(Qt::MouseButton button, const QPoint& pos)
{
    QWidget* w = window_->drawing_widget;
    if (button == Qt::RightButton)
        // A menu that runs its own loop (the canvas's generic one) is closed unanswered.
        QTimer::singleShot(0, w, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (button == Qt::LeftButton && _edit_drag_in_progress(*window_->drawing_widget))
        grip_clicked_ = true;
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void Driver::drag_event(QEvent::Type type, const QPoint& pos)
{
    QWidget* w = window_->drawing_widget;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    if (type == QEvent::MouseButtonPress && _edit_drag_in_progress(*window_->drawing_widget))
        grip_clicked_ = true;
}

void Driver::move(const QPoint& pos)
{
    QWidget* w = window_->drawing_widget;
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Driver::key(int k, const QString& text)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(window_->drawing_widget, &e);
}

QPoint Driver::somewhere(std::mt19937_64& rng)
{
    const auto& pts = window_->project().points;
    if (rng() % 3 == 0 && !pts.empty()) {
        const PointPtr& p = pts[rng() % pts.size()];
        return screen_of(p->east, p->north);
    }
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return screen_of(survey_.east0 + u(rng) * survey_.nx * survey_.spacing,
                     survey_.north0 + u(rng) * survey_.ny * survey_.spacing);
}

void Driver::left_click_point(const PointPtr& p)
{
    if (p)
        click(Qt::LeftButton, screen_of(p->east, p->north));
}

void Driver::right_click_choosing(const QString& item_text)
{
    const auto choose = [item_text](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == item_text && a->isEnabled()) {
                a->trigger();
                return;
            }
    };
    boundary_tools_menu_hook = choose;
    drawing_tools::menu_hook = choose;
    click(Qt::RightButton, QPoint(5, 5));
    boundary_tools_menu_hook = nullptr;
    drawing_tools::menu_hook = nullptr;
}

PointPtr Driver::point_named(const QString& name) const
{
    for (const PointPtr& p : window_->project().points)
        if (p && p->name == name)
            return p;
    return nullptr;
}

void Driver::settle()
{
    // Single-shot timers (repaint, debounce, contour regeneration) are started anew at
    // 0 ms so that what they do happens before the comparison.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        bool pending = false;
        for (QTimer* t : window_->findChildren<QTimer*>())
            if (t->isActive() && t->isSingleShot()) {
                t->start(0);
                pending = true;
            }
        if (!pending)
            break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- the run -------------------------------------------------------------------------

namespace {

QString status_text(MainWindow& w) { return w.statusBar ? w.statusBar->currentMessage() : QString(); }

class Run {
public:
    Run(std::uint64_t survey_seed, const RunOptions& options) : driver_(survey_seed), options_(options) {}

    std::optional<Failure> go(const std::vector<Step>& steps)
    {
        MainWindow& w = driver_.window();
        by_depth_[0] = take_snapshot(w);
        stale_at_[0] = {false, false};
        if (trace_)
            std::fprintf(stderr, "TIN upkeep %s\n", tin_upkeep_built() ? "built" : "not built: relief checks wait");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            step_ = static_cast<int>(i);
            const Action& a = actions()[static_cast<std::size_t>(steps[i].action)];
            name_ = QString::fromUtf8(a.name);
            if (trace_)
                std::fprintf(stderr, "step %d %s:%llu\n", step_, a.name, static_cast<unsigned long long>(steps[i].arg));
            std::optional<Failure> f = one_step(a, steps[i].arg);
            if (trace_)
                std::fprintf(stderr, "step %d %s: history %zu/%zu, %zu points, %zu triangles, %zu boundaries, %zu elements%s\n",
                             step_, a.name, w.project().undo_stack.size(), w.project().redo_stack.size(), w.project().points.size(),
                             w.project().tin_triangles.size(), w.drawing_widget->project().completed_contours.size(), w.project().draw_elements.size(),
                             f ? qPrintable(QStringLiteral(" FAIL ") + f->category + QStringLiteral(": ") + f->detail) : "");
            if (f)
                return f;
        }
        step_ = -1;
        name_ = QStringLiteral("closing walk");
        if (options_.final_walk)
            return closing_walk();
        return std::nullopt;
    }

    RunStats stats;

private:
    Failure fail(const QString& category, const QString& detail) const { return {step_, name_, category, detail}; }

    std::optional<Failure> one_step(const Action& a, std::uint64_t arg)
    {
        MainWindow& w = driver_.window();
        const Snapshot before = take_snapshot(w);
        const std::size_t depth = w.project().undo_stack.size(), redo = w.project().redo_stack.size();
        tin_without_contours_ = !w.project().tin_triangles.empty() && w.project().elevation_contours.empty();
        std::mt19937_64 rng(arg);
        driver_.take_grip_clicked();
        ++stats.tried[name_];
        ScriptedDialogService& dialogs = driver_.dialogs();
        dialogs.calls.clear();
        dialogs.box_answers.clear();
        dialogs.file_answers.clear();
        dialogs.text_answers.clear();
        dialogs.number_answers.clear();
        dialogs.dialog_answers.clear();
        try {
            a.run(driver_, rng, arg);
            driver_.settle();
            if (w.drawing_widget)
                w.drawing_widget->_deactivate_all_modes();
            driver_.settle();
        } catch (const std::exception& e) {
            return fail(QStringLiteral("exception"), QString::fromUtf8(e.what()));
        } catch (...) {
            return fail(QStringLiteral("exception"), QStringLiteral("unknown"));
        }
        if (a.kind != StepKind::rewind && w.project().undo_stack.size() < depth)
            return fail(QStringLiteral("entries lost"), QStringLiteral("%1 entries before, %2 after")
                                                            .arg(depth)
                                                            .arg(w.project().undo_stack.size()));
        switch (a.kind) {
        case StepKind::command:
            return command_step(before, depth, redo);
        case StepKind::outside:
            return outside_step(before, depth, redo);
        case StepKind::save:
            return save_step(before, depth, redo);
        case StepKind::readonly:
            return readonly_step(before, depth, redo);
        case StepKind::rewind:
            return rewind_step(depth);
        }
        return std::nullopt;
    }

    std::optional<Failure> command_step(const Snapshot& before, std::size_t depth, std::size_t redo)
    {
        MainWindow& w = driver_.window();
        const Snapshot after = take_snapshot(w);
        const std::size_t n = w.project().undo_stack.size() - depth;
        if (n == 0) {
            // Refused: no entry, the same project, the redo history kept.
            const QString d = first_difference(without_selection(before), without_selection(after));
            if (!d.isEmpty())
                return fail(QStringLiteral("change without history"), d);
            // A press and release on a grip marks the project changed with no entry, as a
            // grip drag's end does whether or not it recorded anything.
            if (after.dirty != before.dirty && !driver_.take_grip_clicked())
                return fail(QStringLiteral("change without history"), QStringLiteral("dirty flag changed"));
            if (w.project().redo_stack.size() != redo)
                return fail(QStringLiteral("change without history"), QStringLiteral("redo history dropped"));
            if (after.outside != before.outside)
                selection_changed_outside(after);
            return check_invariants();
        }
        ++stats.recorded[name_];
        if (!w.project().project_dirty)
            return fail(QStringLiteral("dirty"), QStringLiteral("not marked changed after a recorded edit"));
        if (!w.project().redo_stack.empty())
            return fail(QStringLiteral("redo kept"), QStringLiteral("a recording left the redo history"));
        if (auto f = walk(n, true, before, QStringLiteral("undo")))
            return f;
        if (auto f = walk(n, false, after, QStringLiteral("redo")))
            return f;
        forget_above(depth);
        by_depth_[w.project().undo_stack.size()] = after;
        for (std::size_t i = w.project().undo_stack.size() - n; i < w.project().undo_stack.size(); ++i)
            note_relief_upkeep(w.project().undo_stack[i].get()); // a step may record several (Rotate twice)
        stale_at_[w.project().undo_stack.size()] = {relief_stale_, merged_tin_};
        if (auto f = check_invariants())
            return f;
        if (auto f = check_coverage(w.project().undo_stack.size() - n, n))
            return f;
        return check_level_set(w.project().undo_stack.size() - n, n);
    }

    // After Build TIN (whole or partial) and after a merge no two triangles overlap and
    // every level is stored once. (Boundaries of a random history need not rest on relief
    // points, so the ground they cover is judged by the build and merge tests.)
    std::optional<Failure> check_coverage(std::size_t first, std::size_t n)
    {
        MainWindow& w = driver_.window();
        bool built = false;
        for (std::size_t i = first; i < first + n && i < w.project().undo_stack.size(); ++i)
            built = built || dynamic_cast<BuildTINCommand*>(w.project().undo_stack[i].get()) ||
                    dynamic_cast<project::MergeProjectsCommand*>(w.project().undo_stack[i].get());
        if (!built || w.project().tin_triangles.empty())
            return std::nullopt;
        const tin_coverage::Areas a = tin_coverage::measure(w.project().tin_triangles.vec(), w.drawing_widget->project().completed_contours.vec());
        if (a.sum - a.tin > 1e-6 * std::max(1.0, a.tin))
            return fail(QStringLiteral("coverage"), QStringLiteral("overlapping triangles: %1 m2").arg(a.sum - a.tin));
        if (!tin_coverage::repeated_levels(w.project().elevation_contours.vec()).empty())
            return fail(QStringLiteral("coverage"), QStringLiteral("a level stored more than once"));
        return std::nullopt;
    }

    static bool is_local_surface_edit(Command* c)
    {
        return dynamic_cast<LocalTINInsertCommand*>(c) || dynamic_cast<LocalTINContourPatchCommand*>(c) ||
               dynamic_cast<EdgeFlipCommand*>(c) || edits_relief(c);
    }

    // After a local edit of the surface the contours are those a fresh generation from the
    // TIN gives, when they were before it (whole and partial builds are judged by their
    // own tests).
    std::optional<Failure> check_level_set(std::size_t first, std::size_t n)
    {
        MainWindow& w = driver_.window();
        const bool was = level_set_ok_;
        level_set_ok_ = false;
        if (relief_stale_ || merged_tin_ || w.project().tin_triangles.empty())
            return std::nullopt;
        const ::testing::AssertionResult now = test_support::contours_equal_fresh_generation(
            w.project().tin_triangles.vec(), w.project().elevation_contours.vec(), contour_interval_from_text(w.project().contour_height, 0.5));
        level_set_ok_ = static_cast<bool>(now);
        bool local = false, build = false;
        for (std::size_t i = first; i < first + n && i < w.project().undo_stack.size(); ++i) {
            local = local || is_local_surface_edit(w.project().undo_stack[i].get());
            build = build || dynamic_cast<BuildTINCommand*>(w.project().undo_stack[i].get());
        }
        if (!was || !local || build || now)
            return std::nullopt;
        return fail(QStringLiteral("level set"), QString::fromStdString(now.message()));
    }

    // A point or structural-line edit under a TIN is followed by the TIN and contour
    // upkeep. While that upkeep is not built, such an edit leaves the TIN and the
    // contours behind the points, and the relief invariants wait for the next whole
    // build; so do they after a merge, which keeps two overlapping TINs as they are, and
    // after a contour stretch is smoothed by hand.
    void note_relief_upkeep(Command* newest)
    {
        MainWindow& w = driver_.window();
        if (auto* build = dynamic_cast<BuildTINCommand*>(newest); build && !build->partial)
            relief_stale_ = merged_tin_ = false;
        else if (!tin_upkeep_built() && !w.project().tin_triangles.empty() && edits_relief(newest))
            relief_stale_ = true;
        else if (dynamic_cast<project::MergeProjectsCommand*>(newest) && !w.project().tin_triangles.empty())
            ; // the overlap is built again: the checks stay on
        else if (dynamic_cast<_SmoothContourSegmentCommand*>(newest) || dynamic_cast<_SmoothContourMergeCommand*>(newest))
            relief_stale_ = true; // a stretch smoothed by hand leaves its level on purpose
        else if (auto* drag = dynamic_cast<EditSelectDragCommand*>(newest);
                 drag && drag->before_state.type == QLatin1String("contour"))
            relief_stale_ = true; // a contour vertex moved by hand leaves its level
        else if (auto* extend = dynamic_cast<edit_trim::ExtendToLineCommand*>(newest);
                 extend && extend->target_kind == QLatin1String("contour"))
            relief_stale_ = true; // an extended contour end leaves its level on purpose
        else if (auto* move = dynamic_cast<MoveSceneObjectsCommand*>(newest);
                 move && std::any_of(move->keys.begin(), move->keys.end(),
                                     [](const SceneObjectKey& k) { return k.kind == QLatin1String("contour"); }))
            relief_stale_ = true; // a contour polyline moved by hand leaves the surface
        else if (auto* offset = dynamic_cast<OffsetSceneObjectsCommand*>(newest);
                 offset && std::any_of(offset->keys.begin(), offset->keys.end(),
                                       [](const SceneObjectKey& k) { return k.kind == QLatin1String("contour"); }))
            relief_stale_ = true; // a parallel copy of a contour polyline lies off its level
        else if (auto* del = dynamic_cast<DeleteSceneObjectsCommand*>(newest);
                 del && std::any_of(del->keys.begin(), del->keys.end(),
                                    [](const SceneObjectKey& k) { return k.kind == QLatin1String("contour"); }))
            relief_stale_ = true; // a contour polyline deleted by hand leaves a gap in its level
    }

    static bool edits_relief(Command* c)
    {
        return dynamic_cast<_DeletePointsBase*>(c) || dynamic_cast<EditPointHeightCommand*>(c) ||
               dynamic_cast<CreatePointCommand*>(c) || dynamic_cast<_CreateSL*>(c) ||
               dynamic_cast<DeleteStructuralLineCommand*>(c);
    }

    // Header edits (Project properties) are outside the history; a new contour interval
    // regenerates the contours as a recorded entry, which undoes to the contours before
    // under the new header.
    std::optional<Failure> outside_step(const Snapshot& before, std::size_t depth, std::size_t redo)
    {
        MainWindow& w = driver_.window();
        const Snapshot after = take_snapshot(w);
        const std::size_t n = w.project().undo_stack.size() - depth;
        if (n == 0) {
            if (w.project().redo_stack.size() != redo)
                return fail(QStringLiteral("outside edit"), QStringLiteral("redo history dropped"));
            // As for commands: a click that pressed a grip marks the project changed.
            if (after.dirty != before.dirty && !driver_.take_grip_clicked())
                return fail(QStringLiteral("outside edit dirty"), QStringLiteral("the dirty flag changed"));
        } else {
            ++stats.recorded[name_];
            if (!w.project().project_dirty)
                return fail(QStringLiteral("dirty"), QStringLiteral("not marked changed after a recorded edit"));
            for (std::size_t k = 0; k < n; ++k)
                if (auto f = one_history_step(true))
                    return f;
            driver_.settle();
            const QString d = first_difference(before, take_snapshot(w), true);
            if (!d.isEmpty())
                return fail(QStringLiteral("undo mismatch"), QStringLiteral("after undo: ") + d);
            if (auto f = walk(n, false, after, QStringLiteral("redo")))
                return f;
        }
        if (!first_difference(before, after).isEmpty())
            compare_from_here(after);
        return check_invariants();
    }

    // After a change outside the history the older states cannot come back exactly any
    // more: compare from here on.
    void compare_from_here(const Snapshot& now)
    {
        const std::size_t depth = driver_.window().project().undo_stack.size();
        by_depth_.clear();
        selection_unknown_.clear();
        stale_at_.clear();
        by_depth_[depth] = now;
        stale_at_[depth] = {relief_stale_, merged_tin_};
        floor_ = depth;
        ++outside_edits_;
    }

    std::optional<Failure> save_step(const Snapshot& before, std::size_t depth, std::size_t redo)
    {
        MainWindow& w = driver_.window();
        if (w.project().undo_stack.size() != depth || w.project().redo_stack.size() != redo)
            return fail(QStringLiteral("save recorded"), QStringLiteral("the history changed"));
        Snapshot after = take_snapshot(w);
        const QString d = first_difference(before, after);
        // Save traces the contours of a TIN that has none (a merge's overlap rebuild of
        // boundaries without contours leaves such a TIN) and keeps them in the model.
        if (!d.isEmpty() && tin_without_contours_ && !w.project().elevation_contours.empty())
            compare_from_here(after);
        else if (!d.isEmpty())
            return fail(QStringLiteral("save changed the project"), d);
        if (w.project().project_dirty)
            return fail(QStringLiteral("save dirty"), QStringLiteral("still marked changed after Save"));
        if (reopen_)
            return reopened_matches(after);
        return std::nullopt;
    }

    // The saved file, opened in a window of its own, holds the same project. Opt-in
    // (TESKAR_UNDO_REOPEN=1): points that a delete took out of the list but a structural
    // line or a TIN still holds come back into the list on open, as the file format says,
    // and the TIN keeps such points until its upkeep after deletions is built.
    std::optional<Failure> reopened_matches(const Snapshot& saved)
    {
        MainWindow& w = driver_.window();
        const QString path = project::project_file_path(w.project());
        MainWindow other;
        other.set_dialogs(std::make_unique<ScriptedDialogService>());
        other.resize(w.size());
        other.drawing_widget->resize(w.drawing_widget->size());
        if (!project::open_project_file(other, path))
            return fail(QStringLiteral("saved file unreadable"), path);
        // A file without grid nodes reads as an empty list (the file format's rule).
        if (!w.project().grid_nodes && other.project().grid_nodes && other.project().grid_nodes->empty())
            other.project().grid_nodes.reset();
        Snapshot opened = take_snapshot(other);
        opened.points = saved.points; // other objects by nature: compared by the document
        opened.elements = saved.elements;
        opened.outside = saved.outside;
        const QString d = first_difference(saved, opened);
        other._stop_worker_threads(false);
        if (!d.isEmpty())
            return fail(QStringLiteral("reopened project differs"), d);
        return std::nullopt;
    }

    std::optional<Failure> readonly_step(const Snapshot& before, std::size_t depth, std::size_t redo)
    {
        MainWindow& w = driver_.window();
        if (w.project().undo_stack.size() != depth || w.project().redo_stack.size() != redo)
            return fail(QStringLiteral("output recorded"), QStringLiteral("the history changed"));
        const Snapshot after = take_snapshot(w);
        const QString d = first_difference(before, after);
        if (!d.isEmpty())
            return fail(QStringLiteral("output changed the project"), d);
        if (after.dirty != before.dirty)
            return fail(QStringLiteral("output dirty"), QStringLiteral("the dirty flag changed"));
        return std::nullopt;
    }

    std::optional<Failure> rewind_step(std::size_t from)
    {
        level_set_ok_ = false;
        // The action walked the history itself; what it reached must match the states
        // seen at those depths.
        MainWindow& w = driver_.window();
        const Snapshot now = take_snapshot(w);
        if (w.project().undo_stack.size() < floor_) {
            // Below an edit outside the history: a redo back up need not meet the
            // states seen after it, so those are forgotten.
            forget_above(w.project().undo_stack.size());
            floor_ = w.project().undo_stack.size();
        }
        const auto it = by_depth_.find(w.project().undo_stack.size());
        if (it != by_depth_.end()) {
            const QString d = differs_at_depth(it->second, now, from);
            if (!d.isEmpty())
                return fail(QStringLiteral("rewind mismatch"), d);
        } else {
            by_depth_[w.project().undo_stack.size()] = now;
        }
        return check_invariants_at_depth();
    }

    // The invariants with the relief flags of the depth reached by walking the history.
    std::optional<Failure> check_invariants_at_depth()
    {
        const auto stale = stale_at_.find(driver_.window().project().undo_stack.size());
        relief_stale_ = stale == stale_at_.end() || stale->second.first;
        merged_tin_ = stale == stale_at_.end() || stale->second.second;
        return check_invariants();
    }

    // A selection changed with no history (a mode start, an idle click): the history does
    // not bring back the selections seen before it, so those are compared without the
    // selection from now on; the state here is seen anew.
    void selection_changed_outside(const Snapshot& now)
    {
        const std::size_t depth = driver_.window().project().undo_stack.size();
        for (const auto& [d, s] : by_depth_)
            selection_unknown_.insert(d);
        selection_unknown_.erase(depth);
        by_depth_[depth] = now;
    }

    // The state seen at this depth against the one now. A walk that passed a depth whose
    // selection is unknown may bring any selection along, to every depth it reaches next;
    // the state reached is then seen anew.
    QString differs_at_depth(const Snapshot& seen, const Snapshot& now, std::size_t from)
    {
        const std::size_t depth = driver_.window().project().undo_stack.size();
        // The depths the walk passed: (from, depth] upwards, [depth, from) downwards.
        const auto lo = selection_unknown_.lower_bound(from < depth ? from + 1 : depth);
        const bool passed = from != depth && lo != selection_unknown_.end() && (from < depth ? *lo <= depth : *lo < from);
        const QString d = passed || selection_unknown_.count(depth) ? first_difference(without_selection(seen), without_selection(now))
                                                                    : first_difference(seen, now);
        if (d.isEmpty() && passed) {
            for (const auto& [k, s] : by_depth_)
                selection_unknown_.insert(k);
            selection_unknown_.erase(depth);
            by_depth_[depth] = now;
        }
        return d;
    }

    // n undos (or redos), each one entry, then the project must equal `expected`.
    // Undoes or redoes the n entries of one step. A step recorded as several entries is
    // checked entry by entry: each depth the redo passes must hold the project the undo
    // left there.
    std::optional<Failure> walk(std::size_t n, bool back, const Snapshot& expected, const QString& what)
    {
        MainWindow& w = driver_.window();
        if (back)
            between_.clear();
        for (std::size_t k = 0; k < n; ++k) {
            if (auto f = one_history_step(back))
                return f;
            if (k + 1 == n)
                break;
            driver_.settle();
            if (back) {
                between_.push_back(take_snapshot(w));
            } else if (n - k - 2 < between_.size()) {
                const QString d = first_difference(without_selection(between_[n - k - 2]), without_selection(take_snapshot(w)));
                if (!d.isEmpty())
                    return fail(QStringLiteral("redo mismatch"),
                                QStringLiteral("after redo of entry %1 of %2: %3").arg(k + 1).arg(n).arg(d));
            }
        }
        driver_.settle();
        const Snapshot now = take_snapshot(w);
        const QString d = first_difference(expected, now);
        if (!d.isEmpty())
            return fail(QStringLiteral("%1 mismatch").arg(what), QStringLiteral("after %1: %2").arg(what, d));
        return std::nullopt;
    }

    // The projects at the depths between the ends of the step being walked, newest first.
    std::vector<Snapshot> between_;

    std::optional<Failure> one_history_step(bool back)
    {
        MainWindow& w = driver_.window();
        const std::size_t u = w.project().undo_stack.size(), r = w.project().redo_stack.size();
        const QString what = back ? QStringLiteral("undo") : QStringLiteral("redo");
        try {
            if (back)
                w.undo_last_action();
            else
                w.redo_last_action();
        } catch (const std::exception& e) {
            return fail(what + QStringLiteral(" exception"), QString::fromUtf8(e.what()));
        }
        const bool moved = back ? (w.project().undo_stack.size() + 1 == u && w.project().redo_stack.size() == r + 1)
                                : (w.project().undo_stack.size() == u + 1 && w.project().redo_stack.size() + 1 == r);
        if (!moved)
            return fail(what + QStringLiteral(" failed"), status_text(w));
        if (!w.project().project_dirty)
            return fail(QStringLiteral("dirty"), what + QStringLiteral(" left the project marked unchanged"));
        return std::nullopt;
    }

    std::optional<Failure> check_invariants()
    {
        const std::vector<QString> broken = broken_invariants(driver_.window(), !relief_stale_, !merged_tin_);
        if (!broken.empty())
            return fail(QStringLiteral("invariant"), broken.front());
        return std::nullopt;
    }

    void forget_above(std::size_t depth)
    {
        by_depth_.erase(by_depth_.upper_bound(depth), by_depth_.end());
        selection_unknown_.erase(selection_unknown_.upper_bound(depth), selection_unknown_.end());
        stale_at_.erase(stale_at_.upper_bound(depth), stale_at_.end());
    }

    // Undo everything back to the start, then redo everything, comparing each depth
    // with the state seen there. After an edit outside the history only the states
    // from that edit on can come back.
    std::optional<Failure> closing_walk()
    {
        MainWindow& w = driver_.window();
        // A run that ended on an undo walk comes back to the newest entry it undid.
        const std::size_t top = w.project().undo_stack.size() + w.project().redo_stack.size();
        const bool at_top = w.project().redo_stack.empty();
        const Snapshot end = take_snapshot(w);
        while (!w.project().undo_stack.empty()) {
            if (auto f = one_history_step(true))
                return f;
            if (auto f = compare_at_depth(QStringLiteral("undo all"), w.project().undo_stack.size() + 1))
                return f;
        }
        while (!w.project().redo_stack.empty()) {
            if (auto f = one_history_step(false))
                return f;
            if (outside_edits_ == 0)
                if (auto f = compare_at_depth(QStringLiteral("redo all"), w.project().undo_stack.size() - 1))
                    return f;
        }
        if (w.project().undo_stack.size() != top)
            return fail(QStringLiteral("redo all"), QStringLiteral("history length changed"));
        if (outside_edits_ == 0 && at_top) {
            const Snapshot now = take_snapshot(w);
            const QString d = selection_unknown_.empty() ? first_difference(end, now)
                                                         : first_difference(without_selection(end), without_selection(now));
            if (!d.isEmpty())
                return fail(QStringLiteral("redo all mismatch"), d);
        }
        return check_invariants_at_depth();
    }

    // `from`: the depth before the last history step.
    std::optional<Failure> compare_at_depth(const QString& what, std::size_t from)
    {
        MainWindow& w = driver_.window();
        const auto it = by_depth_.find(w.project().undo_stack.size());
        if (it == by_depth_.end())
            return std::nullopt;
        driver_.settle();
        const QString d = differs_at_depth(it->second, take_snapshot(w), from);
        if (!d.isEmpty())
            return fail(what + QStringLiteral(" mismatch"),
                        QStringLiteral("at history depth %1: %2").arg(w.project().undo_stack.size()).arg(d));
        return std::nullopt;
    }

    Driver driver_;
    RunOptions options_;
    // The project as it was at each history depth along the current line of history.
    std::map<std::size_t, Snapshot> by_depth_;
    std::set<std::size_t> selection_unknown_; // depths whose selection the history need not bring back
    const bool trace_ = qEnvironmentVariableIsSet("TESKAR_UNDO_TRACE");
    const bool reopen_ = qEnvironmentVariableIsSet("TESKAR_UNDO_REOPEN");
    bool relief_stale_ = false;
    bool merged_tin_ = false; // a merge kept two TINs that may overlap
    // The contours were those of a fresh generation after the last recorded step.
    bool level_set_ok_ = false;
    bool tin_without_contours_ = false; // before the current step
    std::map<std::size_t, std::pair<bool, bool>> stale_at_; // both flags at each depth
    int outside_edits_ = 0;
    std::size_t floor_ = 0; // depth of the latest edit outside the history
    int step_ = -1;
    QString name_;
};

} // namespace

int RunStats::total_recorded() const
{
    int n = 0;
    for (const auto& [name, count] : recorded)
        n += count;
    return n;
}

std::optional<Failure> run_steps(std::uint64_t survey_seed, const std::vector<Step>& steps, const RunOptions& options,
                                 RunStats* stats)
{
    Run run(survey_seed, options);
    std::optional<Failure> f = run.go(steps);
    if (stats)
        for (const auto& [name, count] : run.stats.tried) {
            stats->tried[name] += count;
            stats->recorded[name] += run.stats.recorded[name];
        }
    return f;
}

// ---- sequences -----------------------------------------------------------------------

std::vector<Step> random_steps(std::uint64_t seed, int count)
{
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + 1);
    std::vector<Step> out;
    const auto fixed = [&](const char* name, std::uint64_t arg) { out.push_back({action_index(QString::fromUtf8(name)), arg}); };
    fixed("import_survey", rng());
    fixed("boundary_layout", 0);
    fixed("boundary_layout", 1);
    fixed("boundary_layout", 2);
    fixed("build_tin", 0); // the whole project
    int total = 0;
    for (const Action& a : actions())
        total += a.weight;
    for (int k = 0; k < count; ++k) {
        int pick = static_cast<int>(rng() % static_cast<std::uint64_t>(total));
        int i = 0;
        while (pick >= actions()[static_cast<std::size_t>(i)].weight) {
            pick -= actions()[static_cast<std::size_t>(i)].weight;
            ++i;
        }
        out.push_back({i, rng()});
    }
    return out;
}

std::vector<Step> shrink(std::uint64_t survey_seed, std::vector<Step> steps, const Failure& failure)
{
    const auto same = [&](const std::vector<Step>& s) {
        const std::optional<Failure> f = run_steps(survey_seed, s);
        return f && f->category == failure.category && f->action == failure.action;
    };
    // Only the steps up to the failing one matter.
    if (failure.step >= 0)
        steps.resize(static_cast<std::size_t>(failure.step) + 1);
    int runs = 0;
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1 && runs < 150; chunk /= 2) {
        for (std::size_t at = 0; at < steps.size() && runs < 150;) {
            std::vector<Step> trial = steps;
            trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(at),
                        trial.begin() + static_cast<std::ptrdiff_t>(std::min(steps.size(), at + chunk)));
            ++runs;
            if (!trial.empty() && same(trial))
                steps = trial;
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    return steps;
}

QString format_steps(const std::vector<Step>& steps)
{
    QStringList parts;
    for (const Step& s : steps)
        parts << QStringLiteral("%1:%2").arg(QString::fromUtf8(actions()[static_cast<std::size_t>(s.action)].name))
                     .arg(s.arg);
    return parts.join(QLatin1Char(','));
}

std::vector<Step> parse_steps(const QString& text)
{
    std::vector<Step> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = part.trimmed().split(QLatin1Char(':'));
        const int i = action_index(f.value(0));
        if (i < 0 || f.size() != 2)
            continue;
        out.push_back({i, f[1].toULongLong()});
    }
    return out;
}

int action_index(const QString& name)
{
    for (std::size_t i = 0; i < actions().size(); ++i)
        if (name == QLatin1String(actions()[i].name))
            return static_cast<int>(i);
    return -1;
}

} // namespace undo_history
