#pragma once
// The standalone shell's window ("Teskar - Gradivo"): a dark frame around a 3D view of
// the data manager's points, TIN, contours and symbol areas, with its own JSON
// project file, exports through the data manager, its settings and the contour delete
// mode. Offered to code; no start-up path of the program builds it.
#include "model/data_value.h"
#include "standalone/data_manager.h"

#include <QMainWindow>
#include <QVariantMap>

#include <optional>
#include <vector>

class DialogService;
class QCloseEvent;

namespace standalone {

class SceneView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Boxes and file dialogs go through `dialogs` (the real dialogs without one).
    explicit MainWindow(DialogService* dialogs = nullptr);
    ~MainWindow() override;

    int scale = 1000;
    double section = 1.0;
    double step = 5.0;
    QVariantMap settings;
    QString autosave_path = QStringLiteral("AutoSave");
    int autosave_interval = 10;
    int cursor_size = 15;
    QString language;
    DataManager data_manager;
    std::optional<DataMap> current_project;
    QString project_path;
    std::vector<QString> undo_stack, redo_stack;
    bool _delete_contour_mode = false;
    std::vector<int> _selected_contours; // item ids, in pick order
    QWidget* canvas = nullptr;
    SceneView* view = nullptr;
    // The view's item of each of the data manager's contours and symbols, by position
    // (0 where an entry has no item).
    std::vector<int> contour_items, symbol_items;

    QString _icon_path(const QString& file_name) const;
    QVariantMap _load_settings() const;
    // Merges the values into the settings file's "application" section; false (with
    // the error box) when the file cannot be read as JSON or written.
    bool _save_settings(const QVariantMap& values);

    void _on_new_project();
    void _on_open_project();
    void _on_save_project();
    void _on_save_project_as();
    void _on_save_dxf();
    void _on_export(const QString& key);
    void _on_project_properties();
    void _on_settings();
    void _on_import_txt();
    void _on_import_dxf();
    void _on_build_tin();
    void _on_add_contour_auto();
    void _on_delete_contour();
    void _on_zoom_in();
    void _on_zoom_out();
    void _on_show_all();
    void _on_refresh();
    void _on_clear();
    void _on_undo();
    void _on_redo();
    void _on_about();
    void _on_help();
    void _on_feedback();
    void _on_scale_changed(int value);
    void _on_section_changed(double value);
    void _on_step_changed(double value);

    void _add_points(const std::vector<DataPointRow>& rows);
    void _add_tin(const std::vector<Vertex3>& vertices, const std::vector<std::array<int, 3>>& faces);
    int _add_contour(const std::vector<Vertex3>& polyline);
    int _add_symbol(const std::vector<Vertex3>& points, const QString& kind);
    void _clear_scene();
    void _load_project();
    // Asked whenever a project is open; false when the caller must stop (Cancel, or a
    // Save that failed).
    bool _confirm_unsaved_changes();
    bool _confirm_clear();
    // Asked by "Выход" and the window's closing: the project's question, or, without a
    // project, the same question while imported data are held (Yes saves them as a new
    // project file). False keeps the window open.
    bool _confirm_exit();
    // "Сохранить изменения перед закрытием?": true for Yes, false for No, nothing for
    // Cancel or a closed box.
    std::optional<bool> ask_to_save();
    bool holds_imported_data() const;
    // The file, line and reason of the data manager's last failed load, each on a line
    // of its own after a line break; empty without one.
    QString load_failure_text() const;
    void _on_canvas_mouse_press_delete_contour(int button, const QPointF& position);

    // The project record as it would be written now: the data manager's state.
    DataMap record_from_data_manager() const;
    QString status_text() const;

    // The toolbar's icons at 32 pixels where the window is wide enough for every item,
    // smaller down to 16 where it is not (a 1280-pixel screen holds all at 24).
    void fit_toolbar();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setup_window();
    void _create_menus();
    void _create_toolbar();
    void _create_central_widget();
    void show_status(const QString& text, int timeout = 0);
    bool save_record_to(const QString& path, const DataMap& record);
    void show_contours();
    void show_symbols();
    template <class F> void guarded(const QString& prefix, F&& f);
    DialogService& dialogs();

    DialogService* dialogs_;
    class QToolBar* toolbar_ = nullptr;
};

// The record read from a project file, checked whole; throws DataError naming what is
// wrong.
DataMap read_project_record(const QString& path);

} // namespace standalone
