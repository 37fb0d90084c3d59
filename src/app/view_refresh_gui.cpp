// View > Refresh on the window and its canvas. Every step guards itself, so a failing
// one does not stop those after it.
#include "app/view_refresh.h"
#include "surface/surface_tools.h"

#include "app/main_window.h"
#include "app/menu_texts.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_pipeline.h"
#include "model/numbers.h"
#include "surface/main_window_surface_host.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

namespace {

// Runs f at once, so lambdas that capture locals by reference are fine here. Any exception is
// swallowed without a report; a caller that needs the outcome must set a variable inside f.
template <typename F>
void guarded(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

void mark_edge_index_dirty(DrawingWidget* canvas)
{
    if (!canvas)
        return;
    guarded([&] {
        PaintPipeline& p = canvas->paint_pipeline();
        // The emptied grid needs the dirty flag with it, or it could pass for an up-to-date index
        // with no edges.
        p._edge_grid_index.clear();
        p._edge_index_dirty = true;
    });
}

} // namespace

std::pair<int, bool> reconcile_relief_display_model(MainWindow& w)
{
    // Without a canvas the model is left untouched too, and the result reads as nothing cleaned.
    if (!w.drawing_widget)
        return {0, false};
    return reconcile_relief_display_model(surface_host(w));
}

void run_refresh_scene(MainWindow& w)
{
    DrawingWidget* c = w.drawing_widget;
    if (!c)
        return;
    // Pending repaints.
    guarded([&] {
        // Stopped before the work starts, so that a repaint scheduled earlier does not come on top
        // of the one made below.
        if (c->_refresh_debounce_timer)
            c->_refresh_debounce_timer->stop();
    });
    guarded([&] { c->_refresh_pending = false; });
    guarded([&] {
        if (c->_repaint_timer)
            c->_repaint_timer->stop();
    });
    // Leftover interaction pictures.
    guarded([&] {
        if (c->_interacting)
            c->_end_interaction();
    });
    guarded([&] { c->scene()._edit_drag_fast_active = false; });
    guarded([&] { c->tools().get<EditEdgeTool>()._edge_preview.reset(); });
    // The pixmap, its size and its excluded keys describe one background picture, so the three are
    // dropped together.
    guarded([&] { c->scene()._edit_drag_background_pixmap.reset(); });
    guarded([&] { c->scene()._edit_drag_background_size.reset(); });
    guarded([&] { c->scene()._edit_drag_background_excluded_keys.clear(); });

    std::pair<int, bool> cleaned{0, false};
    // Runs before the caches are dropped, because the repaint rebuilds them from the model this
    // step may change. If it throws, cleaned stays {0, false}.
    guarded([&] { cleaned = reconcile_relief_display_model(w); });

    // Every render cache; the survey-point bounds behind the mapping stay.
    guarded([&] { c->_invalidate_layer_caches(); });
    guarded([&] { c->paint_pipeline().tin_edges_cache.invalidate(); });
    guarded([&] { c->paint_pipeline().invalidate_contour_paths_cache(); });
    guarded([&] {
        PaintPipeline& p = c->paint_pipeline();
        p._contour_cache_paths.clear();
        p._contour_cache_handle.reset();
    });
    // Needed even after the model step: that step's own upkeep runs only when its plan changes
    // something.
    mark_edge_index_dirty(c);

    guarded([&] {
        try {
            c->refresh_view(true);
        } catch (...) {
            c->update();
        }
        // update() merely queues a paint, whereas repaint() paints before it returns, so the new
        // picture is on screen before the status message is set.
        c->repaint();
        // Delivers pending events here, so other handlers may run in the middle of the refresh;
        // the cache and model steps must be complete by this point.
        QCoreApplication::processEvents();
    });
    guarded([&] {
        if (!w.statusBar)
            return;
        const bool changed = cleaned.first > 0 || cleaned.second;
        w.statusBar->showMessage(refresh_status_text(w.language, cleaned), changed ? 5000 : 3000);
    });
}
