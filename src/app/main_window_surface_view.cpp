// The window's height lookup over the TIN and Surface > Settings.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "canvas/drawing_widget.h"
#include "surface/tin_surface.h"

// With no triangles the result is 0.0, which a caller can't tell from a real height of zero.
double MainWindow::interpolate_height_from_surface(double north, double east)
{
    if (project().tin_triangles.empty())
        return 0.0;
    // Created on the first query that finds triangles and kept in the window for later ones.
    if (!_height_lookup)
        _height_lookup = std::make_shared<TinHeightLookup>();
    return _height_lookup->interpolate_height_from_surface(project().tin_triangles, north, east);
}

void MainWindow::menu_surface_settings()
{
    SurfaceSettingsDialog dlg(this, &contour_display_settings);
    if (dialogs().exec_dialog(&dlg) != QDialog::Accepted)
        return;
    contour_display_settings = dlg.get_settings();
    if (drawing_widget) {
        // Cached contour paths are dropped before the repaint is requested, so update() doesn't
        // reuse paths built under the old settings.
        drawing_widget->paint_pipeline().invalidate_contour_paths_cache();
        drawing_widget->update();
    }
}
