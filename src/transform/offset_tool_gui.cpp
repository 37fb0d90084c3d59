// Editing > Offset on the canvas: the targets are the linear objects of the selection
// (or one picked line); the cursor's side and distance from the first target, or a
// distance typed into the d field, set the signed distance, and every left press or
// Enter adds one set of parallel copies as one undoable command. The mode stays on the
// same targets until the right button or Esc ends it.
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "geometry/offset_geometry.h"
#include "input/mode_services.h"
#include "model/numbers.h"
#include "transform/offset_command_gui.h"
#include "transform/transform_strip_gui.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace {

const Tr3 PICK_PROMPT{"Подобие: укажите линию ЛКМ. ПКМ — завершить команду.",
                      "Offset: pick a line with LMB. RMB finishes the command.", "偏移：左鍵選擇線。右鍵結束命令。"};
const Tr3 DISTANCE_PROMPT{"Сторона и расстояние (мышь или поле d, м). ЛКМ / Enter — подобие. ПКМ — завершить команду.",
                          "Side and distance (mouse or d field). LMB / Enter creates offset. RMB finishes the command.",
                          "側向與距離（鼠標或 d 欄）。左鍵／Enter 建立偏移。右鍵結束命令。"};
const Tr3 NOT_FOUND{"Линейный объект не найден.", "No linear object found.", "未找到線性對象。"};
const Tr3 ZERO_DISTANCE{"Расстояние смещения должно быть больше нуля.", "Offset distance must be greater than zero.",
                        "偏移距離必須大於零。"};

// Both the active tool and the stage text must match, so a stage left over while another tool is
// active does not count. Cursor tracking, typing, confirming and the preview all depend on this
// check.
bool in_distance_stage(const OffsetTool& w)
{
    return w.view().active_tool_is(ToolId::edit_offset) && w.edit_offset_stage && *w.edit_offset_stage == QLatin1String("distance");
}

// A typed distance: blanks trimmed, a decimal comma read as a point.
std::optional<double> typed_number(const QString& text)
{
    // For example, " 2,5 " is parsed as 2.5.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> v = parse_real(t);
    // Infinities and NaN are refused like unreadable text, so callers fall back or keep the
    // distance they had.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QLineEdit* distance_edit(const OffsetTool& w)
{
    return w.workbench() ? w.workbench()->edit_offset_distance_field() : nullptr;
}

} // namespace

OffsetTool::OffsetTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
    : CanvasTool(workbench, view), edit_view_(edit_view), preview_cache_(std::make_unique<OffsetPreviewCache>())
{
}

// Defined here, where OffsetPreviewCache is a complete type, because unique_ptr needs that to
// delete the cache.
OffsetTool::~OffsetTool() = default;

// Input order is kept, which matters because _apply_selection takes the first surviving key as the
// reference for side and distance.
std::vector<SceneObjectKey> OffsetTool::_offsettable_keys(const std::vector<SceneObjectKey>& keys,
                                                                 const SceneState& state)
{
    std::vector<SceneObjectKey> out;
    if (!state.valid)
        return out;
    for (const SceneObjectKey& k : keys)
        if (is_offsettable_key(view(), workbench(), k, state))
            out.push_back(k);
    return out;
}

bool OffsetTool::_apply_selection(const std::vector<SceneObjectKey>& keys, const SceneState& state)
{
    if (keys.empty() || !state.valid)
        return false;
    // Selection and targets are written before the geometry is looked up, so they stay set even
    // when the result is false. start_offset clears them in that case.
    selected_keys() = keys;
    edit_offset_target_keys = keys;
    std::optional<BoundarySpec> spec = geometry_spec_from_key(view(), workbench(), keys.front(), state);
    if (!spec)
        return false;
    // The reference is a copy of the geometry, so measuring from it does not depend on the scene
    // state passed in.
    edit_offset_reference_spec = std::make_shared<BoundarySpec>(std::move(*spec));
    edit_offset_reference_key = keys.front();
    view().invalidate_selectable_objects();
    return true;
}

// Starts a round in which the cursor drives the distance again. The field's text gives a first
// value (1.0 when unreadable, 0 when negative), and replaying the last pointer position then
// replaces it if that position maps to the world.
void OffsetTool::_begin_distance_stage()
{
    edit_offset_stage = QStringLiteral("distance");
    edit_offset_manual_active = false;
    edit_offset_signed_distance.reset();
    double start = 1.0;
    if (const QLineEdit* edit = distance_edit(*this))
        start = typed_number(edit->text()).value_or(1.0);
    edit_offset_signed_distance = edit_offset::_round_distance_01(std::max(0.0, start));
    // The distance must be set before this call, which writes it back into the field.
    show_status();
    // A failure here is dropped: the stage has already begun, and the next mouse move measures
    // again.
    try {
        handle_mouse_move(QPointF(view().pointer()));
    } catch (...) {
    }
}

void OffsetTool::start_offset()
{
    // Copied before the tool is activated, so whatever the switch does to the selection cannot
    // change the candidates.
    const std::vector<SceneObjectKey> remembered = selected_keys();
    view().activate_tool(ToolId::edit_offset);
    edit_offset_manual_active = false;
    edit_offset_side_sign = 1.0;
    edit_offset_signed_distance.reset();
    edit_offset_reference_spec.reset();
    edit_offset_reference_key.reset();
    edit_offset_target_keys.clear();
    preview_cache_->entries.clear();
    const SceneState state = view().scene_state();
    // Objects that cannot be offset are dropped silently; the tool asks for a pick only when none
    // remain or the first one yields no geometry.
    const std::vector<SceneObjectKey> keys = _offsettable_keys(remembered, state);
    if (!keys.empty() && _apply_selection(keys, state)) {
        _begin_distance_stage();
    } else {
        edit_offset_stage = QStringLiteral("pick_object");
        edit_offset_target_keys.clear();
        selected_keys().clear();
    }
    view().update_cursor();
    // _begin_distance_stage has already shown its own prompt, so only the pick stage still needs
    // one.
    if (!in_distance_stage(*this))
        show_status();
    view().repaint();
}

void OffsetTool::stop_offset()
{
    view().deactivate_tool(ToolId::edit_offset);
    edit_offset_stage.reset();
    edit_offset_target_keys.clear();
    edit_offset_signed_distance.reset();
    edit_offset_reference_spec.reset();
    edit_offset_reference_key.reset();
    edit_offset_manual_active = false;
    selected_keys().clear();
    preview_cache_->entries.clear();
    try {
        view().invalidate_selectable_objects();
    } catch (...) {
    }
    leave_transform_strip(*this);
}

void OffsetTool::show_status()
{
    Workbench* mw = workbench();
    if (!mw)
        return;
    if (in_distance_stage(*this)) {
        mw->show_edit_transform_status(edit_runtime::tr(*this, DISTANCE_PROMPT), false, true);
        _sync_distance_line_edit();
    } else {
        mw->show_edit_transform_status(edit_runtime::tr(*this, PICK_PROMPT), false, false);
    }
}

// The field shows a magnitude with one decimal and no sign: a signed distance of -2.5 appears as
// "2.5". An explicit value wins over the stored distance; with neither, 0.0 is shown, and a stored
// value that is not finite shows as 1.0.
void OffsetTool::_sync_distance_line_edit(std::optional<double> value)
{
    QLineEdit* edit = distance_edit(*this);
    if (!edit)
        return;
    double v = 0.0;
    if (value) {
        v = *value;
    } else if (edit_offset_signed_distance) {
        v = std::isfinite(*edit_offset_signed_distance) ? std::abs(*edit_offset_signed_distance) : 1.0;
    }
    // setText would emit textChanged; blocking keeps a rewrite driven by the cursor from reaching
    // the field's listeners as an edit.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(edit_offset::_round_distance_01(v), 'f', 1));
}

bool OffsetTool::press(const QMouseEvent& event)
{
    if (tool_press_head(view(), event, [this] { stop_offset(); }))
        return true;
    if (in_distance_stage(*this)) {
        // The press position is not measured here: the copy uses the distance already stored from
        // the last move or from typing.
        confirm_offset();
        return true;
    }
    const std::shared_ptr<const SceneObject> object = edit_view_.nearest_line_object(QPointF(event.localPos()));
    if (!object || object->key.kind.isEmpty()) {
        edit_runtime::show_status(*this, NOT_FOUND, 3000);
        return true;
    }
    const SceneState state = view().scene_state();
    // The picked object skips the _offsettable_keys filter; if it yields no geometry, the tool
    // stays in the pick stage.
    if (state.valid && _apply_selection({object->key}, state)) {
        _begin_distance_stage();
        view().repaint();
    }
    return true;
}

// Once a distance has been typed, cursor moves are ignored until _begin_distance_stage clears the
// manual flag.
void OffsetTool::handle_mouse_move(const QPointF& screen_pos)
{
    if (!in_distance_stage(*this) || edit_offset_manual_active)
        return;
    const SceneState state = view().scene_state();
    if (!state.valid)
        return;
    const std::optional<QPointF> world = view().free_world_at(screen_pos);
    if (!world)
        return;
    // Rebuilds a missing reference from the first target, so measuring can go on without a new
    // pick.
    if (!edit_offset_reference_spec && !edit_offset_target_keys.empty()) {
        if (std::optional<BoundarySpec> spec = geometry_spec_from_key(view(), workbench(), edit_offset_target_keys.front(), state))
            edit_offset_reference_spec = std::make_shared<BoundarySpec>(std::move(*spec));
    }
    if (!edit_offset_reference_spec)
        return;
    const double d = edit_offset::signed_distance_to_spec(*edit_offset_reference_spec, *world);
    edit_offset_signed_distance = d;
    // The side is remembered separately because a typed distance carries no sign. Zero counts as
    // the positive side.
    edit_offset_side_sign = d >= 0.0 ? 1.0 : -1.0;
    _sync_distance_line_edit();
    view().repaint();
}

void OffsetTool::_on_distance_edit_finished()
{
    if (return_just_pressed_) {
        // The report that follows Return would put the cursor's rewritten distance in
        // force as if typed, and the cursor would stop driving the distance.
        return_just_pressed_ = false;
        return;
    }
    const QLineEdit* edit = distance_edit(*this);
    if (!in_distance_stage(*this) || !edit)
        return;
    // Unreadable or negative text is ignored, leaving the previous distance in force and the
    // cursor still driving it.
    const std::optional<double> v = typed_number(edit->text());
    if (!v || *v < 0.0)
        return;
    // The typed magnitude takes the cursor's last side: with the cursor at -4, typing 2.5 gives
    // -2.5.
    edit_offset_signed_distance = edit_offset_side_sign * edit_offset::_round_distance_01(*v);
    edit_offset_manual_active = true;
    view().repaint();
}

void OffsetTool::_on_distance_return_pressed()
{
    if (!in_distance_stage(*this))
        return;
    // Cleared first, or a second Return before the timer fires would make the next call drop the
    // typed value. That call must also precede confirm_offset, which rewrites the field for the
    // next round.
    return_just_pressed_ = false;
    _on_distance_edit_finished();
    confirm_offset();
    // Only the report that Return itself sends is dropped; a later focus change counts.
    return_just_pressed_ = true;
    // Clears the flag on the next pass of the event loop if no report has consumed it. With
    // timer_context_ as receiver, Qt drops the callback once that object is destroyed.
    QTimer::singleShot(0, &timer_context_, [this] { return_just_pressed_ = false; });
}

bool OffsetTool::confirm_offset()
{
    Workbench* mw = workbench();
    if (edit_offset_target_keys.empty() || !mw)
        return false;
    // A missing or non-finite distance becomes 0 and is turned down by the same check as a true
    // zero.
    const double d = edit_offset_signed_distance && std::isfinite(*edit_offset_signed_distance)
                         ? *edit_offset_signed_distance
                         : 0.0;
    if (std::abs(d) < 1e-9) {
        edit_runtime::show_status(*this, ZERO_DISTANCE, 3000);
        return false;
    }
    // A copy, because the targets are needed again after the command, which may run code that
    // changes the member.
    const std::vector<SceneObjectKey> targets = edit_offset_target_keys;
    mw->execute_command(std::make_unique<OffsetSceneObjectsCommand>(workbench(), targets, d));
    // Executing the command may have ended this tool; starting another round would then revive its
    // stage.
    if (!view().active_tool_is(ToolId::edit_offset))
        return true;
    // The state is read after the command, so the reference geometry comes from the changed scene.
    const SceneState state = view().scene_state();
    if (state.valid)
        _apply_selection(targets, state);
    _begin_distance_stage();
    view().repaint();
    return true;
}

void OffsetTool::draw_preview_overlay(QPainter& painter, const SceneState& state)
{
    if (!in_distance_stage(*this) || !edit_offset_signed_distance || !state.valid)
        return;
    const double d = *edit_offset_signed_distance;
    if (!std::isfinite(d) || std::abs(d) < edit_offset::_ZERO_DISTANCE)
        return;
    std::vector<std::shared_ptr<const SceneObject>> previews;
    // The cached selectable objects first: building a long contour's object afresh costs
    // more than its cached preview.
    const auto map = view().selectable_map(state);
    for (const SceneObjectKey& key : edit_offset_target_keys) {
        const SceneObject* cached = map ? map->find(key) : nullptr;
        // Built only on a cache miss. obj owns the built object for as long as the raw pointer
        // below is in use, while map keeps a cached one alive.
        const std::shared_ptr<const SceneObject> obj = cached ? nullptr : view().object_of(key, state);
        const SceneObject* object = cached ? cached : obj.get();
        // A target that no longer resolves is skipped, and the others still get their preview.
        if (!object)
            continue;
        if (std::optional<SceneObject> p = build_offset_preview_object(view(), workbench(), *object, d, state, preview_cache_.get()))
            previews.push_back(std::make_shared<const SceneObject>(std::move(*p)));
    }
    if (previews.empty())
        return;
    // A drawing failure loses the preview but does not escape into the rest of the repaint.
    try {
        view().draw_scene_objects(painter, state, previews, false);
    } catch (...) {
    }
}
