#pragma once
// A real canvas over a plain workbench, for the paint, mapping and element tests that need
// no window: the workbench answers what the canvas reads of a window (theme, View switches,
// contour display settings, drawing-format values, height lookup) with the window's
// defaults, and its canvas operations reach the canvas.
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "canvas/history_refresh_scope.h"
#include "common/plain_bench.h"
#include "model/data_value.h"

#include <QImage>
#include <QPainter>
#include <QSet>

class PlainCanvasBench : public PlainBench {
public:
    bool dark_theme = false;
    // The View switches that are on: the window's start with every one but the point
    // heights and descriptions; a name of no switch is off.
    QSet<QString> switches_on{QStringLiteral("action_points"),           QStringLiteral("action_point_name"),
                              QStringLiteral("action_structure_lines"),  QStringLiteral("action_surface_contours"),
                              QStringLiteral("action_tin_surface"),      QStringLiteral("action_contours"),
                              QStringLiteral("action_symbols"),          QStringLiteral("action_grid"),
                              QStringLiteral("action_draw")};
    DataMap contour_settings{{QStringLiteral("chaikin_iterations"), DataValue(2)}};
    DrawingFormatValues format;
    DrawingWidget* canvas_widget = nullptr;

    PlainCanvasBench() { canvas_ = &canvas_ops_; }
    bool is_dark_theme() const override { return dark_theme; }
    bool view_switch_checked(const QString& action_name) const override { return switches_on.contains(action_name); }
    const DataMap* contour_display_settings() const override { return &contour_settings; }
    const DrawingFormatValues* format_values() const override { return &format; }
    DrawingFormatValues* edit_format_values() override { return &format; }
    DrawingWidget* drawing_widget() override { return canvas_widget; }
    // The window's keyed state: the canvas's selection, and its caches told of hidden keys.
    SceneKeyedRefs scene_keyed_state() override
    {
        DrawingWidget* c = canvas_widget;
        if (!c)
            return PlainBench::scene_keyed_state();
        Project& p = project();
        SceneKeyedRefs r{&c->selection().selected_scene_object_keys, &p.scene_object_z_orders, &p.deleted_scene_object_keys,
                         &p.scene_object_style_overrides, &p._point_label_offsets_world, {}};
        r.hidden_changed = [c] {
            c->scene()._bump_hidden_scene_keys_revision();
            c->scene()._invalidate_selectable_scene_cache();
        };
        return r;
    }

private:
    // The canvas operations as the window's canvas adapter runs them.
    class Ops : public SurfaceCanvas {
    public:
        explicit Ops(PlainCanvasBench& b) : b_(b) {}
        void refresh_view(bool immediate) override
        {
            if (b_.canvas_widget)
                b_.canvas_widget->refresh_view(immediate);
        }
        void invalidate_layer_caches(bool viewport) override
        {
            if (b_.canvas_widget)
                b_.canvas_widget->_invalidate_layer_caches(viewport);
        }
        void invalidate_contour_paths_cache() override
        {
            if (b_.canvas_widget)
                b_.canvas_widget->paint_pipeline().invalidate_contour_paths_cache();
        }
        void invalidate_tin_edge_caches() override
        {
            DrawingWidget* w = b_.canvas_widget;
            if (!w)
                return;
            if (HistoryRefreshScope::active()) {
                w->paint_pipeline().recheck_tin();
                w->_interacting = false;
                return;
            }
            w->paint_pipeline()._edge_index_dirty = true;
            w->_invalidate_layer_caches(false);
        }
        std::optional<NorthEast> screen_to_world(const QPointF& s) const override
        {
            return b_.canvas_widget ? b_.canvas_widget->screen_to_world_coordinates(s) : std::nullopt;
        }
        std::optional<QPointF> world_to_screen(const NorthEast& world) const override
        {
            if (!b_.canvas_widget)
                return std::nullopt;
            const std::optional<QPoint> p = b_.canvas_widget->world_to_screen_coordinates(world);
            return p ? std::optional<QPointF>(QPointF(*p)) : std::nullopt;
        }

    private:
        PlainCanvasBench& b_;
    };
    Ops canvas_ops_{*this};
};

// The plain workbench and its canvas (800 x 600), torn down canvas first.
struct PlainCanvas {
    PlainCanvasBench bench;
    DrawingWidget canvas{bench};

    PlainCanvas()
    {
        bench.canvas_widget = &canvas;
        canvas.resize(800, 600);
    }
    ~PlainCanvas() { bench.canvas_widget = nullptr; }
    Project& project() { return bench.project(); }
    // One frame painted offscreen.
    QImage frame(QColor fill = Qt::transparent)
    {
        QImage img(canvas.width(), canvas.height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(fill);
        QPainter p(&img);
        canvas._paint_event_draw(p);
        return img;
    }
};
