#pragma once
// The places where later subsystems (selection, signs, areas, symbol wiring, COGO,
// overlays) draw into the paint pass. Each entry is a no-op until its owner fills it;
// the pass calls them in its fixed order and never changes for a new subsystem.
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "model/scene_state.h"

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

// Scene-object keys as the painters name them: kind ("point", "point_label", "contour",
// "struct_line", ...) and its items.
using PaintKey = SceneObjectKey;

// One laid-out part of a point label (screen coordinates; anchor = left end of the baseline).
struct PointLabelSegment {
    PaintKey key;
    QString text;
    QPointF anchor;
    double font_px = 12.0;
    bool italic = false;
    QString font_family;  // empty: "Arial Narrow"
    bool bold = false;
    bool underline = false;
    double rotation_deg = 0.0;  // from the merged label style; clockwise on screen
};

// Which label parts the View switches show.
struct PointLabelSwitches {
    bool name = true, height = true, desc = true;
};

struct PaintHooks {
    using Painter = QPainter&;
    using State = const SceneState&;

    // --- Selection, draw order, style overrides, hidden objects, grip drags ---
    std::function<void(Painter, State)> draw_selected_scene_objects_overlay = [](Painter, State) {};
    // The same overlay laid from the selection's own layer image where it can be; `moving`:
    // the view is being panned or zoomed (the image may be moved instead of drawn again).
    std::function<void(Painter, State, bool moving)> draw_selection_layer = [](Painter, State, bool) {};
    std::function<bool()> has_scene_object_z_orders = [] { return false; };
    std::function<void(Painter, State, const QString& bucket)> draw_scene_object_batches =
        [](Painter, State, const QString&) {};
    std::function<void(Painter, State)> draw_style_override_scene_objects = [](Painter, State) {};
    std::function<void(Painter, State, bool dark)> draw_deleted_scene_object_masks = [](Painter, State, bool) {};
    std::function<bool(const PaintKey&)> is_scene_object_selected = [](const PaintKey&) { return false; };
    std::function<bool(const PaintKey&)> is_scene_object_deleted = [](const PaintKey&) { return false; };
    std::function<bool(const PaintKey&)> is_edit_drag_background_key_excluded = [](const PaintKey&) { return false; };
    std::function<bool(const QString& kind, int area_index)> is_edit_drag_background_symbol_excluded =
        [](const QString&, int) { return false; };
    // The bucket ("above_points", "below_contours") a key is drawn in, empty for the main pass.
    std::function<QString(const PaintKey&)> scene_object_bucket = [](const PaintKey&) { return QString(); };
    // Style override of a key applied to a pen (colour, width from millimetres, dashes).
    std::function<void(QPen&, const PaintKey&, double scale)> apply_pen_override = [](QPen&, const PaintKey&, double) {};
    // Label layout of one point (given its shown height and the switches); nothing set,
    // or nothing returned, means the plain layout of the point layer.
    std::function<std::optional<std::vector<PointLabelSegment>>(const Point&, QPointF screen_pos, State, double h,
                                                                double display_height, PointLabelSwitches)>
        layout_point_label_segments_screen;
    // False while no label of the frame has a layout of its own: the plain layout's
    // culling then holds for every label.
    std::function<bool()> has_custom_point_label_layouts = [] { return true; };
    // The height a point's label shows (a situational point shows the TIN height under
    // it); unset: the stored height. Asked on the interface thread only.
    std::function<double(const Point&)> point_display_height;
    // Anything these hooks answer from (selection, overrides, hidden keys, z-orders, label
    // offsets, drag exclusions) must change this value when it changes: the base layers
    // are kept as images for the current view and are redrawn when it changes.
    std::function<std::uint64_t()> scene_style_revision = [] { return std::uint64_t(0); };
    // The part of it the point layer reads while no point label has a record or a layout
    // of its own (hidden keys, drag exclusions): a command that restyles other objects
    // then keeps the point image. Unset: scene_style_revision.
    std::function<std::uint64_t()> plain_point_layer_revision;
    // The selection and the draw-order buckets are kept apart from that value: a layer
    // image is keyed only on the selection of the kinds its painter asks about, so a click
    // does not redraw the TIN. Changes whenever the selected keys of that kind change.
    std::function<std::uint64_t(const QString& kind)> selection_kind_revision = [](const QString&) {
        return std::uint64_t(0);
    };
    std::function<std::uint64_t()> scene_order_revision = [] { return std::uint64_t(0); };
    // The frame rows (one flag per row of the state) that the point labels drawn in the
    // selection colour can reach, for labels of label_px pixels; nothing when not known.
    // A change of the label selection then redraws only the rows of the labels selected
    // before or after it. Asked on the interface thread only.
    std::function<std::optional<std::vector<char>>(State, double label_px)> selected_label_rows;
    // True while every contour is drawn in its plain pen in the main pass: no contour
    // selected, restyled, hidden, dragged or in a bucket. A local contour edit then
    // redraws only the part of the contour image that the changed lines reach. Unset
    // or false: the image is drawn whole.
    std::function<bool()> contour_looks_plain;
    // True while no point label part is selected, hidden or restyled and nothing is left
    // out of a drag background: the point layer then draws every dot and label part
    // plainly without asking the queries above per object (10^6 labels have 3 x 10^6
    // parts). Unset or false: asked per object.
    std::function<bool()> point_layer_looks_plain;
    // The queries above (selected, deleted, excluded, bucket, pen override, label layout)
    // are called from the worker threads that draw layer images, while the interface thread
    // waits for them. An owner whose queries fill caches of their own sets this to false:
    // the layer images are then drawn on the interface thread.
    bool queries_thread_safe = true;

    // --- COGO and tool previews, overlays, draw elements, height marks ---
    std::function<void(Painter, bool dark)> draw_cogo_modes = [](Painter, bool) {};
    std::function<void(Painter, State, bool dark)> draw_interaction_overlays = [](Painter, State, bool) {};
    std::function<void(Painter, State, bool dark, double survey_scale)> render_draw_elements =
        [](Painter, State, bool, double) {};
    // Elements left out of a grip-drag background.
    std::function<bool(const DrawElement&)> skip_draw_element_main_draw = [](const DrawElement&) { return false; };
    // Collects the pending height marks of the frame (draw switch on, elements present).
    std::function<void()> collect_pending_height_marks = [] {};
    std::function<void(Painter, State, bool dark)> draw_elevation_height_marks_layer = [](Painter, State, bool) {};
    std::function<void(Painter)> draw_rectangle_stairs_fills = [](Painter) {};

    // --- Relief symbols ---
    // The capture preview of a relief mode (cliff, rock, slope), given the survey-point
    // bounds, the picks and the colour.
    std::function<void(Painter, const PointsBounds&, const std::vector<QPointF>& upper,
                       const std::vector<QPointF>& lower, const QColor&)>
        render_interactive_preview = [](Painter, const PointsBounds&, const std::vector<QPointF>&,
                                        const std::vector<QPointF>&, const QColor&) {};
    std::function<void(Painter)> draw_cliff_slope_fills = [](Painter) {};
    std::function<void(Painter)> draw_cliff_slope_lines = [](Painter) {};
    // Area fill caches of the area kinds, dropped with the base-layer caches.
    std::function<void()> invalidate_area_caches = [] {};

    // --- Area symbols: each kind's list present and non-empty, then its painter ---
    struct AreaPass {
        QString kind;  // "landslide", "forest", ..., as in the "<kind>_areas" lists
        std::function<bool()> has_areas = [] { return false; };
        std::function<void(Painter, State, bool dark)> draw = [](Painter, State, bool) {};
        // Changes whenever what the pass draws changes other than through the view (its
        // list's generation and size): the area fill image is kept while it holds.
        std::function<std::uint64_t()> version = [] { return std::uint64_t(0); };
        // Builds on the calling thread whatever the pass caches, so that workers drawing
        // parts of the image at once only read; a pass without it is drawn alone.
        std::function<void()> prepare;
    };
    // 13.3: landslide, forest, sparse_forest, forest_regrowth, windfall, clearcut (each alone).
    std::vector<AreaPass> area_passes_first;
    // 13.5 first: grass, tall_grass, reed (each alone).
    std::vector<AreaPass> area_passes_grass;
    // 13.5 block-filled group: forest_dxf ... surface_dxf and bush (one failure skips the rest).
    std::vector<AreaPass> area_passes_block_group;
    // 13.5 last: stone, gravel, boulder, talus, lawn, garden, bog (each alone).
    std::vector<AreaPass> area_passes_last;

    // --- Point and line signs: the 13 families as one failure group ---
    struct SignPass {
        QString family;
        std::function<bool()> has_symbols = [] { return false; };
        std::function<void(Painter, State, bool dark)> draw = [](Painter, State, bool) {};
        // Changes whenever what the pass draws changes other than through the view (its
        // list's generation and size): the area fill image is kept while it holds.
        std::function<std::uint64_t()> version = [] { return std::uint64_t(0); };
    };
    std::vector<SignPass> sign_passes;
};
