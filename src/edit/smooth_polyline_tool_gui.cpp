// Editing > Smooth polyline: a polyline drawing element, a line sign, an area contour or
// a relief edge becomes a smooth curve through its vertices, one undoable command each.
// One selected object is smoothed at once; else the mode takes one pick.
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "edit/split_target_gui.h"
#include "geometry/smooth_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"

#include <QMouseEvent>

#include <utility>

namespace {

namespace ek = element_keys;
using edit_trim::EditModel;
using edit_trim::EditSteps;
using edit_trim::Polyline;
using edit_trim::record_gone;
using edit_trim::record_steps;

const Tr3 PROMPT{"Выберите полилинию, линейный, контур площадного или бровку откосного знака для сглаживания",
                 "Select a polyline, linear symbol, area contour, or slope edge to smooth",
                 "請選擇要平滑的多段線、線性符號、面狀輪廓或坡面邊線"};
// The 3 is the limit that area_control, relief_control and smoothable_control_points test, so the
// text and those checks change together.
const Tr3 NOT_FOUND{"Подходящий объект не найден (нужно не менее 3 опорных точек).",
                    "No suitable object found (at least 3 control points required).", "未找到合適的對象（至少需要 3 個控制點）。"};
const Tr3 FAILED{"Сглаживание не выполнено.", "Smoothing failed.", "平滑失敗。"};

// The name is all it adds: what the command does lies in the apply and undo functions handed to
// its constructor.
class SmoothPolylineCommand : public edit_runtime::EditStepCommand {
public:
    using EditStepCommand::EditStepCommand;
    QString className() const override { return QStringLiteral("SmoothPolylineCommand"); }
};

enum class Target { none, area, relief, draw, line_sign };

// What a key resolves to. The default value, with Target::none, stands for nothing to smooth, and
// the lookups return it on each refusal. For draw and line_sign targets `at` stays 0 and must not
// be used as a position.
struct Control {
    Target target = Target::none;
    std::size_t at = 0; // record position (area and relief records)
    bool upper = false;
    Polyline points;
};

Control area_control(Workbench& mw, const SceneObjectKey& key)
{
    const EditModel model = edit_model_of(mw);
    const ModelList<AreaSymbolRecord>* list = model.area_list(key.kind);
    const std::optional<qint64> index = key_int(key, 0);
    if (!list || key.items.size() < 2 || !index || key_text(key, 1) != QStringLiteral("contour"))
        return {};
    // An area key's number is not used as a position directly; the position resolved here is the
    // one that steps_for edits later.
    const std::optional<std::size_t> at = edit_trim::resolve_area_record_index(model, key.kind, *index);
    if (!at || *at >= list->size())
        return {};
    // The limit of 3 is tested after this call, so it counts the normalized points of the ring,
    // not the stored ones.
    const Polyline pts = edit_trim::_normalize_closed_control_points(edit_trim::vertex_positions((*list)[*at].contour));
    return pts.size() >= 3 ? Control{Target::area, *at, false, pts} : Control{};
}

Control relief_control(Workbench& mw, const SceneObjectKey& key)
{
    const ModelList<ReliefSymbolRecord>* list = edit_model_of(mw).relief_list(key.kind);
    const std::optional<std::size_t> at = edit_trim::index_item(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    // A missing part is tested before `*part` is read. Strokes and circles of the same symbol are
    // turned down here, since only an edge has a run of vertices to smooth.
    if (!list || !at || *at >= list->size() || !part || (*part != "upper" && *part != "lower"))
        return {};
    const bool upper = *part == QLatin1String("upper");
    const ReliefSymbolRecord& rec = (*list)[*at];
    const Polyline pts = edit_trim::vertex_positions(upper ? rec.upper : rec.lower);
    return pts.size() >= 3 ? Control{Target::relief, *at, upper, pts} : Control{};
}

// Decides from the key's kind whether there is anything to smooth and copies the control points
// out. start and press use it as a test before they touch the tools or the selection;
// perform_smooth_polyline_operation calls it again for the points.
Control smoothable_control_points(Workbench& mw, const SceneObjectKey& key)
{
    if (key.kind.isEmpty() || key.items.empty())
        return {};
    if (scene_keys::is_area_kind(key.kind))
        return area_control(mw, key);
    if (scene_keys::is_relief_kind(key.kind))
        return relief_control(mw, key);
    const bool draw = key.kind == QLatin1String("draw");
    if (!draw && !scene_keys::is_line_sign_family(key.kind))
        return {};
    // Drawing elements and line signs share the path reader of the split code. It yields nothing
    // for arcs and circles, and two points for a line, a stationing mark or a hatch stroke, so
    // among drawing elements the limit of 3 lets only polylines through.
    const std::optional<Polyline> pts = edit_split::split_target_path(mw, key);
    if (!pts || pts->size() < 3)
        return {};
    return Control{draw ? Target::draw : Target::line_sign, 0, false, *pts};
}

std::optional<EditSteps> draw_steps(Workbench& mw, const SceneObjectKey& key, const Polyline& smooth)
{
    const DrawElementPtr e = edit_trim::_find_draw_element_for_edit(edit_model_of(mw), key);
    // element_by_uid must find the element too, because apply and undo reach it through that
    // lookup alone.
    if (!e || !edit_trim::element_by_uid(mw, e->uid) || e->element_type.toLower() != ek::type_polyline)
        return std::nullopt;
    Workbench* m = &mw;
    const std::uint64_t uid = e->uid;
    // The whole data map is saved, not just the points, because apply changes is_polygon as well.
    const DataMap snap = edit_trim::deep_copy(e->data);
    EditSteps s;
    s.apply = [m, uid, smooth] {
        const DrawElementPtr cur = edit_trim::element_by_uid(*m, uid);
        // `cur` is dereferenced right after this test, so the code relies on record_gone not
        // returning.
        if (!cur)
            record_gone();
        cur->data.set(ek::points, edit_trim::points_value(smooth));
        // The curve is an open path. draw_geometry refuses a polyline flagged as a polygon unless
        // it is flagged regular too, so with the flag cleared the result can be read as a path
        // again.
        cur->data.set(ek::is_polygon, DataValue(false));
    };
    // Undo passes over an element that is gone instead of failing, and copies the snapshot anew so
    // that it can serve repeated undos.
    s.undo = [m, uid, snap] {
        if (const DrawElementPtr cur = edit_trim::element_by_uid(*m, uid))
            cur->data = edit_trim::deep_copy(snap);
    };
    return s;
}

// Turns the smoothed points into apply and undo steps for the kind of target. The lambdas outlive
// this call, so they capture the kind and the points by value and fetch the list at each run
// instead of holding a pointer to it.
std::optional<EditSteps> steps_for(Workbench& mw, CanvasToolView& w, const SceneObjectKey& key, const Control& c,
                                   const Polyline& smooth)
{
    Workbench* m = &mw;
    const QString kind = key.kind;
    switch (c.target) {
    case Target::area:
        return record_steps<AreaSymbolRecord>(
            [m, kind] { return const_cast<ModelList<AreaSymbolRecord>*>(edit_model_of(*m).area_list(kind)); }, c.at,
            [smooth](AreaSymbolRecord& rec) { rec.contour = edit_trim::_points_to_point_objs(smooth); });
    case Target::relief: {
        CanvasToolView* canvas = &w;
        return record_steps<ReliefSymbolRecord>(
            [m, kind] { return const_cast<ModelList<ReliefSymbolRecord>*>(edit_model_of(*m).relief_list(kind)); }, c.at,
            [canvas, kind, upper = c.upper, smooth](ReliefSymbolRecord& rec) {
                // The edge is set through set_relief_edge, which needs the canvas, so the stored
                // steps keep a pointer to the canvas and it must outlive the command.
                edit_trim::set_relief_edge(*canvas, kind, rec, upper, edit_trim::_points_to_point_objs(smooth));
            });
    }
    case Target::draw:
        return draw_steps(mw, key, smooth);
    case Target::line_sign: {
        // Control::at is 0 for line signs, so the position is read from the key again.
        const std::optional<std::size_t> at = edit_trim::index_item(key, 0);
        if (!at)
            return std::nullopt;
        return record_steps<LineSignRecord>(
            [m, kind] { return const_cast<ModelList<LineSignRecord>*>(edit_model_of(*m).line_sign_list(kind)); }, *at,
            [smooth](LineSignRecord& rec) {
                std::vector<LineSignVertex> v;
                for (std::size_t k = 0; k < smooth.size(); ++k)
                    v.push_back({k < rec.vertices.size() ? rec.vertices[k].point_name : QString(), smooth[k].x(),
                                 smooth[k].y()});
                rec.vertices = std::move(v);
            });
    }
    case Target::none:
        break;
    }
    return std::nullopt;
}

// False covers a refused key, a curve of fewer than 2 points, missing steps, a command that is not
// on top of the undo stack and any exception, so callers have a single failure to report.
bool perform_smooth_polyline_operation(Workbench& mw, CanvasToolView& w, const SceneObjectKey& key)
{
    try {
        const Control c = smoothable_control_points(mw, key);
        if (c.target == Target::none)
            return false;
        // An area contour is a ring, so its curve also has to run on from the last point to the
        // first; the other targets keep two free ends.
        const Polyline smooth = c.target == Target::area
                                    ? edit_trim::smooth_closed_polyline_through_control_points(c.points)
                                    : edit_trim::smooth_polyline_through_control_points(c.points);
        if (smooth.size() < 2)
            return false;
        std::optional<EditSteps> steps = steps_for(mw, w, key, c, smooth);
        if (!steps)
            return false;
        const QString title = mw.tr(QString::fromUtf8("Сгладить полилинию"), QStringLiteral("Smooth polyline"),
                                               QString::fromUtf8("平滑多段線"));
        return edit_split::run_step_command(mw, w, key.kind, std::move(*steps), [&](auto apply, auto undo) {
            return std::make_unique<SmoothPolylineCommand>(&mw, title, std::move(apply), std::move(undo));
        });
    } catch (...) {
        return false;
    }
}

} // namespace

void SmoothPolylineTool::enter()
{
    // The selection is moved aside: selection_at_start takes it and the live one is left empty
    // until press or stop puts it back.
    begin_tool_mode(
        view(), ToolId::edit_smooth_polyline, [&] { selection_at_start = std::exchange(selected_keys(), {}); },
        [&] { edit_runtime::show_status(*this, PROMPT); });
}

// The smooth command clears the selection it finds; undo gives it back.
void SmoothPolylineTool::start()
{
    Workbench* mw = workbench();
    // A copy, because the command clears the live selection while sel[0] is still in use by
    // reference.
    const std::vector<SceneObjectKey> sel = selected_keys();
    // Suitability is checked before the other tools are stopped. With no object or several
    // selected, or after a failed attempt, control falls through to enter and the user picks
    // instead.
    if (mw && sel.size() == 1 && smoothable_control_points(*mw, sel[0]).target != Target::none) {
        view().stop_all_tools();
        if (perform_smooth_polyline_operation(*mw, view(), sel[0])) {
            view().repaint();
            return;
        }
    }
    enter();
}

// The mode ends with the selection it found (none after a smooth, whose command cleared it).
void SmoothPolylineTool::stop()
{
    end_tool_mode(view(), workbench(), [this] {
        view().deactivate_tool(ToolId::edit_smooth_polyline);
        // The exchange empties selection_at_start, so a saved selection is not put back a second
        // time.
        selected_keys() = std::exchange(selection_at_start, std::nullopt).value_or(std::vector<SceneObjectKey>{});
    });
}

// Handles one pick. Each path returns true; a miss or a failure leaves the mode running for
// another try, and only success ends it.
bool SmoothPolylineTool::press(const QMouseEvent& event)
{
    Workbench* mw = workbench();
    const std::shared_ptr<const SceneObject> object = edit_view().nearest_line_object(QPointF(event.localPos()));
    if (!mw || !object || object->key.kind.isEmpty() ||
        smoothable_control_points(*mw, object->key).target == Target::none) {
        edit_runtime::show_status(*this, NOT_FOUND, 4000);
        return true;
    }
    // The selection from before the mode goes back first, because run_step_command saves what it
    // finds for undo. With A and B selected at the start and C picked, the command saves A and B
    // and clears the selection, and undo selects A and B again.
    selected_keys() = selection_at_start.value_or(std::vector<SceneObjectKey>{});
    if (!perform_smooth_polyline_operation(*mw, view(), object->key)) {
        // Back to the empty selection of the mode; selection_at_start is still set, so stop can
        // restore it.
        selected_keys().clear();
        edit_runtime::show_status(*this, FAILED, 4000);
        return true;
    }
    // Without this reset, stop would select the old objects again after the command cleared them.
    selection_at_start.reset();
    stop();
    return true;
}
