// Rotate and Scale in the transform mode: the commit of the target stage, the live and
// typed scale factor k and its field in the command strip, the menu runners.
#include "app/repeat_tool.h"
#include "app/menu_texts.h"
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "input/mode_services.h"
#include "model/numbers.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object.h"
#include "transform/rotate_scale_commands_gui.h"
#include "transform/transform_shared_gui.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

const Tr3 ROTATED{"Повернуто объектов", "Objects rotated", "已旋轉對象"};
const Tr3 SCALED{"Масштабировано объектов", "Objects scaled", "已縮放對象"};
const Tr3 ROTATE_TITLE{"Повернуть", "Rotate", "旋轉"};
const Tr3 SCALE_TITLE{"Масштабировать", "Scale", "縮放"};
constexpr double kMaxScale = 1000000.0;

bool at_target(const TransformTool& w)
{
    return w.view().active_tool_is(ToolId::edit_scale) && w.edit_move_stage && *w.edit_move_stage == QLatin1String("target_point");
}

// A typed k: trimmed, "," read as "."; nothing unless a finite number.
std::optional<double> read_k(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool usable_k(double k) { return k > 0.0 && k <= kMaxScale; }

QLineEdit* k_field(const TransformTool& w)
{
    return w.workbench() ? w.workbench()->edit_scale_k_field() : nullptr;
}

double live_k(const TransformTool& w)
{
    const double k = w.edit_scale_factor_live.value_or(1.0);
    return k == 0.0 || !std::isfinite(k) ? 1.0 : k;
}

// What the command of a commit did: refused before it was made, failed inside the
// executor (which reported it), changed nothing (only keys such as dimensions), or was
// recorded with the count of keys that acted.
enum class Outcome { refused, failed, nothing, done };
struct Ran {
    Outcome outcome = Outcome::refused;
    int count = 0;
};

Ran run_transform(TransformTool& w, std::unique_ptr<MoveSceneObjectsCommand> cmd)
{
    Workbench* mw = w.workbench();
    const std::shared_ptr<int> acted = cmd->moved_report;
    // Undo gives back the selection as the command found it (none when the mode's own
    // pick made it), redo the one it ran on.
    cmd->restores_selection =
        w._edit_move_picked_selection ? std::vector<SceneObjectKey>() : w.selected_keys();
    cmd->selection_after = w.selected_keys();
    if (!mw->execute_command(std::move(cmd)))
        return {*acted == 0 ? Outcome::nothing : Outcome::failed, 0};
    w._edit_move_picked_selection = false;
    return {Outcome::done, *acted};
}

std::vector<SceneObjectKey> usable_keys(const std::vector<SceneObjectKey>& given)
{
    std::vector<SceneObjectKey> keys;
    for (const SceneObjectKey& k : given)
        if (!k.kind.isEmpty())
            keys.push_back(k);
    return keys;
}

// The result for 3000 ms over the strip's prompt, and the command to repeat.
void report(TransformTool& w, const Tr3& prefix, int count, const QString& tail, const Tr3& title,
            ToolId again)
{
    Workbench* mw = w.workbench();
    w.view().invalidate_selectable_objects();
    w.view().repaint();
    mw->show_status(edit_runtime::tr(w, prefix) + mw->tr(": ", ": ", "：") + QString::number(count) + tail, 3000);
    try {
        set_last_tool_command(*mw, edit_runtime::tr(w, title), again, true);
    } catch (...) {
    }
}

} // namespace

void TransformTool::run_rotate() { start_rotate(selected_keys().empty()); }
void TransformTool::run_scale() { start_scale(selected_keys().empty()); }
void TransformTool::start_rotate(bool require_object_pick) { _start(QStringLiteral("rotate"), require_object_pick); }
void TransformTool::start_scale(bool require_object_pick) { _start(QStringLiteral("scale"), require_object_pick); }
void TransformTool::stop_rotate() { _stop(QStringLiteral("rotate")); }
void TransformTool::stop_scale() { _stop(QStringLiteral("scale")); }

namespace {

// One command of the mode, run but not yet reported; value is the angle or k.
Ran run_rotate_scale(TransformTool& w, bool rotate, const std::vector<SceneObjectKey>& given, QPointF base,
                     double value)
{
    const std::vector<SceneObjectKey> keys = usable_keys(given);
    const bool usable = rotate ? std::abs(value) > 1e-9 : usable_k(value) && std::abs(value - 1.0) > 1e-9;
    Workbench* mw = w.workbench();
    if (keys.empty() || !mw || !std::isfinite(value) || !usable)
        return {};
    if (rotate)
        return run_transform(w, std::make_unique<RotateSceneObjectsCommand>(mw, keys, base, value));
    return run_transform(w, std::make_unique<ScaleSceneObjectsCommand>(mw, keys, base, value));
}

// k as the surveyor typed it, to six significant digits in plain notation: 0.25, not 0.2.
QString k_text(double k)
{
    const int decimals = std::clamp(5 - static_cast<int>(std::floor(std::log10(std::abs(k)))), 0, 15);
    QString t = fixed(k, decimals);
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

void report_rotate_scale(TransformTool& w, bool rotate, const Ran& ran, double value)
{
    if (ran.outcome != Outcome::done)
        return;
    Workbench* mw = w.workbench();
    if (rotate)
        report(w, ROTATED, ran.count, mw->tr(", угол: ", ", angle: ", "，角度：") + fixed(value, 1) + QStringLiteral("°"),
               ROTATE_TITLE, ToolId::edit_rotate);
    else
        report(w, SCALED, ran.count, mw->tr(", k = ", ", k = ", "，k = ") + k_text(value), SCALE_TITLE,
               ToolId::edit_scale);
}

} // namespace

bool TransformTool::rotate_keys(const std::vector<SceneObjectKey>& keys, QPointF base, double angle)
{
    const Ran ran = run_rotate_scale(*this, true, keys, base, angle);
    report_rotate_scale(*this, true, ran, angle);
    return ran.outcome == Outcome::done;
}

bool TransformTool::scale_keys(const std::vector<SceneObjectKey>& keys, QPointF base, double k)
{
    const Ran ran = run_rotate_scale(*this, false, keys, base, k);
    report_rotate_scale(*this, false, ran, k);
    return ran.outcome == Outcome::done;
}

// Rotate turns by the direction of the target seen from the base; Scale by the live or
// typed k. The mode then goes back to its base point with the selection kept, and the
// result is posted over the new prompt, so that it is seen. A command that failed (the
// executor shows why) leaves the mode waiting at its target, as Move does.
void TransformTool::_commit_rotate_scale(QPointF target)
{
    if (!edit_move_base_world)
        return;
    const bool rotate = view().active_tool_is(ToolId::edit_rotate);
    const QPointF base = *edit_move_base_world;
    const double value = rotate ? angle_from_base(base, target) : live_k(*this);
    const Ran ran = run_rotate_scale(*this, rotate, selected_keys(), base, value);
    if (ran.outcome == Outcome::failed)
        return;
    edit_move_base_world.reset();
    edit_move_current_world.reset();
    edit_move_stage = QStringLiteral("base_point");
    edit_scale_ref_distance.reset();
    _edit_scale_prev_screen.reset();
    edit_scale_manual_active = false;
    show_status();
    view().repaint();
    report_rotate_scale(*this, rotate, ran, value);
}

void TransformTool::_reset_scale_factor()
{
    edit_scale_ref_distance.reset();
    _edit_scale_prev_screen.reset();
    edit_scale_manual_active = false;
    edit_scale_factor_live = 1.0;
    _sync_scale_factor_line_edit();
}

// The first position after the base (or after a typed k was dropped) is k = 1; k then
// follows the cursor's distance from the base. A typed k holds until one move of more
// than 3 px.
void TransformTool::_update_scale_factor(const QPointF& p)
{
    if (edit_scale_manual_active && _edit_scale_prev_screen) {
        const QPointF d = p - *_edit_scale_prev_screen;
        if (d.x() * d.x() + d.y() * d.y() > 9.0) {
            edit_scale_manual_active = false;
            edit_scale_ref_distance.reset();
        }
    }
    _edit_scale_prev_screen = p;
    if (edit_scale_manual_active) {
        if (QLineEdit* field = k_field(*this))
            if (const std::optional<double> v = read_k(field->text()))
                edit_scale_factor_live = *v;
        return;
    }
    const QPointF b = *edit_move_base_world, c = *edit_move_current_world;
    const double d = std::hypot(c.x() - b.x(), c.y() - b.y());
    if (!edit_scale_ref_distance)
        edit_scale_ref_distance = std::max(d, 1e-12);
    edit_scale_factor_live = d / *edit_scale_ref_distance;
}

// A typed k keeps its own text: written back with one decimal and read again on the
// next move, 1.25 would become 1.2.
void TransformTool::_sync_scale_factor_line_edit()
{
    QLineEdit* field = k_field(*this);
    if (!field || edit_scale_manual_active)
        return;
    const QSignalBlocker quiet(field);
    field->setText(fixed(live_k(*this), 1));
}

namespace {

// The k of the field put in force, when Scale waits for its target and the text is a
// usable k; false otherwise.
bool take_typed_k(TransformTool& w)
{
    QLineEdit* field = k_field(w);
    if (!at_target(w) || !field)
        return false;
    const std::optional<double> v = read_k(field->text());
    if (!v || !usable_k(*v))
        return false;
    w.edit_scale_factor_live = *v;
    w.edit_scale_manual_active = true;
    w._edit_scale_prev_screen.reset();
    return true;
}

} // namespace

void TransformTool::_on_scale_factor_edit_finished()
{
    if (take_typed_k(*this))
        view().repaint();
}

// Scales at once; the end of editing that follows finds the base stage.
void TransformTool::_on_scale_k_return_pressed()
{
    if (edit_move_base_world && take_typed_k(*this))
        confirm_target_point();
}
