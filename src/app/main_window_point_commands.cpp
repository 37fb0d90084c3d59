// The window's side of the survey-point commands: their constructors on the window's
// surface host, and the display height of a situational point from the window's TIN.
#include "app/point_commands.h"

#include "app/errors.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "model/numbers.h"
#include "surface/main_window_surface_host.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// Gives a point its display height and builds the point commands from a main window. A situational
// point takes its height from the TIN when there are a window, a canvas and triangles and the
// interpolation gives a finite number. Otherwise the stored height is returned, and a null point
// gives 0.0. The constructors turn the window into its surface host, or a null window into a null
// host, and delegate to the constructors that take a Workbench.
double point_display_height(const Point* point, MainWindow* main_window, DrawingWidget* drawing_widget)
{
    if (!point)
        return 0.0;
    if (is_situational_point(point) && main_window) {
        // The canvas is only tested for presence: the interpolation goes through the window,
        // whichever widget was passed.
        DrawingWidget* canvas = drawing_widget ? drawing_widget : main_window->drawing_widget;
        if (canvas && !main_window->project().tin_triangles.empty()) {
            try {
                const double h = main_window->interpolate_height_from_surface(point->north, point->east);
                // A NaN or infinite result ends like a thrown exception, with the stored height.
                if (std::isfinite(h))
                    return h;
            } catch (...) {
            }
        }
    }
    return point->height;
}

double point_display_height(const PointPtr& point, MainWindow* main_window, DrawingWidget* drawing_widget)
{
    return point_display_height(point.get(), main_window, drawing_widget);
}

// ---- Load ------------------------------------------------------------------------------------

LoadPointsCommand::LoadPointsCommand(MainWindow* mw, std::vector<PointPtr> to_add)
    : LoadPointsCommand(mw ? static_cast<Workbench*>(&surface_host(*mw)) : nullptr, std::move(to_add))
{
    // Set in the body because a delegating constructor cannot initialise members beside the
    // delegation.
    main_window = mw;
}

// ---- Delete -----------------------------------------------------------------------------------

// ---- The window's constructors: the same commands on the window's surface host --------------

_DeletePointsBase::_DeletePointsBase(const QString& name_pattern, MainWindow* mw, std::vector<PointPtr> to_delete)
    : _DeletePointsBase(name_pattern, mw ? static_cast<Workbench*>(&surface_host(*mw)) : nullptr, std::move(to_delete))
{
    main_window = mw;
}

DeletePointsInRectCommand::DeletePointsInRectCommand(MainWindow* mw, std::vector<PointPtr> to_delete)
    : _DeletePointsBase(QStringLiteral("Удалить {} точек в контуре"), mw, std::move(to_delete))
{
}

DeleteSelectedPointsCommand::DeleteSelectedPointsCommand(MainWindow* mw, const std::vector<PointPtr>& to_delete)
    : _DeletePointsBase(QStringLiteral("Удалить {} выбранных точек"), mw, std::vector<PointPtr>(to_delete))
{
}

CreatePointCommand::CreatePointCommand(MainWindow* mw, PointPtr p, bool situational_)
    : CreatePointCommand(mw ? static_cast<Workbench*>(&surface_host(*mw)) : nullptr, std::move(p), situational_)
{
    parent_window = mw;
    // The lambda keeps the raw window pointer, so the window must still exist whenever
    // stamp_format is called.
    if (mw)
        stamp_format = [mw](Point* pt) { mw->apply_current_point_format_to_point(pt); };
}
