/*
 * Ties the five line-sign families to the canvas, from starting a tool and picking points to
 * showing stored signs as scene objects. A run handler checks the catalog row and the project and
 * asks for the family's mode; left presses then add picks, moves shift the rubber band, and
 * finishing has the tool make the record. Each canvas has five tools, made on first use and
 * dropped with it. Input and draw previews act only while the family's mode flag is set, so flag
 * and tool start and stop together. Stored signs are keyed by family prefix and list index.
 */
#include "signs/line_sign_tool_gui.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "signs/point_place_modes_gui.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "selection/scene_canvas.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"
#include "selection/selection.h"
#include "signs/line_sign_paint_gui.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <array>
#include <map>
#include <memory>

namespace {

// Slots are indexed by the LineFamily value, so fences is slot 1; a new family needs its own slot
// here and in the other arrays indexed this way.
struct CanvasLineTools {
    std::array<std::unique_ptr<LineSignDrawTool>, 5> tools;
};

std::map<const ModeCanvas*, std::unique_ptr<CanvasLineTools>>& registry()
{
    static std::map<const ModeCanvas*, std::unique_ptr<CanvasLineTools>> r;
    return r;
}

ToolId mode_flag(LineFamily f)
{
    // There is no default branch, so a compiler can warn when a new family lacks a case; the
    // return after the switch serves only values outside the enum.
    switch (f) {
    case LineFamily::networks: return ToolId::lines_networks_draw;
    case LineFamily::fences: return ToolId::lines_fences_draw;
    case LineFamily::vegetation: return ToolId::lines_vegetation_draw;
    case LineFamily::walls: return ToolId::lines_walls_draw;
    case LineFamily::railways: return ToolId::lines_railways_draw;
    }
    return ToolId::lines_networks_draw;
}

QString label_of(Workbench& mw, const SignCatalogRow& row) { return mw.tr(row.menu_ru, row.menu_en, row.menu_zh); }

// A template because it is called with both ModeCanvas and const SceneCanvas. Without a workbench
// there is no project to ask, so the scale text "1000" stands in.
template <class Canvas>
double survey_k(Canvas& w)
{
    return override_scale_k(w.workbench() ? w.project().survey_scale : QStringLiteral("1000"));
}

// Repeat starts the family's tool again with the same sign (the family's signs share the
// tool); a sign without a run handler is not repeated.
void register_repeat(Workbench& mw, LineFamily f, const SignCatalogRow& row)
{
    // The handler table is filled from the whole catalog of the family, so this check stops only a
    // row whose id is not in it.
    if (line_sign_run_handlers(f).count(row.symbol_id))
        set_last_tool_command(mw, label_of(mw, row), mode_flag(f), true, row.symbol_id);
}

// Returns the canvas's tools, building all five at the first call. The tools' callbacks refer to
// the canvas, so the entry must not outlive it.
CanvasLineTools& tools_of(ModeCanvas& w)
{
    auto& r = registry();
    if (const auto it = r.find(&w); it != r.end())
        return *it->second;
    auto t = std::make_unique<CanvasLineTools>();
    Workbench* wb = w.workbench();
    for (LineFamily f : LINE_FAMILIES) {
        auto tool = std::make_unique<LineSignDrawTool>(wb, w.tools().view(), f);
        // Hands over the point object itself, not its coordinates, because the tool tells picks
        // apart by identity; null means no point was in reach.
        tool->nearest_point = [&w](const QPoint& pos) -> PointPtr {
            const auto n = w.find_nearest_point(QPointF(pos));
            return n ? n->point : nullptr;
        };
        // Registers the repeat again after each recorded sign, so it follows the sign last drawn
        // even if another command ran since launch. The workbench is looked up at call time.
        tool->on_created = [&w, f](const SignCatalogRow& row) {
            if (w.workbench())
                register_repeat(*w.workbench(), f, row);
        };
        t->tools[static_cast<std::size_t>(f)] = std::move(tool);
    }
    // The destroyed signal comes from the QObject destructor, when the canvas may already be
    // partly gone, so the handler uses only its address as a map key. Without the erase, a later
    // canvas at the same address would be given the old tools.
    const ModeCanvas* key = &w;
    QObject::connect(&w.widget(), &QObject::destroyed, [key] { registry().erase(key); });
    return *r.emplace(&w, std::move(t)).first->second;
}

void show_context_menu(ModeCanvas& w, LineFamily f, const QPoint& pos)
{
    namespace dt = drawing_tools;
    static constexpr Tr3 undo{"Отменить", "Undo", "撤銷"};
    static constexpr Tr3 next{"Продолжить", "Continue", "繼續"};
    static constexpr Tr3 finish{"Завершить", "Finish", "完成"};
    QMenu* menu = dt::new_menu(w);
    ModeCanvas* cw = &w;
    dt::add_item(menu, w, undo, [cw, f] { line_sign_tool(*cw, f).undo_pick(); }, true);
    // Continue does nothing on purpose: the mode and the picks stay as they were, and the next
    // left press goes on with the sign.
    dt::add_item(menu, w, next, [] {}, true);
    dt::add_item(menu, w, finish, [cw, f] { finish_line_sign_draw(*cw, f); }, true);
    dt::popup(menu, w, pos);
}

// False means the family's mode is off and the event was not used. Once the mode is on, every
// button reports true, even one that does nothing here.
bool press(ModeCanvas& w, LineFamily f, QMouseEvent* event)
{
    if (!w.tools().is(mode_flag(f)) || !event)
        return false;
    switch (event->button()) {
    case Qt::LeftButton: line_sign_tool(w, f).press(*event); break;
    case Qt::MiddleButton: w._start_pan(event->pos()); break;
    case Qt::RightButton: show_context_menu(w, f, event->pos()); break;
    default: break;
    }
    return true;
}

void move(ModeCanvas& w, LineFamily f, QMouseEvent* event)
{
    // The rubber band needs a pick to start from, so moves before the first pick change nothing.
    // An invalid scene or a position without world coordinates keeps the previous preview point.
    LineSignDrawTool& tool = line_sign_tool(w, f);
    if (!w.tools().is(mode_flag(f)) || !event || tool.picks().empty())
        return;
    if (!w._build_scene_state().valid)
        return;
    if (const std::optional<QPointF> world = w._screen_to_world_east_north(QPointF(event->pos())))
        tool.set_preview(*world);
}

void launch(Workbench* mw, LineFamily f, const QString& symbol_id)
{
    const SignCatalogRow* row = find_line_sign_spec(f, symbol_id);
    // Only catalog rows marked pilot can be started; an unknown id or an unmarked row ends here
    // with no message.
    if (!mw || !row || !row->pilot)
        return;
    if (!mw->check_project_exists())
        return;
    mw->show_status(mw->tr(LINE_STATUS_FIRST.ru, LINE_STATUS_FIRST.en, LINE_STATUS_FIRST.zh));
    // An exception from the start is swallowed and leaves the repeat command as it was. With no
    // canvas only the start is skipped, and the repeat is still registered.
    try {
        if (ModeCanvas* canvas = mode_canvas(*mw))
            start_tool(*canvas, mode_flag(f), symbol_id);
        register_repeat(*mw, f, *row);
    } catch (...) {
    }
}

} // namespace

// The reference stays valid until the canvas is destroyed, since the tools are held by pointer and
// their slots are not refilled.
LineSignDrawTool& line_sign_tool(ModeCanvas& canvas, LineFamily family)
{
    return *tools_of(canvas).tools[static_cast<std::size_t>(family)];
}

void start_line_sign_draw_mode(ModeCanvas& w, LineFamily f, const QString& symbol_id)
{
    // Other modes are ended before this flag is set, so that ending them cannot touch the mode
    // being started.
    w._deactivate_all_modes();
    w.tools().start(mode_flag(f));
    line_sign_tool(w, f).begin(symbol_id);
    w._update_hardware_cursor_for_modes();
    w.update();
}

// The flag gates presses, moves and the preview while the tool holds the picks, so both are ended
// here.
void stop_line_sign_draw_mode(ModeCanvas& w, LineFamily f)
{
    w.tools().stop(mode_flag(f));
    line_sign_tool(w, f).stop();
    w._update_hardware_cursor_for_modes();
    w.update();
}

void finish_line_sign_draw(ModeCanvas& w, LineFamily f)
{
    LineSignDrawTool& tool = line_sign_tool(w, f);
    // Counted before finalizing and stopping, either of which may change the picks. With one pick
    // finalize makes no record, and the status line below says so.
    const bool too_few = tool.picks().size() < 2;
    try {
        tool.finalize();
    } catch (...) {
    }
    // Runs even when finalize threw, so the canvas never stays in drawing mode after Finish.
    stop_line_sign_draw_mode(w, f);
    // A stored sign leaves the executor's report; otherwise the prompt must not stay.
    if (too_few && w.workbench())
        w.workbench()->show_status(w.workbench()->tr(QString::fromUtf8(LINE_NOT_STORED.ru), QString::fromUtf8(LINE_NOT_STORED.en),
                                                        QString::fromUtf8(LINE_NOT_STORED.zh)));
}

// The tables are built once, at the first call. Handlers later come back here through
// register_repeat, which works because they run only after the tables are complete.
const SignRunHandlers& line_sign_run_handlers(LineFamily f)
{
    static const std::array<SignRunHandlers, 5> tables = [] {
        std::array<SignRunHandlers, 5> t;
        for (LineFamily fam : LINE_FAMILIES)
            for (const SignCatalogRow& row : line_catalog(fam)) {
                const QString id = row.symbol_id;
                t[static_cast<std::size_t>(fam)][id] = [fam, id](Workbench* mw) { launch(mw, fam, id); };
            }
        return t;
    }();
    return tables[static_cast<std::size_t>(f)];
}

void install_line_sign_canvas_hooks(ModeCanvas& w)
{
    ElementHooks& eh = w.element_hooks();
    for (LineFamily f : LINE_FAMILIES) {
        ModeCanvas* cw = &w;
        eh.line_sign_draw_previews[line_family_prefix(f)] = [cw, f](QPainter& p, const SceneState& s, bool dark) {
            // The hook stays installed for the canvas's life, so the mode is checked at every
            // paint. The tool keeps only the symbol id; the block name to draw comes from the
            // catalog row.
            if (!cw->tools().is(mode_flag(f)) || !cw->workbench())
                return;
            const LineSignDrawTool& tool = line_sign_tool(*cw, f);
            const SignCatalogRow* row = find_line_sign_spec(f, tool.symbol_id());
            if (!row || tool.picks().empty())
                return;
            paint_line_sign_preview(p, s, dark, row->block_name, tool.pick_positions(), tool.preview_world(),
                                    survey_k(*cw));
        };
    }
    ModeCanvas* canvas = &w;
    // Here k is the scale factor of the transform being previewed, not the survey scale, which the
    // line-sign preview works out itself. Mirror is left out for line signs because their vertex
    // transform has no such mode.
    eh.draw_sign_transform_previews = [canvas](QPainter& p, const SceneState& s, QPointF base, QPointF target,
                                               const QString& mode, double angle, double k, const QColor& color) {
        if (mode != QLatin1String("mirror"))
            draw_line_sign_transform_previews(*canvas, p, s, base, target, mode, angle, k, color);
        draw_point_sign_transform_previews(*canvas, p, s, angle, k);
    };
}

namespace {

std::optional<SceneObject> record_object(const SceneState& state, const SceneObjectFactory& factory,
                                         const QString& prefix, std::size_t index, const LineSignRecord& r, bool dark)
{
    std::vector<QPointF> pts;
    for (const LineSignVertex& v : r.vertices)
        pts.push_back(state.to_screen_coords(v.east, v.north));
    // A record with fewer than two vertices gives no object, so it cannot be picked on the canvas.
    if (pts.size() < 2)
        return std::nullopt;
    const QColor pen = dark ? QColor(80, 140, 255) : QColor(0, 0, 255);
    SceneObject o = factory.polyline(scene_key(prefix, {static_cast<qint64>(index)}), pts, false, false, pen, 2.0);
    o.control_points = pts;
    // Control point j stands for vertex j of the record: three vertices give indices 0, 1, 2.
    std::vector<int> idx(pts.size());
    for (std::size_t j = 0; j < idx.size(); ++j)
        idx[j] = static_cast<int>(j);
    o.control_point_indices = std::move(idx);
    return o;
}

} // namespace

void build_line_sign_scene_objects(const SceneCanvas& w, const SceneState& state, const SceneObjectFactory& factory,
                                   bool dark, std::vector<SceneObject>& out)
{
    if (!w.workbench())
        return;
    const auto lists = w.project().line_sign_lists();
    for (LineFamily f : LINE_FAMILIES) {
        const QString prefix = line_family_prefix(f);
        const ModelList<LineSignRecord>& list = *lists[static_cast<std::size_t>(f)];
        // The key takes the position in the list, not a count of objects made. If record 1 of
        // three has a single vertex, the objects carry keys 0 and 2, so a key still leads to its
        // own record.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (std::optional<SceneObject> o = record_object(state, factory, prefix, i, list[i], dark))
                out.push_back(std::move(*o));
    }
}

std::optional<SceneObject> line_sign_scene_object(const SceneCanvas& w, const SceneState& state,
                                                  const SceneObjectKey& key, const SceneObjectFactory& factory,
                                                  bool dark)
{
    const std::optional<LineFamily> f = line_family_of_prefix(key.kind);
    // The index is read only for a known family prefix, so a set i also means that f is set and
    // may be dereferenced below.
    const std::optional<qint64> i = f ? key_int(key, 0) : std::nullopt;
    if (!w.workbench() || !i || *i < 0)
        return std::nullopt;
    const ModelList<LineSignRecord>& list = *w.project().line_sign_lists()[static_cast<std::size_t>(*f)];
    // A key may outlast its record, for example after an undo shortened the list, so the index is
    // checked against the current size.
    if (static_cast<std::size_t>(*i) >= list.size())
        return std::nullopt;
    return record_object(state, factory, key.kind, static_cast<std::size_t>(*i), list[static_cast<std::size_t>(*i)],
                         dark);
}

void draw_line_sign_selection_overlays(const SceneCanvas& w, QPainter& painter, const SceneState& state,
                                       const std::vector<SceneObjectKey>& keys)
{
    if (!w.workbench() || keys.empty())
        return;
    const auto lists = w.project().line_sign_lists();
    const double k = survey_k(w);
    for (LineFamily f : LINE_FAMILIES) {
        const QString prefix = line_family_prefix(f);
        std::vector<qint64> indices;
        for (const SceneObjectKey& key : keys) {
            if (key.kind != prefix || key.items.empty())
                continue;
            const std::optional<qint64> i = key_int(key, 0);
            // Only the first item of a key names the record, so several keys with the same index
            // collapse into one and the sign is overlaid once.
            if (i && std::find(indices.begin(), indices.end(), *i) == indices.end())
                indices.push_back(*i);
        }
        if (!indices.empty())
            paint_line_sign_selection(painter, state, lists[static_cast<std::size_t>(f)]->vec(), indices, k);
    }
}

void draw_line_sign_transform_previews(ModeCanvas& w, QPainter& painter, const SceneState& state, QPointF base,
                                       QPointF target, const QString& mode, double angle_deg, double scale,
                                       const QColor& color)
{
    if (!w.workbench() || !state.valid)
        return;
    const auto lists = w.project().line_sign_lists();
    const double k = survey_k(w);
    // Must be built before the world transform is applied: it keeps the painter's transform at
    // this moment as the device-pixel space for letters.
    QPainterSignCanvas canvas(painter);
    painter.save();
    painter.setTransform(state.transform(), true);
    LineSignOverride style;
    // Only the colour is overridden; the width is left unset, so the drawer's default applies.
    style.color = color;
    for (const SceneObjectKey& key : w.selection().selected_scene_object_keys) {
        const std::optional<LineFamily> f = line_family_of_prefix(key.kind);
        const std::optional<qint64> i = f ? key_int(key, 0) : std::nullopt;
        const ModelList<LineSignRecord>* list = f ? lists[static_cast<std::size_t>(*f)] : nullptr;
        if (!i || *i < 0 || static_cast<std::size_t>(*i) >= list->size())
            continue;
        const LineSignRecord& r = (*list)[static_cast<std::size_t>(*i)];
        if (r.vertices.size() < 2)
            continue;
        // The transform is applied to a copy, so the stored record stays unchanged while the user
        // is still moving the pointer.
        LineSignRecord moved = r;
        moved.vertices = transform_vertices_for_preview(r.vertices, base, target, mode, angle_deg, scale);
        // A sign that fails to draw is skipped, and the remaining selected signs are still
        // previewed.
        try {
            draw_line_sign_polyline(canvas, r.block_name, line_sign_points(moved), k, false, std::nullopt, style,
                                    &state);
        } catch (...) {
        }
    }
    painter.restore();
}

// ---- The canvas's line-sign mode operations ---------------------------------------------

#define LINE_SIGN_MODE_OPS(fam)                                                                              \
    bool handle_lines_##fam##_mouse_press(ModeCanvas& w, QMouseEvent* e) { return press(w, LineFamily::fam, e); } \
    void handle_lines_##fam##_mouse_move(ModeCanvas& w, QMouseEvent* e) { move(w, LineFamily::fam, e); }          \
    void stop_lines_##fam##_draw_mode(ModeCanvas& w) { stop_line_sign_draw_mode(w, LineFamily::fam); }
// Each listed name is pasted into three function names and also used as an enumerator, so it must
// be spelled as in LineFamily: fences gives handle_lines_fences_mouse_press, which forwards
// LineFamily::fences to press.
TESKAR_LINE_FAMILIES(LINE_SIGN_MODE_OPS)
#undef LINE_SIGN_MODE_OPS
