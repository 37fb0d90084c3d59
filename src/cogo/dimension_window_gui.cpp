// The dimension style among the workbench's drawing-format defaults and the canvas hooks
// of the dimension painters and previews.
#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_services.h"
#include "chrome/format_dialog.h"
#include "cogo/dimension_grips.h"
#include "cogo/dimension_modes_gui.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/grip_drag_state.h"
#include "selection/select_tool.h"
#include "selection/selection.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Connects the dimension code to a running workbench and its canvas. Style values enter through
// apply_dimensions_format_settings, which normalises each one into the shared format defaults, and
// leave through dimensions_format_settings, which normalises them again before use. The geometry
// makers read that style and the project's survey scale at the moment of the call, so a new
// dimension takes the settings then in force. install_dimension_hooks gives the canvas callbacks
// for drag, selection and preview, which look up the current state each time they run.
const QString k_dim_color = QStringLiteral("dim_color");
const QString k_dim_text_color = QStringLiteral("dim_text_color");

// One row per style key: how a given value is stored among the format defaults.
using Values = DrawingFormatValues;
// Pairs a settings key with a function that normalises a value and writes it. The functions
// capture nothing, which is what lets them be held as plain function pointers.
struct StyleKey {
    const char* key;
    void (*store)(Values&, const DataValue&);
};

// The order of the rows matters: dim_color also overwrites dim_text_color, so the dim_text_color
// row must come after it. Given a red dim_color and a blue dim_text_color, the text is first red
// and then blue; given only dim_color, the text takes that colour as well.
const StyleKey style_keys[] = {
    {"dim_arrow_style", [](Values& w, const DataValue& v) { w.dim_arrow_style = normalize_dim_arrow_style(v); }},
    {"dim_arrow_size_mm",
     [](Values& w, const DataValue& v) { w.dim_arrow_size_mm = normalize_dim_arrow_size_mm(v); }},
    {"dim_offset_from_object_mm",
     [](Values& w, const DataValue& v) { w.dim_offset_from_object_mm = normalize_dim_offset_mm(v); }},
    {"dim_extension_line_mm",
     [](Values& w, const DataValue& v) { w.dim_extension_line_mm = normalize_dim_extension_mm(v); }},
    {"dim_color",
     [](Values& w, const DataValue& v) { w.dim_color = w.dim_text_color = normalize_dim_color(v); }},
    {"dim_angle_display",
     [](Values& w, const DataValue& v) { w.dim_angle_display = normalize_dim_angle_display(v); }},
    {"dim_value_precision",
     [](Values& w, const DataValue& v) { w.dim_value_precision = normalize_dim_precision(v); }},
    {"dim_text_font", [](Values& w, const DataValue& v) { w.dim_text_font = normalize_dim_text_font(v); }},
    {"dim_text_size_mm",
     [](Values& w, const DataValue& v) { w.dim_text_size_mm = normalize_dim_text_size_mm(v); }},
    {"dim_text_bold", [](Values& w, const DataValue& v) { w.dim_text_bold = v.truthy(); }},
    {"dim_text_italic", [](Values& w, const DataValue& v) { w.dim_text_italic = v.truthy(); }},
    {"dim_text_underline", [](Values& w, const DataValue& v) { w.dim_text_underline = v.truthy(); }},
    {"dim_text_color",
     [](Values& w, const DataValue& v) { w.dim_text_color = normalize_dim_text_color(v); }},
};

} // namespace

// Gives the style ready for the geometry builders. Bold and italic are left out of the raw copy
// because they depend on the font that normalising settles on.
DimensionFormatSettings dimensions_format_settings(const DrawingFormatValues& w)
{
    DimensionFormatSettings raw;
    raw.dim_arrow_style = w.dim_arrow_style;
    raw.dim_arrow_size_mm = w.dim_arrow_size_mm;
    raw.dim_offset_from_object_mm = w.dim_offset_from_object_mm;
    raw.dim_extension_line_mm = w.dim_extension_line_mm;
    raw.dim_color = w.dim_color;
    raw.dim_angle_display = w.dim_angle_display;
    raw.dim_value_precision = w.dim_value_precision;
    raw.dim_text_font = w.dim_text_font;
    raw.dim_text_size_mm = w.dim_text_size_mm;
    raw.dim_text_underline = w.dim_text_underline;
    raw.dim_text_color = w.dim_text_color;
    DimensionFormatSettings f = normalized_dimension_format(raw);
    // Bold and italic survive only if the normalised font has that style, tested one at a time.
    // The stored wish is not changed, so it takes effect again once a font that supports it is
    // chosen.
    f.dim_text_bold = w.dim_text_bold && _font_supports_style(f.dim_text_font, true, false);
    f.dim_text_italic = w.dim_text_italic && _font_supports_style(f.dim_text_font, false, true);
    return f;
}

// Takes a partial map: a key that is absent leaves its stored value alone, and a key without a row
// in style_keys is ignored.
void apply_dimensions_format_settings(Workbench& bench, const DataMap& values, bool persist)
{
    DrawingFormatValues* stored = bench.edit_format_values();
    // Without editable format values nothing is stored, repainted or persisted.
    if (!stored)
        return;
    for (const StyleKey& k : style_keys)
        if (const DataValue* v = values.find(QString::fromLatin1(k.key)))
            k.store(*stored, *v);
    // Runs once after all the keys are stored, so a change of several values needs a single
    // repaint.
    repaint_and_persist_format(bench, persist);
}

double survey_scale_k(const Workbench& bench)
{
    return survey_scale_k(bench.project().survey_scale);
}

// The style is normalised before the text style is derived from it, as dimension_text_format
// expects.
DimensionTextFormat current_dimension_text_format_data(const Workbench& bench)
{
    return dimension_text_format(dimensions_format_settings(current_format_values(bench)), survey_scale_k(bench));
}

// Fills in style, text style and scale from the workbench and hands over to the builder that takes
// them as arguments. An empty result of that builder is passed on, so callers must test for it.
std::optional<DimensionGeometryBundle> make_aligned_dimension_geometry(const Workbench& bench, const QPointF& p1,
                                                                       const QPointF& p2)
{
    return make_aligned_dimension_geometry(p1, p2, dimensions_format_settings(current_format_values(bench)),
                                           current_dimension_text_format_data(bench), survey_scale_k(bench));
}

// Only the end points of the two picked edges reach the builder; their scene keys and indexes play
// no part in the geometry.
std::optional<DimensionGeometryBundle> make_angular_dimension_geometry(const Workbench& bench,
                                                                       const AngularDimensionLine& seg1,
                                                                       const AngularDimensionLine& seg2,
                                                                       const QPointF& cursor)
{
    return make_angular_dimension_geometry({seg1.p1, seg1.p2}, {seg2.p1, seg2.p2}, cursor,
                                           dimensions_format_settings(current_format_values(bench)),
                                           current_dimension_text_format_data(bench), survey_scale_k(bench));
}

// --- Canvas hooks ---

void install_dimension_hooks(ModeCanvas& canvas)
{
    // The hooks hold this bare pointer, so they must not be called once the canvas is gone.
    ModeCanvas* w = &canvas;
    ElementHooks& h = w->element_hooks();
    // The text of a dimension whose text grip (0) is dragged is drawn by the overlay.
    h.is_dimension_text_grip_dragged = [w](const DrawElement& parent) {
        const EditDragState* d = w->tools().get<SelectTool>().grip_drag().edit_drag_state.get();
        // The parent is matched by address, so the caller has to pass the very element the drag
        // snapshot holds; a copy with the same data would not match.
        return d && d->control_index == 0 && d->snapshot.type == QLatin1String("dimension") &&
               d->snapshot.element.get() == &parent;
    };
    h.is_dimension_group_selected = [w](const DrawElement& e) {
        const auto& keys = w->selection().selected_scene_object_keys;
        // The scan of the selected keys comes first so that the group test, which is given the
        // whole element list, is skipped when no dimension is selected.
        const bool any = std::any_of(keys.begin(), keys.end(),
                                     [](const SceneObjectKey& k) { return k.kind == QLatin1String("dimension"); });
        return any && w->workbench() &&
               is_dimension_group_selected(e, w->project().draw_elements.vec(), keys);
    };
    // Parent uid to its dim_id, filled once per dragged dimension (ids never change).
    auto dim_ids = std::make_shared<std::unordered_map<qint64, QString>>();
    // Tells whether a child belongs to a dimension whose key is excluded from the drag background.
    // The hook holds a share of the uid map, which keeps it alive after this function returns.
    h.is_dimension_member_drag_excluded = [w, dim_ids](const DrawElement& e) {
        // Leaves before any lookup when nothing is excluded or the element is not a child, the
        // parent itself included unless it carries a dim_parent_id.
        if (w->scene()._edit_drag_background_excluded_keys.isEmpty() || !e.data.contains(QStringLiteral("dim_parent_id")))
            return false;
        const QString id = dimension_group_id(&e);
        for (const SceneObjectKey& k : w->scene()._edit_drag_background_excluded_keys) {
            if (k.kind != QLatin1String("dimension") || k.items.empty() || !std::holds_alternative<qint64>(k.items[0]))
                continue;
            const qint64 uid = std::get<qint64>(k.items[0]);
            auto it = dim_ids->find(uid);
            if (it == dim_ids->end()) {
                const DrawElementPtr parent = w->scene()._find_draw_element_by_id(uid);
                // A parent that is not found is not entered in the map, so a later call looks for
                // it again.
                if (!parent)
                    continue;
                it = dim_ids->emplace(uid, dimension_group_id(parent.get())).first;
            }
            // The test for an empty id keeps a parent without a dim_id from matching a child whose
            // dim_parent_id is empty.
            if (!it->second.isEmpty() && it->second == id)
                return true;
        }
        return false;
    };
    // This hook and those below add the canvas as an argument and forward the rest unchanged.
    h.render_dimension_linear_preview_world = [w](QPainter& p, const SceneState& s, double scale) {
        render_dimension_linear_preview_world(*w, p, s, scale);
    };
    h.render_dimension_linear_preview_screen = [w](QPainter& p, const SceneState& s, double scale) {
        render_dimension_linear_preview_screen(*w, p, s, scale);
    };
    h.render_dimension_angular_preview_world = [w](QPainter& p, const SceneState& s, double scale) {
        render_dimension_angular_preview_world(*w, p, s, scale);
    };
    h.render_dimension_angular_preview_screen = [w](QPainter& p, const SceneState& s, double scale) {
        render_dimension_angular_preview_screen(*w, p, s, scale);
    };
    h.render_dimension_angular_pick_overlay = [w](QPainter& p, const SceneState& s) {
        render_dimension_angular_pick_overlay(*w, p, s);
    };
}
