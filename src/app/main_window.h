#pragma once
// The application window and the holder of the whole project model. Member functions
// are defined in one source file per owning subsystem (app/main_window*.cpp,
// surface/main_window_surface.cpp, ...). Each group below is owned by the subsystem
// named in its comment: add members inside your own group only.
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DrawingWidget;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // --- Project header (text, as typed) ---
    QString project_name = QStringLiteral("Новый проект");
    QString project_folder;
    QString survey_scale = QStringLiteral("1000");
    QString contour_height = QStringLiteral("0.5");
    QString thick_contour_step = QStringLiteral("5");
    QString msk_name;
    QString msk_prj;

    // --- Project model lists ---
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin_triangles;
    LockedEdgeSet locked_edges;
    ModelList<ElevationContour> elevation_contours;
    ModelList<StructuralLineEntry> structural_lines;
    ModelList<DrawElementPtr> draw_elements;
    std::optional<std::vector<GridNode>> grid_nodes;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours;

    // --- Interface objects ---
    QStatusBar* statusBar = nullptr;
    DrawingWidget* drawing_widget = nullptr;

    // --- Shell: start-up, command protocol, history, repeat, dialogs (app/main_window.cpp,
    //     app/main_window_commands.cpp) ---

    // --- Settings file, status bar, About boxes, format defaults, autosave
    //     (app/main_window_settings.cpp, app/main_window_status.cpp, app/main_window_autosave.cpp) ---
    QString language = QStringLiteral("Русский");
    int cross_cursor_size = 24;
    void load_settings();
    void save_settings();
    void build_status_bar();

    // --- Menus, menu starters, point import, View > Refresh (app/main_window_menus.cpp,
    //     app/main_window_starters.cpp, app/main_window_import.cpp) ---
    void build_menus();
    void update_menu_state();

    // --- Surface modelling (surface/main_window_surface.cpp) ---

    // --- Project files (project/main_window_project.cpp) ---

    // --- Interface chrome: language, title, toolbars, themes (chrome/main_window_chrome.cpp) ---
};
