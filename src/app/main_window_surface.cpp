// The window as the workbench (the surface host over the window and its canvas) and Build TIN.
#include "surface/main_window_surface_host.h"

#include "app/canvas_context_menu.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "canvas/history_refresh_scope.h"
#include "model/numbers.h"
#include "surface/partial_tin_build.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>

namespace {

// Presents the window's canvas through the SurfaceCanvas interface. The canvas pointer is read
// from the window on each call and never stored, so the adapter can be built before the canvas
// exists. Without a canvas, the refresh and cache calls do nothing and the conversions return no
// value.
class CanvasAdapter : public SurfaceCanvas {
public:
    explicit CanvasAdapter(MainWindow& w) : w_(w) {}
    void refresh_view(bool immediate) override
    {
        if (w_.drawing_widget)
            w_.drawing_widget->refresh_view(immediate);
    }
    void invalidate_layer_caches(bool viewport) override
    {
        if (w_.drawing_widget)
            w_.drawing_widget->_invalidate_layer_caches(viewport);
    }
    void invalidate_contour_paths_cache() override
    {
        if (w_.drawing_widget)
            w_.drawing_widget->paint_pipeline().invalidate_contour_paths_cache();
    }
    void invalidate_tin_edge_caches() override
    {
        if (!w_.drawing_widget)
            return;
        // Within a step of the history the TIN layers are checked against the TIN again.
        if (HistoryRefreshScope::active()) {
            // On this path the recheck replaces the two steps below: the edge index is not marked
            // dirty and the layer caches are not dropped outright.
            w_.drawing_widget->paint_pipeline().recheck_tin();
            w_.drawing_widget->_interacting = false;
            return;
        }
        // Outside a history step the TIN is taken as changed, so the edge index is marked for
        // rebuilding and the layer caches are invalidated as well.
        w_.drawing_widget->paint_pipeline()._edge_index_dirty = true;
        w_.drawing_widget->_invalidate_layer_caches(false);
    }
    std::optional<NorthEast> screen_to_world(const QPointF& screen_pos) const override
    {
        return w_.drawing_widget ? w_.drawing_widget->screen_to_world_coordinates(screen_pos) : std::nullopt;
    }
    std::optional<QPointF> world_to_screen(const NorthEast& world) const override
    {
        if (!w_.drawing_widget)
            return std::nullopt;
        // The canvas answers in whole pixels, so the point returned has no fraction: QPoint(12, 7)
        // becomes QPointF(12.0, 7.0). Converting to the screen and back therefore need not give
        // the exact starting coordinates.
        const std::optional<QPoint> p = w_.drawing_widget->world_to_screen_coordinates(world);
        return p ? std::optional<QPointF>(QPointF(*p)) : std::nullopt;
    }

private:
    MainWindow& w_;
};

// Gives the surface code access to the window through the SurfaceHost interface. It is a QObject
// child of the window, which deletes it, so the reference w_ is not used after the window has
// gone. Most methods simply forward; those that depend on the canvas, the status bar or another
// optional widget handle its absence.
class WindowSurfaceHost : public QObject, public SurfaceHost {
public:
    explicit WindowSurfaceHost(MainWindow& w) : QObject(&w), w_(w), canvas_(w)
    {
        // surface_host finds the host by this name, so the two strings have to stay equal. The
        // class declares no meta-object of its own, which makes the name the only thing that tells
        // it from other children of the window.
        setObjectName(QStringLiteral("_surface_host"));
    }
    Project& project() override { return w_.project(); }
    // The adapter always exists, but null is returned while the window has no canvas, so callers
    // can use the result as the test for one.
    SurfaceCanvas* canvas() override { return w_.drawing_widget ? &canvas_ : nullptr; }
    QString tr(const QString& ru, const QString& en, const QString& zh) const override { return w_._tr(ru, en, zh); }
    void show_status(const QString& text, int ms) override
    {
        if (w_.statusBar)
            w_.statusBar->showMessage(text, ms);
    }
    QString status_text() const override { return w_.statusBar ? w_.statusBar->currentMessage() : QString(); }
    void show_warning(const QString& title, const QString& text) override
    {
        w_.dialogs().warning(&w_, title, text);
    }
    void show_critical(const QString& title, const QString& text) override
    {
        w_.dialogs().critical(&w_, title, text);
    }
    void show_information(const QString& title, const QString& text) override
    {
        w_.dialogs().information(&w_, title, text);
    }
    bool ask_yes_no(const QString& title, const QString& text) override
    {
        // No is the default button, and only an explicit Yes gives true, so a dismissed question
        // counts as a refusal.
        return w_.dialogs().question(&w_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    void log_tin_debug(const QString& tag, const QString& message) override { w_._log_tin_debug(tag, message); }
    bool execute_command(CommandPtr command) override { return w_.execute_command(std::move(command)); }
    void record_manual_command(CommandPtr command) override
    {
        w_.record_undo_after_manual_execute(std::move(command));
    }
    void set_last_command(const QString& command_name, std::function<void()> repeat, bool supports_redo) override
    {
        w_.set_last_command(command_name, std::move(repeat), supports_redo);
    }
    using SurfaceHost::set_last_command;
    MenuStarters* menu_starters() override { return &w_; }
    bool check_project_exists() override { return w_.check_project_exists(); }
    DrawingWidget* drawing_widget() override { return w_.drawing_widget; }
    bool run_build_tin_surface(const std::vector<int>& contour_indices, bool interactive,
                               const std::vector<PointPtr>* points, bool full_build) override
    {
        return w_.run_build_tin_surface(contour_indices, interactive, points, full_build);
    }
    DialogService* dialog_service() override { return &w_.dialogs(); }
    QWidget* dialog_parent() override { return &w_; }
    WorkbenchSettings settings() const override
    {
        return {w_.language, w_.cross_cursor_size, w_.autosave_path, w_.autosave_interval};
    }
    // The window itself holds the format values. This read-only access and edit_format_values
    // below lead to the same object, so an edit through one is seen at once through the other.
    const DrawingFormatValues* format_values() const override { return &w_; }
    void undo_last_action() override { w_.undo_last_action(); }
    double interpolate_height_from_surface(double north, double east) override
    {
        return w_.interpolate_height_from_surface(north, east);
    }
    QString initial_directory() override { return w_.get_initial_directory(); }
    bool save_settings(QString* error) override { return w_.save_settings(error); }
    DrawingFormatValues* edit_format_values() override { return &w_; }
    MenuBarFields* menu_bar_fields() override { return &w_; }
    void open_surface_settings() override { w_.menu_surface_settings(); }
    QTimer* autosave_timer() override { return w_.autosave_timer; }
    bool is_dark_theme() const override { return w_.is_dark_theme; }
    const DataMap* contour_display_settings() const override { return &w_.contour_display_settings; }
    // Looks the action up by object name among all descendants of the window. A name that matches
    // no action reads as switched off, so a renamed action gives false without any error.
    bool view_switch_checked(const QString& action_name) const override
    {
        const QAction* action = w_.findChild<QAction*>(action_name);
        return action && action->isChecked();
    }
    void show_cursor_coordinates(double north, double east) override
    {
        try {
            w_.update_statusbar_coords(north, east);
        } catch (...) {
            // If the regular update throws, the two labels are written directly, in the same
            // untranslated form with three decimals that build_status_bar starts them with.
            if (w_.nord_label)
                w_.nord_label->setText(QStringLiteral("North: ") + fixed(north, 3));
            if (w_.east_label)
                w_.east_label->setText(QStringLiteral("East: ") + fixed(east, 3));
        }
    }
    void open_profile_settings(const std::vector<QPointF>& polyline_points, const std::vector<bool>& original_flags,
                               const QPointF& start_click_world) override
    {
        w_.open_profile_settings_from_canvas(polyline_points, original_flags, start_click_world);
    }
    void show_edit_transform_status(const QString& message, bool show_scale_k, bool show_offset_distance) override
    {
        w_.show_edit_transform_status(message, show_scale_k, show_offset_distance);
    }
    void hide_edit_transform_status() override { w_.hide_edit_transform_status(); }
    QLineEdit* edit_scale_k_field() override
    {
        // The field is searched for by name inside the strip on each call. Callers have to expect
        // null, both before the strip exists and when it has no such field.
        return w_._edit_command_strip ? w_._edit_command_strip->findChild<QLineEdit*>(QStringLiteral("edit_scale_k"))
                                      : nullptr;
    }
    QLineEdit* edit_offset_distance_field() override { return w_._edit_offset_dist_edit; }
    void add_history_menu_entries(QMenu& menu) override { fill_canvas_context_menu(w_, menu); }
    ChromeState* chrome_state() override { return &::chrome_state(w_); }
    // Hands out pointers into the canvas's selection and its project, not copies, so a change made
    // through them takes effect directly. They must not be kept beyond the life of the canvas or
    // its project. Without a canvas the result is empty, so the pointers have to be checked before
    // use.
    SceneKeyedRefs scene_keyed_state() override
    {
        DrawingWidget* c = w_.drawing_widget;
        if (!c)
            return {};
        SceneKeyedRefs r{&c->selection().selected_scene_object_keys, &c->project().scene_object_z_orders, &c->project().deleted_scene_object_keys,
                         &c->project().scene_object_style_overrides, &c->project()._point_label_offsets_world, {}};
        // To be called after the set of hidden objects has changed: it raises the revision number
        // and drops the cache of selectable objects, which would otherwise still reflect the old
        // set. It captures the plain canvas pointer and so must not outlive the canvas.
        r.hidden_changed = [c] {
            c->scene()._bump_hidden_scene_keys_revision();
            c->scene()._invalidate_selectable_scene_cache();
        };
        return r;
    }

private:
    MainWindow& w_;
    CanvasAdapter canvas_;
};

} // namespace

// Returns the window's single host and creates it at the first request. Later calls for the same
// window give the same object.
SurfaceHost& surface_host(MainWindow& window)
{
    // The last host found, so that the canvas's paint and pick passes skip the search; the
    // guarded pointer lets it go with its window.
    thread_local MainWindow* last_window = nullptr;
    thread_local QPointer<WindowSurfaceHost> last_host;
    // The guarded pointer is tested as well as the address. If a new window is created at the
    // address of a deleted one, the address matches but the pointer has become null, so the search
    // runs again.
    if (last_host && last_window == &window)
        return *last_host;
    // The host is parented directly to the window, so the search need not descend through the
    // whole widget tree.
    auto* h = window.findChild<WindowSurfaceHost*>(QStringLiteral("_surface_host"), Qt::FindDirectChildrenOnly);
    if (!h)
        h = new WindowSurfaceHost(window);
    last_window = &window;
    last_host = h;
    return *h;
}

QWidget* window_widget(MainWindow& window) { return &window; }

// Returns a shared owner, so the document stays alive while the caller holds the result, even if
// the window switches to another project.
std::shared_ptr<Project> shared_project_document(MainWindow& window) { return window._project_document; }

// Common path for builds from the menu and for rebuilds with given points. False can mean no named
// project, a build that did not succeed, or an exception; a std::exception is also shown to the
// user.
bool MainWindow::run_build_tin_surface(const std::vector<int>& contour_indices, bool interactive,
                                       const std::vector<PointPtr>* pts, bool)
{
    try {
        // A rebuild for given points is never interactive, whatever the caller asked for.
        if (pts)
            interactive = false;
        if (!check_project_exists())
            return false;
        SurfaceHost& host = surface_host(*this);
        // Both libraries are linked in: the question about missing ones never arises.
        // With or without the dialog a build makes its crossing points; the upkeep's
        // rebuilds (for given points) fold into commands that keep the TIN, not points.
        const bool crossing_points = !pts;
        // The scope is handed over as a function, so build_tin_surface decides when to resolve it.
        // The function captures local variables by reference and is valid only during this call.
        const bool ok = build_tin_surface(host, interactive, [&]() -> std::optional<TinBuildScope> {
            if (interactive)
                return resolve_tin_build_scope(*this);
            // Separates an empty list of contours from no list at all. Indices {2, 5} are passed
            // on as they are; no indices and no points give an empty list; no indices but given
            // points leave the value unset.
            std::optional<std::vector<int>> given;
            if (!contour_indices.empty() || !pts)
                given = contour_indices;
            return resolve_tin_build_scope_auto(host, given, pts);
        }, crossing_points);
        // Only a successful build becomes the last command. Repeating it goes through the menu
        // entry with its default arguments, not with the contours or points of this build, and the
        // window is passed in when the command is repeated.
        if (ok)
            set_last_command(_tr("Построить/Перестроить TIN-поверхность", "Build/Rebuild TIN surface", "構建/重建 TIN 表面"),
                             std::function<void(MainWindow*)>([](MainWindow* w) { w->menu_surface_build_tin(); }));
        return ok;
    } catch (const std::exception& e) {
        dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                           QStringLiteral("Не удалось построить TIN: ") + QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        return false;
    }
}

// The first argument is ignored. The result is that of run_build_tin_surface, which does the
// project check and reports errors.
bool MainWindow::menu_surface_build_tin(bool, const std::vector<int>& contour_indices, bool interactive)
{
    return run_build_tin_surface(contour_indices, interactive);
}
