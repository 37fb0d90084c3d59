// The canvas mode of the transforms: the objects come from the selection (or one pick),
// then a base and a target point, snapped; each commit is one command of the transform
// family run through the executor. Move is built here, Rotate and Scale in
// edit_rotate_scale_gui.cpp; the prompts of all five stand in the tables below.
#include "app/repeat_tool.h"
#include "app/menu_texts.h"
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "model/numbers.h"
#include "selection/scene_object.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/transform_snap_gui.h"
#include "transform/transform_strip_gui.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// The pick prompt and the object-not-found message of each transform.
struct KindTexts {
    const char* kind;
    Tr3 pick, not_found;
};
const KindTexts KIND_TEXTS[] = {
    {"move",
     {"Переместить: укажите объект ЛКМ. ПКМ — завершить команду.",
      "Move: pick an object with LMB. RMB finishes the command.", "移動：左鍵選擇對象。右鍵結束命令。"},
     {"Объект не найден. Укажите объект для перемещения или ПКМ для выхода.",
      "Object not found. Pick an object to move or RMB to exit.", "未找到對象。請選擇要移動的對象或右鍵退出。"}},
    {"copy",
     {"Копировать: укажите объект ЛКМ. ПКМ — завершить команду.",
      "Copy: pick an object with LMB. RMB finishes the command.", "複製：左鍵選擇對象。右鍵結束命令。"},
     {"Объект не найден. Укажите объект для копирования или ПКМ для выхода.",
      "Object not found. Pick an object to copy or RMB to exit.", "未找到對象。請選擇要複製的對象或右鍵退出。"}},
    {"rotate",
     {"Повернуть: укажите объект ЛКМ. ПКМ — завершить команду.",
      "Rotate: pick an object with LMB. RMB finishes the command.", "旋轉：左鍵選擇對象。右鍵結束命令。"},
     {"Объект не найден. Укажите объект для поворота или ПКМ для выхода.",
      "Object not found. Pick an object to rotate or RMB to exit.", "未找到對象。請選擇要旋轉的對象或右鍵退出。"}},
    {"scale",
     {"Масштабировать: укажите объект ЛКМ. ПКМ — завершить команду.",
      "Scale: pick an object with LMB. RMB finishes the command.", "縮放：左鍵選擇對象。右鍵結束命令。"},
     {"Объект не найден. Укажите объект для масштабирования или ПКМ для выхода.",
      "Object not found. Pick an object to scale or RMB to exit.", "未找到對象。請選擇要縮放的對象或右鍵退出。"}},
    {"mirror",
     {"Зеркало: укажите объект ЛКМ. ПКМ — завершить команду.",
      "Mirror: pick an object with LMB. RMB finishes the command.", "鏡像：左鍵選擇對象。右鍵結束命令。"},
     {"Объект не найден. Укажите объект для зеркалирования или ПКМ для выхода.",
      "Object not found. Pick an object to mirror or RMB to exit.", "未找到對象。請選擇要鏡像的對象或右鍵退出。"}},
};
// The returned reference points into the static table, so show_status may keep a pointer to one of
// its prompts. A kind without a row, including the empty one kind() gives when no transform is
// active, gets the Move texts.
const KindTexts& texts_of(const QString& kind)
{
    for (const KindTexts& t : KIND_TEXTS)
        if (kind == QLatin1String(t.kind))
            return t;
    return KIND_TEXTS[0];
}

// The prompt of a stage ("*" any transform); the first row that fits.
struct StagePrompt {
    const char* stage;
    const char* kind;
    Tr3 text;
};
// Row order matters: show_status stops at the first row that fits, so a row for one transform must
// stand before the "*" row of the same stage. At base_point, Scale takes the first row and Rotate
// passes it over for the second. With the "*" row first, Scale's own text would never be shown.
const StagePrompt STAGE_PROMPTS[] = {
    {"base_point", "scale", {"Укажите базовую точку масштабирования.", "Specify the scale base point.", "指定縮放基點。"}},
    {"base_point", "*", {"Укажите базовую точку", "Specify base point", "指定基點"}},
    {"target_point", "scale",
     {"Укажите вторую точку или введите коэффициент k вручную. ЛКМ / Enter — зафиксировать, ПКМ — завершить.",
      "Pick the second point or enter scale factor k manually. LMB / Enter to confirm, RMB to exit.",
      "請選第二點或手動輸入比例 k。左鍵／Enter 確認，右鍵結束。"}},
    {"target_point", "rotate",
     {"Повернуть: перемещайте мышь для задания угла. ЛКМ — зафиксировать, ПКМ — завершить.",
      "Rotate: move the mouse to set angle. LMB fixes, RMB finishes.", "旋轉：移動鼠標設定角度。左鍵固定，右鍵結束。"}},
    {"target_point", "*", {"Укажите вторую точку", "Specify second point", "指定第二點"}},
    {"mirror_axis_p1", "*",
     {"Укажите 1-ю точку оси отражения.", "Specify the 1st point of mirror axis.", "請指定鏡像軸的第 1 點。"}},
    {"mirror_axis_p2", "*",
     {"Укажите 2-ю точку оси отражения.", "Specify the 2nd point of mirror axis.", "請指定鏡像軸的第 2 點。"}},
    {"mirror_confirm", "*",
     {"Удалить объект отражения - 1 - да, 0 - нет.", "Delete source object - 1 yes, 0 no.", "刪除源對象 - 1 是，0 否。"}},
};
const Tr3 MOVED{"Перемещено объектов", "Objects moved", "已移動對象"};
const Tr3 MOVE_TITLE{"Переместить", "Move", "移動"};

// False also when no stage is set, so callers may ask about a stage without first testing that a
// mode runs.
bool stage_is(const TransformTool& w, const char* stage)
{
    return w.edit_move_stage && *w.edit_move_stage == QLatin1String(stage);
}

void set_stage(TransformTool& w, const char* stage) { w.edit_move_stage = QString::fromLatin1(stage); }

// What a transform's command did: refused before it was made, failed inside the
// executor, moved nothing, or was recorded.
enum class Outcome { refused, failed, nothing, done };

// The reverse of TransformTool::kind(). The two and the chain in _stop must know the same names: a
// transform missing here would be started as ToolId::none.
ToolId transform_tool(const QString& k)
{
    if (k == QLatin1String("move"))
        return ToolId::edit_move;
    if (k == QLatin1String("copy"))
        return ToolId::edit_copy;
    if (k == QLatin1String("rotate"))
        return ToolId::edit_rotate;
    if (k == QLatin1String("scale"))
        return ToolId::edit_scale;
    if (k == QLatin1String("mirror"))
        return ToolId::edit_mirror;
    return ToolId::none;
}

} // namespace

TransformTool::TransformTool(Workbench* workbench, CanvasToolView& view) : CanvasTool(workbench, view) {}
TransformTool::~TransformTool() = default;

bool TransformTool::active_any(std::initializer_list<ToolId> ids) const
{
    for (ToolId id : ids)
        if (view().active_tool_is(id))
            return true;
    return false;
}

// Read from the canvas's active tool id rather than stored, so the answer changes as soon as a
// tool is activated or deactivated. Code that needs the name while a mode ends must take it
// beforehand, which is why _stop receives it as an argument.
QString TransformTool::kind() const
{
    if (view().active_tool_is(ToolId::edit_move))
        return QStringLiteral("move");
    if (view().active_tool_is(ToolId::edit_copy))
        return QStringLiteral("copy");
    if (view().active_tool_is(ToolId::edit_rotate))
        return QStringLiteral("rotate");
    if (view().active_tool_is(ToolId::edit_scale))
        return QStringLiteral("scale");
    if (view().active_tool_is(ToolId::edit_mirror))
        return QStringLiteral("mirror");
    return QString();
}

// With something selected the object pick is skipped and the mode opens at its base point; with an
// empty selection it opens at select_objects.
void TransformTool::run_move() { start_move(selected_keys().empty()); }
void TransformTool::start_move(bool require_object_pick) { _start(QStringLiteral("move"), require_object_pick); }
void TransformTool::stop_move() { _stop(QStringLiteral("move")); }
void TransformTool::stop_copy() { _stop(QStringLiteral("copy")); }
void TransformTool::stop_mirror() { _stop(QStringLiteral("mirror")); }

// Opens any of the five transforms: saves the selection, switches the tool, clears what an earlier
// run left, then sets the first stage. The stage is set last because the choice between the mirror
// axis and the base point asks which tool is active.
void TransformTool::_start(const QString& k, bool require_object_pick)
{
    // The reset below stops Select mode and Offset, which empty the selection.
    const std::vector<SceneObjectKey> remembered = selected_keys();
    // Has to come after the selection was copied and before the stage is chosen: activation may
    // empty the selection, and both the stage choice below and show_status look at the active tool
    // id.
    view().activate_tool(transform_tool(k));
    edit_move_base_world.reset();
    edit_move_current_world.reset();
    _edit_move_snap_screen.reset();
    _edit_move_snap_world.reset();
    edit_scale_ref_distance.reset();
    // 1.0 is the factor that changes nothing, so Scale starts from the object's own size.
    edit_scale_factor_live = 1.0;
    edit_scale_manual_active = false;
    // Cleared on each start and set again only by the pick in _press_left; run_move_command reads
    // it to decide which selection the command restores.
    _edit_move_picked_selection = false;
    if (require_object_pick) {
        set_stage(*this, "select_objects");
        selected_keys().clear();
    } else {
        set_stage(*this, view().active_tool_is(ToolId::edit_mirror) ? "mirror_axis_p1" : "base_point");
        // Puts back the keys saved before activation, so a selection made before the mode becomes
        // what the transform works on.
        selected_keys() = remembered;
    }
    // The keys were written directly, without telling the canvas. Each place here that changes
    // selected_keys this way follows it with this call.
    view().invalidate_selectable_objects();
    view().update_cursor();
    show_status();
    view().repaint();
}

// Ends the mode by name and clears its points and stage. The selection is left alone, so callers
// that want it emptied do that themselves. An unknown or empty name deactivates no tool, but the
// state is still cleared and the strip still goes.
void TransformTool::_stop(const QString& k)
{
    if (k == QLatin1String("move"))
        view().deactivate_tool(ToolId::edit_move);
    else if (k == QLatin1String("copy"))
        view().deactivate_tool(ToolId::edit_copy);
    else if (k == QLatin1String("rotate"))
        view().deactivate_tool(ToolId::edit_rotate);
    else if (k == QLatin1String("scale")) {
        view().deactivate_tool(ToolId::edit_scale);
        _edit_scale_prev_screen.reset();
    } else if (k == QLatin1String("mirror"))
        view().deactivate_tool(ToolId::edit_mirror);
    // The stage goes before the strip is hidden: without a stage show_status returns at once, so a
    // later call cannot bring the prompt back.
    edit_move_stage.reset();
    edit_move_base_world.reset();
    edit_move_current_world.reset();
    _edit_move_snap_screen.reset();
    _edit_move_snap_world.reset();
    leave_transform_strip(*this);
}

void leave_transform_strip(CanvasTool& tool)
{
    tool.view().update_cursor();
    // If hiding the strip throws, the status is cleared instead and the exception stops here, so
    // the caller can finish ending its mode and the repaint below still follows.
    try {
        if (tool.workbench())
            tool.workbench()->hide_edit_transform_status();
    } catch (...) {
        edit_runtime::clear_status(tool);
    }
    tool.view().repaint();
}

void TransformTool::show_status()
{
    Workbench* mw = workbench();
    if (!mw || !edit_move_stage)
        return;
    const QString k = kind();
    // Stays null until a text fits. The pick prompt is tried first, then the table; the !prompt
    // test in the loop keeps the first match. For Rotate at target_point the scale row is passed
    // over, the rotate row is taken and the "*" row after it is ignored. If nothing fits, the
    // strip is left as it stands.
    const Tr3* prompt = nullptr;
    if (stage_is(*this, "select_objects"))
        prompt = &texts_of(k).pick;
    for (const StagePrompt& row : STAGE_PROMPTS)
        if (!prompt && stage_is(*this, row.stage) && (*row.kind == '*' || k == QLatin1String(row.kind)))
            prompt = &row.text;
    // The k field only while Scale waits for its second point.
    const bool k_field = view().active_tool_is(ToolId::edit_scale) && stage_is(*this, "target_point");
    if (prompt)
        mw->show_edit_transform_status(edit_runtime::tr(*this, *prompt), k_field);
    if (k_field)
        _sync_scale_factor_line_edit();
}

bool TransformTool::press(const QMouseEvent& event)
{
    switch (event.button()) {
    case Qt::MiddleButton:
        view().start_pan(event.pos());
        return true;
    case Qt::RightButton:
        // Move keeps the selection; the other transforms drop it.
        if (!view().active_tool_is(ToolId::edit_move)) {
            selected_keys().clear();
            view().invalidate_selectable_objects();
        }
        // kind() is evaluated before _stop runs, while the tool is still active; afterwards it
        // would be empty.
        _stop(kind());
        return true;
    case Qt::LeftButton:
        // The press counts as handled even when it picked nothing, as with a click that misses
        // every object.
        _press_left(QPointF(event.pos()));
        return true;
    default:
        return false;
    }
}

// Advances the mode by one stage per press: select_objects, then base_point, then target_point,
// which commits. Mirror's own handler is asked first. Each branch returns after setting the next
// stage, because the tests below it would otherwise see that new stage and use the same click
// again: a base point would also become the target, giving a zero shift.
void TransformTool::_press_left(const QPointF& pos)
{
    if (_press_left_mirror(pos))
        return;
    if (stage_is(*this, "select_objects")) {
        const std::shared_ptr<const SceneObject> obj = view().hit_test(pos);
        // An object whose key has no kind cannot be addressed by a command, so it is treated as a
        // miss. The stage stays, and the user can click again.
        if (!obj || obj->key.kind.isEmpty()) {
            edit_runtime::show_status(*this, texts_of(kind()).not_found, 3000);
            return;
        }
        selected_keys() = {obj->key};
        _edit_move_picked_selection = true;
        view().invalidate_selectable_objects();
        set_stage(*this, view().active_tool_is(ToolId::edit_mirror) ? "mirror_axis_p1" : "base_point");
        show_status();
        view().repaint();
        return;
    }
    if (stage_is(*this, "base_point")) {
        const std::optional<QPointF> p = world_point_from_click(pos);
        if (!p)
            return;
        edit_move_base_world = *p;
        // The current point starts on the base, so confirm_target_point has a target and the
        // measure reads zero until the cursor moves.
        edit_move_current_world = *p;
        if (view().active_tool_is(ToolId::edit_scale))
            _reset_scale_factor();
        set_stage(*this, "target_point");
        show_status();
        view().repaint();
        return;
    }
    if (stage_is(*this, "target_point")) {
        const std::optional<QPointF> p = world_point_from_click(pos);
        if (!p || !edit_move_base_world)
            return;
        edit_move_current_world = *p;
        _commit_target_point(*p);
    }
}

namespace {

// Builds and runs one Move command without touching the stage or the strip. `count` is written
// only when the outcome is done. Keys without a kind are dropped first, and if none remain the
// command is refused.
Outcome run_move_command(TransformTool& w, const std::vector<SceneObjectKey>& given, QPointF delta, int& count)
{
    std::vector<SceneObjectKey> keys;
    for (const SceneObjectKey& k : given)
        if (!k.kind.isEmpty())
            keys.push_back(k);
    Workbench* mw = w.workbench();
    // The shift is refused only when both components are within 1e-12 of zero: (0.5, 0) goes
    // through, (0, 0) does not.
    if (keys.empty() || !mw || (std::abs(delta.x()) <= 1e-12 && std::abs(delta.y()) <= 1e-12))
        return Outcome::refused;
    auto cmd = std::make_unique<MoveSceneObjectsCommand>(w.workbench(), keys, delta);
    // A selection made by the mode's own pick was not there before the mode.
    cmd->restores_selection = w._edit_move_picked_selection ? std::vector<SceneObjectKey>() : w.selected_keys();
    // Taken before the command is moved away, since `cmd` is empty afterwards. Sharing the counter
    // keeps it readable whatever the executor does with the command.
    const std::shared_ptr<int> moved = cmd->moved_report;
    if (mw->execute_command(std::move(cmd))) {
        count = *moved;
        return Outcome::done;
    }
    // Keys that all named something immovable: nothing happened and nothing is recorded.
    return *moved == 0 ? Outcome::nothing : Outcome::failed;
}

} // namespace

namespace {

// The result message (3000 ms) and Move as the repeatable command.
void report_moved(TransformTool& w, int count)
{
    // Not tested for null: this runs only after the outcome done, which run_move_command gives
    // only when there is a workbench.
    Workbench* mw = w.workbench();
    const QString sep = mw->tr(": ", ": ", "：");
    mw->show_status(edit_runtime::tr(w, MOVED) + sep + QString::number(count), 3000);
    // The move is already made and reported, so a failure to register it for repeating is
    // swallowed and does not reach the caller.
    try {
        set_last_tool_command(*mw, edit_runtime::tr(w, MOVE_TITLE), ToolId::edit_move, true);
    } catch (...) {
    }
}

void drop_selection(TransformTool& w)
{
    w.selected_keys().clear();
    w.view().invalidate_selectable_objects();
    w.view().repaint();
}

} // namespace

// Move without the stages: the shift comes from the caller, and the mode's points and strip are
// not changed. Refused, failed and nothing all return false and leave the selection as it was.
bool TransformTool::move_keys(const std::vector<SceneObjectKey>& keys, QPointF delta)
{
    int count = 0;
    if (run_move_command(*this, keys, delta, count) != Outcome::done)
        return false;
    drop_selection(*this);
    report_moved(*this, count);
    return true;
}

// Hands the target to the commit of the active transform; what follows the two branches is Move's
// own. The shift is target minus base: base (100, 200) and target (103, 204) move the objects by
// (3, 4).
void TransformTool::_commit_target_point(QPointF target)
{
    if (view().active_tool_is(ToolId::edit_copy)) {
        _commit_copy(target);
        return;
    }
    if (active_any({ToolId::edit_rotate, ToolId::edit_scale})) {
        _commit_rotate_scale(target);
        return;
    }
    if (!view().active_tool_is(ToolId::edit_move) || !edit_move_base_world)
        return;
    int count = 0;
    const Outcome outcome =
        run_move_command(*this, selected_keys(), target - *edit_move_base_world, count);
    // A command that failed leaves the mode at its target stage for another try.
    if (outcome == Outcome::failed)
        return;
    // Refused and nothing also end the mode below, but they keep the selection and show no result.
    if (outcome == Outcome::done)
        drop_selection(*this);
    // The result is shown after the strip is gone, so that it stays readable.
    stop_move();
    if (outcome == Outcome::done)
        report_moved(*this, count);
}

bool TransformTool::confirm_target_point()
{
    if (!stage_is(*this, "target_point") || !edit_move_base_world)
        return false;
    // Scale may commit a typed k before the cursor moved.
    const std::optional<QPointF> target =
        edit_move_current_world ? edit_move_current_world
                                  : (view().active_tool_is(ToolId::edit_scale) ? edit_move_base_world : std::nullopt);
    if (!target)
        return false;
    _commit_target_point(*target);
    return true;
}

// Runs the current point after the cursor. At Mirror's yes/no stage the points are settled, so
// only the prompt is shown again.
void TransformTool::update_preview(const QPointF& screen_pos)
{
    if (view().active_tool_is(ToolId::edit_mirror) && stage_is(*this, "mirror_confirm")) {
        show_status();
        return;
    }
    // Becomes empty when the position gives no plan point. That is how a current point set at the
    // base pick can be missing again in confirm_target_point; show_measure_status then falls back
    // to the plain prompt.
    edit_move_current_world = world_point_from_click(screen_pos);
    // The factor is updated before show_measure_status, which for Scale copies it into the k
    // field; the other way round the field would lag one mouse move behind.
    if (view().active_tool_is(ToolId::edit_scale) && stage_is(*this, "target_point") && edit_move_base_world && edit_move_current_world)
        _update_scale_factor(screen_pos);
    show_measure_status();
}

double TransformTool::angle_from_base(QPointF base, QPointF target)
{
    // atan2 gives -180 to 180, so negative angles are turned by 360. From (0, 0) to (0, -1) it
    // gives -90, returned as 270. Coinciding points give 0.
    double a = std::atan2(target.y() - base.y(), target.x() - base.x()) * 180.0 / M_PI;
    if (a < 0)
        a += 360.0;
    // A tiny negative angle such as -1e-15 rounds to exactly 360.0 when 360 is added; it is
    // returned as 0 to keep the range below 360.
    return a >= 360.0 ? 0.0 : a;
}

void TransformTool::show_measure_status()
{
    Workbench* mw = workbench();
    if (!mw)
        return;
    // Mirror has no distance or angle to show, and the others have none until both points exist,
    // so the stage prompt is used.
    if (view().active_tool_is(ToolId::edit_mirror) || !edit_move_base_world || !edit_move_current_world) {
        show_status();
        return;
    }
    // Scale keeps its prompt and k field on the strip; only the number in the field is refreshed.
    if (view().active_tool_is(ToolId::edit_scale)) {
        _sync_scale_factor_line_edit();
        return;
    }
    const QPointF b = *edit_move_base_world, c = *edit_move_current_world;
    if (view().active_tool_is(ToolId::edit_rotate)) {
        const QString a = fixed(angle_from_base(b, c), 1);
        mw->show_edit_transform_status(mw->tr(QStringLiteral("Повернуть. Угол: %1°").arg(a),
                                               QStringLiteral("Rotate. Angle: %1°").arg(a),
                                               QStringLiteral("旋轉。角度：%1°").arg(a)));
        return;
    }
    // For a base of (0, 0) and a current point of (3, 4) the distance is 5 and the angle 53.13
    // degrees.
    const double d = std::hypot(c.x() - b.x(), c.y() - b.y());
    const QString a = fixed(angle_from_base(b, c), 2), dist = fixed(d, 3);
    const bool copy = view().active_tool_is(ToolId::edit_copy);
    // The markers are filled by number, not by their place in the text: %1 is the distance, %2 the
    // angle and %3 the leading words, though %3 stands first. A translation may reorder them
    // freely.
    const QString text =
        mw->tr(QStringLiteral("%3. Расстояние: %1 м, угол: %2°")
                    .arg(dist, a, copy ? QStringLiteral("Копировать") : QStringLiteral("Укажите вторую точку")),
                QStringLiteral("%3. Distance: %1 m, angle: %2°")
                    .arg(dist, a, copy ? QStringLiteral("Copy") : QStringLiteral("Specify second point")),
                QStringLiteral("%3。距離：%1 m，角度：%2°").arg(dist, a, copy ? QStringLiteral("複製") : QStringLiteral("指定第二點")));
    // In the strip's own label: a status message would be painted over the strip's prompt.
    mw->show_edit_transform_status(text);
}
