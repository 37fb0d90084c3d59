// Editing > Offset on the canvas: the targets are the linear objects of the selection
// (or one picked line); the cursor's side and distance from the first target, or a
// distance typed into the d field, set the signed distance, and every left press or
// Enter adds one set of parallel copies as one undoable command. The mode stays on the
// same targets until the right button or Esc ends it.
#include "canvas/drawing_widget.h"
#include "edit/edit_runtimes.h"
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "geometry/offset_geometry.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "model/numbers.h"
#include "transform/offset_command_gui.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace {

// Runs the offset mode as a two-stage machine on top of the canvas. start_offset either takes
// usable targets from the selection and goes straight to the distance stage, or waits in the pick
// stage until a press supplies one. In the distance stage the cursor and the d field both write
// one signed distance, which the preview draws and confirm_offset hands to the command. A typed
// value locks out the cursor until _begin_distance_stage runs again, as it does after each
// confirmed offset. Targets must be applied before that stage begins, because the cursor's
// distance is measured from the first one.
const Tr3 PICK_PROMPT{"Подобие: укажите линию ЛКМ. ПКМ — завершить команду.",
                      "Offset: pick a line with LMB. RMB finishes the command.", "偏移：左鍵選擇線。右鍵結束命令。"};
const Tr3 DISTANCE_PROMPT{"Сторона и расстояние (мышь или поле d, м). ЛКМ / Enter — подобие. ПКМ — завершить команду.",
                          "Side and distance (mouse or d field). LMB / Enter creates offset. RMB finishes the command.",
                          "側向與距離（鼠標或 d 欄）。左鍵／Enter 建立偏移。右鍵結束命令。"};
const Tr3 NOT_FOUND{"Линейный объект не найден.", "No linear object found.", "未找到線性對象。"};
const Tr3 ZERO_DISTANCE{"Расстояние смещения должно быть больше нуля.", "Offset distance must be greater than zero.",
                        "偏移距離必須大於零。"};

// Tool and stage must both match, so a stage value alone does not count while another tool is
// active.
bool in_distance_stage(const DrawingWidget& w)
{
    return w.tools().is(ToolId::edit_offset) && w.edit_runtimes().edit_offset_runtime->edit_offset_stage && *w.edit_runtimes().edit_offset_runtime->edit_offset_stage == QLatin1String("distance");
}

// A typed distance: blanks trimmed, a decimal comma read as a point.
std::optional<double> typed_number(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> v = parse_real(t);
    // Unreadable text, infinity and NaN all come back as no value, so callers need only test the
    // optional.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// Null when the canvas has no workbench or the workbench has no field; callers must test it.
QLineEdit* distance_edit(const DrawingWidget& w)
{
    return w.workbench() ? w.workbench()->edit_offset_distance_field() : nullptr;
}

} // namespace

EditOffsetRuntime::EditOffsetRuntime(DrawingWidget* canvas)
    : widget(canvas), preview_cache_(std::make_unique<OffsetPreviewCache>())
{
}

EditOffsetRuntime::~EditOffsetRuntime() = default;

// Keeps the order of the given keys, which matters because the first survivor becomes the
// reference. An invalid state gives an empty list, and start_offset then falls back to picking.
std::vector<SceneObjectKey> EditOffsetRuntime::_offsettable_keys(const std::vector<SceneObjectKey>& keys,
                                                                 const SceneState& state)
{
    std::vector<SceneObjectKey> out;
    if (!state.valid)
        return out;
    for (const SceneObjectKey& k : keys)
        if (is_offsettable_key(*widget, k, state))
            out.push_back(k);
    return out;
}

// Makes the keys both the selection and the targets, with the first as the reference for side and
// distance. False can also come after both lists are written, when the first key yields no
// geometry; start_offset clears them itself in that case.
bool EditOffsetRuntime::_apply_selection(const std::vector<SceneObjectKey>& keys, const SceneState& state)
{
    DrawingWidget& w = *widget;
    if (keys.empty() || !state.valid)
        return false;
    w.selection().selected_scene_object_keys = keys;
    w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys = keys;
    std::optional<BoundarySpec> spec = geometry_spec_from_key(w, keys.front(), state);
    if (!spec)
        return false;
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec = std::make_shared<BoundarySpec>(std::move(*spec));
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_key = keys.front();
    w.scene()._invalidate_selectable_scene_cache();
    return true;
}

// Entered after a selection, after a pick and after every confirmed offset. Clearing the manual
// flag gives the distance back to the cursor.
void EditOffsetRuntime::_begin_distance_stage()
{
    DrawingWidget& w = *widget;
    w.edit_runtimes().edit_offset_runtime->edit_offset_stage = QStringLiteral("distance");
    w.edit_runtimes().edit_offset_runtime->edit_offset_manual_active = false;
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance.reset();
    double start = 1.0;
    if (const QLineEdit* edit = distance_edit(w))
        start = typed_number(edit->text()).value_or(1.0);
    // The field's last number is the starting distance: "2,5" starts at 2.5, a negative entry at
    // 0, and a missing field or unreadable text at 1.0.
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance = edit_offset::_round_distance_01(std::max(0.0, start));
    show_status();
    try {
        // Replays the last known cursor position so that side and distance fit the cursor without
        // waiting for a move. It works only because the manual flag was cleared above; if the
        // position gives no distance, the starting value stays.
        handle_mouse_move(QPointF(w._input().mouse_position));
    } catch (...) {
    }
}

void EditOffsetRuntime::start_offset()
{
    DrawingWidget& w = *widget;
    // Copied before the other modes end, since ending a mode can clear the selection, as
    // stop_offset does.
    const std::vector<SceneObjectKey> remembered = w.selection().selected_scene_object_keys;
    w._deactivate_all_modes();
    w.tools().start(ToolId::edit_offset);
    w.edit_runtimes().edit_offset_runtime->edit_offset_manual_active = false;
    // Until the cursor has given a side, a typed distance counts as positive.
    w.edit_runtimes().edit_offset_runtime->edit_offset_side_sign = 1.0;
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_key.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.clear();
    preview_cache_->entries.clear();
    const SceneState state = w._build_scene_state();
    const std::vector<SceneObjectKey> keys = _offsettable_keys(remembered, state);
    if (!keys.empty() && _apply_selection(keys, state)) {
        _begin_distance_stage();
    } else {
        w.edit_runtimes().edit_offset_runtime->edit_offset_stage = QStringLiteral("pick_object");
        // _apply_selection may have filled both lists before failing, so they are emptied here and
        // the pick stage starts with nothing selected.
        w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.clear();
        w.selection().selected_scene_object_keys.clear();
    }
    w._update_hardware_cursor_for_modes();
    // _begin_distance_stage has already shown its own prompt; only the pick stage still needs one.
    if (!in_distance_stage(w))
        show_status();
    w.update();
}

// Ends the mode and drops the selection with it, so the sources do not stay selected. Failures of
// the scene cache or the status strip are caught so that the cursor reset and the repaint still
// happen.
void EditOffsetRuntime::stop_offset()
{
    DrawingWidget& w = *widget;
    w.tools().stop(ToolId::edit_offset);
    w.edit_runtimes().edit_offset_runtime->edit_offset_stage.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.clear();
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_reference_key.reset();
    w.edit_runtimes().edit_offset_runtime->edit_offset_manual_active = false;
    w.selection().selected_scene_object_keys.clear();
    preview_cache_->entries.clear();
    try {
        w.scene()._invalidate_selectable_scene_cache();
    } catch (...) {
    }
    w._update_hardware_cursor_for_modes();
    if (w.workbench()) {
        try {
            w.workbench()->hide_edit_transform_status();
        } catch (...) {
            // Fallback for a strip that could not be hidden: the prompt is cleared by the plain
            // status call instead.
            edit_runtime::clear_status(w);
        }
    }
    w.update();
}

void EditOffsetRuntime::show_status()
{
    DrawingWidget& w = *widget;
    Workbench* mw = w.workbench();
    if (!mw)
        return;
    if (in_distance_stage(w)) {
        mw->show_edit_transform_status(edit_runtime::tr(w, DISTANCE_PROMPT), false, true);
        _sync_distance_line_edit();
    } else {
        mw->show_edit_transform_status(edit_runtime::tr(w, PICK_PROMPT), false, false);
    }
}

// Shows a given value, or else the size of the current distance without its side: -2.34 appears as
// 2.3. No distance shows 0.0, and a non-finite one 1.0.
void EditOffsetRuntime::_sync_distance_line_edit(std::optional<double> value)
{
    QLineEdit* edit = distance_edit(*widget);
    if (!edit)
        return;
    double v = 0.0;
    if (value) {
        v = *value;
    } else if (widget->edit_runtimes().edit_offset_runtime->edit_offset_signed_distance) {
        v = std::isfinite(*widget->edit_runtimes().edit_offset_runtime->edit_offset_signed_distance) ? std::abs(*widget->edit_runtimes().edit_offset_runtime->edit_offset_signed_distance) : 1.0;
    }
    // setText would otherwise emit textChanged, and this rewrite must not look like input from the
    // user.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(edit_offset::_round_distance_01(v), 'f', 1));
}

bool EditOffsetRuntime::handle_mouse_press(QMouseEvent* event)
{
    DrawingWidget& w = *widget;
    if (tool_press_head(w.tools().view(), *event, [this] { stop_offset(); }))
        return true;
    // The press position is not read here: the distance comes from the last cursor move or from
    // the field.
    if (in_distance_stage(w)) {
        confirm_offset();
        return true;
    }
    const CanvasScene::SceneObjectRef object = w.scene()._find_nearest_trim_scene_object(QPointF(event->localPos()));
    if (!object || object->key.kind.isEmpty()) {
        edit_runtime::show_status(w, NOT_FOUND, 3000);
        return true;
    }
    const SceneState state = w._build_scene_state();
    // The pick stage goes on if the picked object yields no geometry to measure from; the press
    // counts as handled either way.
    if (state.valid && _apply_selection({object->key}, state)) {
        _begin_distance_stage();
        w.update();
    }
    return true;
}

// Turns the cursor position into a signed distance from the reference geometry. It does nothing
// while a typed distance is in force, so moving the mouse cannot overwrite it.
void EditOffsetRuntime::handle_mouse_move(const QPointF& screen_pos)
{
    DrawingWidget& w = *widget;
    if (!in_distance_stage(w) || w.edit_runtimes().edit_offset_runtime->edit_offset_manual_active)
        return;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return;
    const std::optional<QPointF> world = w._screen_to_world_east_north(screen_pos);
    if (!world)
        return;
    // Rebuilds the reference from the first target if it is missing, since no distance can be
    // measured without it.
    if (!w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec && !w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.empty()) {
        if (std::optional<BoundarySpec> spec = geometry_spec_from_key(w, w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.front(), state))
            w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec = std::make_shared<BoundarySpec>(std::move(*spec));
    }
    if (!w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec)
        return;
    const double d = edit_offset::signed_distance_to_spec(*w.edit_runtimes().edit_offset_runtime->edit_offset_reference_spec, *world);
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance = d;
    // The side is kept apart from the distance so that a typed number can take it over. With the
    // cursor at -3.2 the side is -1, and typing 5 then gives -5. A distance of exactly 0 counts as
    // the positive side.
    w.edit_runtimes().edit_offset_runtime->edit_offset_side_sign = d >= 0.0 ? 1.0 : -1.0;
    _sync_distance_line_edit();
    w.update();
}

void EditOffsetRuntime::_on_distance_edit_finished()
{
    DrawingWidget& w = *widget;
    if (return_just_pressed_) {
        // The report that follows Return would put the cursor's rewritten distance in
        // force as if typed, and the cursor would stop driving the distance.
        return_just_pressed_ = false;
        return;
    }
    const QLineEdit* edit = distance_edit(w);
    if (!in_distance_stage(w) || !edit)
        return;
    const std::optional<double> v = typed_number(edit->text());
    // An unreadable or negative entry leaves the previous distance in force; the side comes from
    // the cursor, not from a typed sign.
    if (!v || *v < 0.0)
        return;
    w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance = w.edit_runtimes().edit_offset_runtime->edit_offset_side_sign * edit_offset::_round_distance_01(*v);
    // From here cursor moves are ignored until the distance stage begins again.
    w.edit_runtimes().edit_offset_runtime->edit_offset_manual_active = true;
    w.update();
}

void EditOffsetRuntime::_on_distance_return_pressed()
{
    if (!in_distance_stage(*widget))
        return;
    // Cleared first, or the direct call below would be dropped as the duplicate report and the
    // typed number would never be read.
    return_just_pressed_ = false;
    _on_distance_edit_finished();
    confirm_offset();
    // Only the report that Return itself sends is dropped; a later focus change counts.
    return_just_pressed_ = true;
    // The zero timer fires when control returns to the event loop, after the report sent within
    // the same key event. With the canvas as context, Qt cancels the call if the canvas is
    // destroyed first.
    QTimer::singleShot(0, widget, [this] { return_just_pressed_ = false; });
}

bool EditOffsetRuntime::confirm_offset()
{
    DrawingWidget& w = *widget;
    Workbench* mw = w.workbench();
    if (w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys.empty() || !mw)
        return false;
    // A missing or non-finite distance becomes 0, so the zero test below rejects it with the same
    // message.
    const double d = w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance && std::isfinite(*w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance)
                         ? *w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance
                         : 0.0;
    if (std::abs(d) < 1e-9) {
        edit_runtime::show_status(w, ZERO_DISTANCE, 3000);
        return false;
    }
    // A copy, because the mode's own list can be emptied or reassigned before the targets are
    // selected again below.
    const std::vector<SceneObjectKey> targets = w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys;
    mw->execute_command(std::make_unique<OffsetSceneObjectsCommand>(w.workbench(), targets, d));
    // If the tool is no longer active after the command ran, its state is left alone instead of
    // starting another round.
    if (!w.tools().is(ToolId::edit_offset))
        return true;
    // The scene is read afresh after the command, and the original targets are selected again
    // rather than the new copies, so the next offset is measured from the same lines.
    const SceneState state = w._build_scene_state();
    if (state.valid)
        _apply_selection(targets, state);
    _begin_distance_stage();
    w.update();
    return true;
}

// Draws the copies that confirming now would ask for, at the same signed distance for every
// target. Nothing is drawn outside the distance stage or for a distance that is practically zero.
void EditOffsetRuntime::draw_preview_overlay(QPainter& painter, const SceneState& state)
{
    DrawingWidget& w = *widget;
    if (!in_distance_stage(w) || !w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance || !state.valid)
        return;
    const double d = *w.edit_runtimes().edit_offset_runtime->edit_offset_signed_distance;
    if (!std::isfinite(d) || std::abs(d) < edit_offset::_ZERO_DISTANCE)
        return;
    std::vector<CanvasScene::SceneObjectRef> previews;
    // The cached selectable objects first: building a long contour's object afresh costs
    // more than its cached preview.
    const auto map = w.scene()._get_selectable_scene_object_map(state);
    for (const SceneObjectKey& key : w.edit_runtimes().edit_offset_runtime->edit_offset_target_keys) {
        const SceneObject* cached = map ? map->find(key) : nullptr;
        // Built only on a cache miss; obj must outlive the preview call below, because the plain
        // pointer refers to the object it owns.
        const CanvasScene::SceneObjectRef obj = cached ? nullptr : w.scene()._get_scene_object_by_key(key, state);
        const SceneObject* object = cached ? cached : obj.get();
        // A target no longer found in the scene is skipped, and the others keep their previews.
        if (!object)
            continue;
        if (std::optional<SceneObject> p = build_offset_preview_object(w, *object, d, state, preview_cache_.get()))
            previews.push_back(std::make_shared<const SceneObject>(std::move(*p)));
    }
    if (previews.empty())
        return;
    try {
        // An exception while drawing the previews is caught so that it does not leave the paint
        // routine; that frame just lacks some or all of them.
        w.scene()._draw_scene_objects_screen(painter, &state, previews, false);
    } catch (...) {
    }
}

// ---- Canvas forwarders of the cursor move and Enter ----------------------------------------

void _handle_edit_offset_mouse_move(DrawingWidget& w, const QPoint& pos)
{
    if (w.edit_runtimes().edit_offset_runtime)
        w.edit_runtimes().edit_offset_runtime->handle_mouse_move(QPointF(pos));
}

// Gives false both when the canvas has no offset runtime and when confirm_offset refuses, for
// example for a zero distance.
bool _confirm_offset(DrawingWidget& w) { return w.edit_runtimes().edit_offset_runtime && w.edit_runtimes().edit_offset_runtime->confirm_offset(); }
