// The Linear and Angular dimension tools: two picks (positions or straight edges), the
// third click of the angular tool for side and radius, live previews, one undoable
// command per dimension.
#include "cogo/dimension_modes_gui.h"
#include "cogo/cogo_tools.h"

#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/mode_canvas.h"
#include "cogo/dimension_commands.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "project/project.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <cmath>

namespace dt = drawing_tools;
namespace ek = element_keys;

namespace {

namespace txt {
// Each text lists its wordings in the order Russian, English, Chinese; a new entry must keep that
// order, since nothing but the position tells the languages apart.
constexpr Tr3 linear_prompt{"Линейный размер: укажите первую точку. ПКМ — завершить.",
                            "Linear dimension: pick first point. RMB — finish.", "線性尺寸：選擇第一點。右鍵 — 結束。"};
constexpr Tr3 linear_second{"Укажите вторую точку.", "Pick second point.", "選擇第二點。"};
constexpr Tr3 linear_made{"Размер создан", "Dimension created", "尺寸已創建"};
constexpr Tr3 angular_prompt{"Угловой размер: выберите первую линию. ПКМ — завершить.",
                             "Angular dimension: pick first line. RMB — finish.", "角度尺寸：選擇第一條線。右鍵 — 結束。"};
constexpr Tr3 no_linear{"Линейный объект не найден. Укажите отрезок или сторону полилинии.",
                        "No linear object found. Pick a line segment or polyline side.", "未找到線對象。請選擇線段或折線邊。"};
// Shown when the second pick finds no edge at all; a click that hits the first line again gets
// pick_different instead.
constexpr Tr3 second_other{"Выберите вторую линию (не совпадающую с первой).",
                           "Pick a second line (different from the first).", "請選擇第二條線（與第一條不同）。"};
constexpr Tr3 pick_different{"Выберите другую линию.", "Pick a different line.", "請選擇其他線。"};
constexpr Tr3 pick_second_line{"Выберите вторую линию.", "Pick second line.", "選擇第二條線。"};
constexpr Tr3 pick_side{"Укажите сторону угла и отступ дуги (расстояние от вершины до щелчка).",
                        "Pick angle side and arc offset (distance from vertex to click).",
                        "指定角度側與弧線偏移（頂點到點擊的距離）。"};
constexpr Tr3 angular_made{"Угловой размер создан", "Angular dimension created", "角度尺寸已創建"};
constexpr Tr3 angular_title{"Угловой размер", "Angular dimension", "角度尺寸"};
constexpr Tr3 parallel{"Не удалось построить размер (линии параллельны или совпадают).",
                       "Cannot create dimension (lines are parallel or coincident).", "無法創建尺寸（線平行或重合）。"};
} // namespace txt

// For passing notices with a timeout in milliseconds, here used when a line pick is refused; the
// prompts of the next step go through dt::status. Without a workbench the text is dropped.
void show_for(ModeCanvas& w, const Tr3& text, int timeout_ms)
{
    if (w.workbench())
        w.workbench()->show_status(dt::tr(w, text), timeout_ms);
}

// Serves both the start ("pick_first") and the stop ("idle") of the tool. Clearing both points
// along with the phase keeps a pick of an earlier run out of the next dimension. The phase is a
// plain string compared by value in the handlers and painters, so a new name has to match there
// too.
void reset_linear(ModeCanvas& w, const char* phase)
{
    w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase = QString::fromLatin1(phase);
    w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1.reset();
    w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview.reset();
}

// Same scheme as reset_linear, with "pick_line1" at the start and "idle" at the stop. Both picked
// edges, the cursor position and the hover highlight go together, as the overlay draws whichever
// of them is set.
void reset_angular(ModeCanvas& w, const char* phase)
{
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase = QString::fromLatin1(phase);
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1.reset();
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2.reset();
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_preview.reset();
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_hover.reset();
}

// Runs the creation command; after the mode has stopped, the made text follows when the
// command was applied, else the executor's report stays on the status bar.
void create_and_stop(ModeCanvas& w, std::unique_ptr<CreateDimensionCommand> command, void (*stop)(ModeCanvas&),
                     const Tr3& made)
{
    Workbench* mw = w.workbench();
    // The short circuit leaves applied false when there is no workbench or no command was made;
    // the tool is still finished on the next line, so a failed creation does not leave it active.
    const bool applied = mw && command && mw->execute_command(std::move(command));
    dt::finish_tool(w, applied, stop, made);
}

// Middle button pans, right button opens the tool's menu; other buttons are not ours.
bool press_other_button(ModeCanvas& w, QMouseEvent* event, void (*menu)(ModeCanvas&, const QPoint&))
{
    // The return value becomes the result of the press handler: true means the click was used up,
    // false leaves any button other than middle or right to the caller.
    if (event->button() == Qt::MiddleButton) {
        w._start_pan(event->pos());
        return true;
    }
    if (event->button() == Qt::RightButton) {
        menu(w, event->pos());
        return true;
    }
    return false;
}

void show_finish_menu(ModeCanvas& w, const QPoint& pos, void (*stop)(ModeCanvas&))
{
    QMenu* menu = dt::new_menu(w);
    // The menu item runs later, so it keeps the canvas pointer and the stop function by value
    // instead of referring to this call's parameters. The canvas has to outlive the menu.
    ModeCanvas* cw = &w;
    dt::add_item(menu, w, draw_text::menu_finish, [cw, stop] { stop(*cw); });
    dt::popup(menu, w, pos);
}

// The preview lines of a bundle with the stored dimensions' pen rule; zero-length lines
// are not drawn.
void draw_preview_lines(ModeCanvas& w, QPainter& painter, const SceneState& state, double survey_scale,
                        const DimensionGeometryBundle& b)
{
    // Metres on the ground for one millimetre on paper: at a survey scale of 500, k is 0.5. The
    // lower bound keeps k positive for a zero or negative scale.
    const double k = std::max(1e-6, survey_scale / 1000.0);
    const bool dark = w.workbench() && w.workbench()->is_dark_theme();
    QColor colour(0, 0, 0);
    // The first line's colour is used for the whole preview; a bundle without lines keeps black.
    if (!b.lines.empty())
        colour = element_geometry::style_colour(b.lines.front(), false);
    // Only exact black is swapped for white, because it would vanish on the dark background; any
    // other colour is drawn as set.
    if (dark && colour == QColor(0, 0, 0))
        colour = QColor(255, 255, 255);
    for (const DataMap& line : b.lines) {
        // Both end points are read without a check, so a bundle passed here must hold p1 and p2 in
        // each of its lines.
        const QPointF a = *dim_point_at(line, ek::p1), c = *dim_point_at(line, ek::p2);
        if (std::hypot(c.x() - a.x(), c.y() - a.y()) < 1e-12)
            continue;
        const double mm = element_geometry::number_at(line, ek::line_width_mm).value_or(DIM_LINE_WIDTH_MM);
        // Paper millimetres to pixels: 0.5 mm at k = 0.5 is 0.25 m, and at a state.scale of 20
        // that gives a 5 pixel pen. Thinner results are raised to 1 pixel so that the line stays
        // visible when zoomed out.
        QPen pen(colour, std::max(1.0, mm * k * state.scale));
        // The width already contains the view scale. A cosmetic pen keeps it in pixels while the
        // end points are still mapped from world metres; otherwise the scale would be applied
        // twice.
        pen.setCosmetic(true);
        // A flat cap ends exactly at the end point; Qt's default square cap would lengthen each
        // line by half the pen width.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(a, c);
    }
}

// Rebuilds the bundle from the current picks on every call, with the same builder the second click
// uses, so the preview has the shape of the dimension to be made. Nothing is cached; the world and
// screen painters each call it once per paint.
std::optional<DimensionGeometryBundle> linear_preview_bundle(ModeCanvas& w)
{
    if (!w.workbench() || w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase != QLatin1String("pick_second") ||
        !w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1 || !w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview)
        return std::nullopt;
    return make_aligned_dimension_geometry(*w.workbench(), *w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1,
                                           *w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview);
}

// Gives a bundle only in the third phase, when both edges and a cursor position are known. It uses
// the builder of the final click, so lines that cannot form an angle simply show no preview.
std::optional<DimensionGeometryBundle> angular_preview_bundle(ModeCanvas& w)
{
    if (!w.workbench() || w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase != QLatin1String("pick_position") ||
        !w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1 || !w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2 ||
        !w.tools().get<DimensionAngularTool>().drawing_dimension_angular_preview)
        return std::nullopt;
    return make_angular_dimension_geometry(*w.workbench(), *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1,
                                           *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2, *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_preview);
}

} // namespace

// Shared by clicks and mouse moves of both tools, so the preview snaps to the same place a click
// would take.
std::optional<QPointF> dimension_modes::resolve_pick_world(ModeCanvas& w, const QPoint& screen_pos)
{
    // An empty result makes the press handlers use up the click without moving to the next phase,
    // and the move handlers keep the last preview.
    if (!w.workbench() || w.project().points.empty())
        return std::nullopt;
    // Snapping is optional: if the search throws or finds nothing, control falls through to the
    // plain cursor position, and the pick still succeeds.
    try {
        const auto hit = w.find_nearest_point(QPointF(screen_pos), double(w._input().snap_distance));
        if (hit && hit->point)
            return QPointF(hit->point->east, hit->point->north);
    } catch (...) {
    }
    return w._screen_to_world_east_north(QPointF(screen_pos));
}

// ---- Linear -------------------------------------------------------------------------

void start_drawing_dimension_linear_mode(ModeCanvas& w)
{
    // The reset is handed over as a callback and puts the tool in its first phase with no picks
    // left.
    dt::start_tool(w, ToolId::drawing_dimension_linear, [&] { reset_linear(w, "pick_first"); },
                   txt::linear_prompt);
}

void stop_drawing_dimension_linear_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::drawing_dimension_linear, [&] { reset_linear(w, "idle"); });
}

void show_drawing_dimension_linear_context_menu(ModeCanvas& w, const QPoint& pos)
{
    show_finish_menu(w, pos, stop_drawing_dimension_linear_mode);
}

// Two-step state machine: the first click stores p1 and switches to "pick_second", the second
// builds the geometry, runs the command and stops the tool. While the tool is active a left click
// is used up in every case, even when it changes nothing.
bool handle_dimension_linear_mouse_press(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::drawing_dimension_linear))
        return false;
    if (event->button() != Qt::LeftButton)
        return press_other_button(w, event, show_drawing_dimension_linear_context_menu);
    const std::optional<QPointF> pos = dimension_modes::resolve_pick_world(w, event->pos());
    if (!pos)
        return true;
    if (w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase == QLatin1String("pick_first")) {
        w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1 = pos;
        // The preview starts at the first point, so the painters have a valid position before the
        // mouse moves.
        w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview = pos;
        w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase = QStringLiteral("pick_second");
        dt::status(w, txt::linear_second);
        w.update();
    } else if (w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase == QLatin1String("pick_second") && w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1) {
        std::optional<DimensionGeometryBundle> b =
            make_aligned_dimension_geometry(*w.workbench(), *w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1, *pos);
        // When no geometry can be built from the two points, the tool ends without running a
        // command, so nothing is added to the drawing.
        if (!b) {
            stop_drawing_dimension_linear_mode(w);
            return true;
        }
        create_and_stop(w, make_create_aligned_dimension_command(dt::workbench_draw_host(w.workbench()), *b),
                        stop_drawing_dimension_linear_mode, txt::linear_made);
    }
    return true;
}

bool handle_dimension_linear_mouse_move(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::drawing_dimension_linear))
        return false;
    // Before the first point is set there is nothing to stretch, so the cursor is followed only in
    // the second phase.
    const bool follows = w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase == QLatin1String("pick_second");
    return dt::move_in_tool(w, event, follows, [&](const QPoint& pos) {
        if (const std::optional<QPointF> p = dimension_modes::resolve_pick_world(w, pos)) {
            w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview = p;
            w.update();
        }
    });
}

void render_dimension_linear_preview_world(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                           double survey_scale)
{
    if (!state.valid || w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase != QLatin1String("pick_second") ||
        !w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1 || !w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview)
        return;
    // The full dimension is preferred; when the points give no bundle, a plain line from the first
    // point to the cursor is drawn below instead.
    if (const auto b = linear_preview_bundle(w)) {
        draw_preview_lines(w, painter, state, survey_scale, *b);
        return;
    }
    const double k = std::max(1e-6, survey_scale / 1000.0);
    const bool dark = w.workbench() && w.workbench()->is_dark_theme();
    const Rgb rgb = _color_rgb01(w.workbench() ? w.workbench()->format_values()->dim_color : QString());
    QColor colour(rgb[0], rgb[1], rgb[2]);
    if (dark && colour == QColor(0, 0, 0))
        colour = QColor(255, 255, 255);
    // The same pen rule as in draw_preview_lines, with a fixed paper width of 0.1 mm: at k = 1 and
    // 30 pixels per metre this gives 3 pixels.
    QPen pen(colour, std::max(1.0, 0.1 * k * state.scale));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(*w.tools().get<DimensionLinearTool>().drawing_dimension_linear_p1, *w.tools().get<DimensionLinearTool>().drawing_dimension_linear_preview);
}

// The text is painted in a pass of its own from a freshly built bundle. Without a bundle there is
// no text, even while the world pass shows its plain substitute line.
void render_dimension_linear_preview_screen(ModeCanvas& w, QPainter& painter, const SceneState& state, double)
{
    if (!state.valid)
        return;
    if (const auto b = linear_preview_bundle(w))
        paint_dimension_text_screen(painter, state, b->text, false,
                                    w.workbench() && w.workbench()->is_dark_theme());
}

// ---- Angular ------------------------------------------------------------------------

void start_drawing_dimension_angular_mode(ModeCanvas& w)
{
    dt::start_tool(w, ToolId::drawing_dimension_angular, [&] { reset_angular(w, "pick_line1"); },
                   txt::angular_prompt);
}

void stop_drawing_dimension_angular_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::drawing_dimension_angular, [&] { reset_angular(w, "idle"); });
}

void show_drawing_dimension_angular_context_menu(ModeCanvas& w, const QPoint& pos)
{
    show_finish_menu(w, pos, stop_drawing_dimension_angular_mode);
}

namespace {

// Handles both edge picks. A miss or a repeated edge returns before any state changes, so the
// phase stays and the user can simply click again.
void press_line_phase(ModeCanvas& w, const QPoint& pos)
{
    // Taken before the phase is rewritten below; the later branches depend on the phase at the
    // time of the click.
    const bool first = w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase == QLatin1String("pick_line1");
    const std::optional<AngularDimensionLine> seg = pick_linear_segment(w, pos);
    if (!seg) {
        show_for(w, first ? txt::no_linear : txt::second_other, 3000);
        return;
    }
    // Two picks of one edge have no angle between them, so the repeat is refused here rather than
    // failing at the third click.
    if (!first && w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1 && same_segment(*seg, *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1)) {
        show_for(w, txt::pick_different, 3000);
        return;
    }
    // The highlight belongs to the edge just accepted; left set, it would be drawn over the picked
    // line until the next mouse move.
    w.tools().get<DimensionAngularTool>().drawing_dimension_angular_hover.reset();
    if (first) {
        w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1 = std::make_shared<AngularDimensionLine>(*seg);
        w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase = QStringLiteral("pick_line2");
        dt::status(w, txt::pick_second_line);
    } else {
        w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2 = std::make_shared<AngularDimensionLine>(*seg);
        w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase = QStringLiteral("pick_position");
        // Seeds the cursor position from this same click, so the angular preview can appear at
        // once instead of waiting for a mouse move. It may be empty, in which case the preview
        // waits.
        w.tools().get<DimensionAngularTool>().drawing_dimension_angular_preview = dimension_modes::resolve_pick_world(w, pos);
        dt::status(w, txt::pick_side);
    }
    w.update();
}

// Third click: its position selects the sector and the arc radius. The workbench is dereferenced
// here, which relies on the caller having tested it.
void press_position_phase(ModeCanvas& w, const QPoint& pos)
{
    const std::optional<QPointF> at = dimension_modes::resolve_pick_world(w, pos);
    if (!at || !w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1 || !w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2)
        return;
    std::optional<DimensionGeometryBundle> b = make_angular_dimension_geometry(
        *w.workbench(), *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1, *w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2, *at);
    // This is where parallel edges come to light, since the line picks only compare the edges for
    // identity. The warning comes first, then the tool stops and both picks are dropped, so the
    // user starts over.
    if (!b) {
        Workbench* mw = w.workbench();
        mw->show_warning(dt::tr(w, txt::angular_title), dt::tr(w, txt::parallel));
        stop_drawing_dimension_angular_mode(w);
        return;
    }
    create_and_stop(w, make_create_angular_dimension_command(dt::workbench_draw_host(w.workbench()), *b),
                    stop_drawing_dimension_angular_mode, txt::angular_made);
}

} // namespace

bool handle_dimension_angular_mouse_press(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::drawing_dimension_angular))
        return false;
    if (event->button() != Qt::LeftButton)
        return press_other_button(w, event, show_drawing_dimension_angular_context_menu);
    // This is a reference to the live phase, which press_line_phase changes. The if/else chain
    // takes one branch only, so the click that picks the second line is not also taken as the arc
    // position.
    const QString& phase = w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase;
    if (phase == QLatin1String("pick_line1") || phase == QLatin1String("pick_line2"))
        press_line_phase(w, event->pos());
    else if (phase == QLatin1String("pick_position") && w.workbench())
        press_position_phase(w, event->pos());
    return true;
}

bool handle_dimension_angular_mouse_move(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::drawing_dimension_angular))
        return false;
    const QString& phase = w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase;
    // Copied into flags up front, so the move callback picks its branch without comparing the
    // strings again.
    const bool lines = phase == QLatin1String("pick_line1") || phase == QLatin1String("pick_line2");
    const bool position = phase == QLatin1String("pick_position");
    return dt::move_in_tool(w, event, lines || position, [&](const QPoint& pos) {
        if (lines) {
            std::optional<AngularDimensionLine> hover = hover_linear_segment(w, pos);
            // An edge already picked is not highlighted, matching the click, which would refuse
            // it. During the first pick both entries are null and the hover passes unchanged.
            for (const auto& picked : {w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1, w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2})
                if (hover && picked && same_segment(*hover, *picked))
                    hover.reset();
            // Stored even when empty, so the highlight disappears as soon as the cursor leaves an
            // edge.
            w.tools().get<DimensionAngularTool>().drawing_dimension_angular_hover =
                hover ? std::make_shared<AngularDimensionLine>(*hover) : nullptr;
            w.update();
        } else if (const std::optional<QPointF> p = dimension_modes::resolve_pick_world(w, pos)) {
            w.tools().get<DimensionAngularTool>().drawing_dimension_angular_preview = p;
            w.update();
        }
    });
}

// Keeps the picked edges marked through all three phases, so the user still sees them while
// placing the arc.
void render_dimension_angular_pick_overlay(ModeCanvas& w, QPainter& painter, const SceneState& state)
{
    const QString& phase = w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase;
    const bool lines = phase == QLatin1String("pick_line1") || phase == QLatin1String("pick_line2");
    if (!state.valid || (!lines && phase != QLatin1String("pick_position")))
        return;
    // Accepts a null edge and skips it, so the calls below need no test for what has been picked
    // so far. Widths are in pixels.
    auto draw = [&](const std::shared_ptr<AngularDimensionLine>& s, const QColor& c, double width) {
        if (!s)
            return;
        QPen pen(c, width);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(state.to_screen_coords(s->p1.x(), s->p1.y()), state.to_screen_coords(s->p2.x(), s->p2.y()));
    };
    painter.save();
    // to_screen_coords already returns screen positions; with the painter's transform still in
    // place they would be mapped a second time. The surrounding save and restore give the next
    // painter its transform back.
    painter.resetTransform();
    draw(w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line1, QColor(0, 120, 255), 3);
    draw(w.tools().get<DimensionAngularTool>().drawing_dimension_angular_line2, QColor(0, 120, 255), 3);
    // The hover edge matters only while a line is being chosen; its lighter blue and thinner pen
    // set it apart from the edges already picked.
    if (lines)
        draw(w.tools().get<DimensionAngularTool>().drawing_dimension_angular_hover, QColor(0, 180, 255), 2);
    painter.restore();
}

void render_dimension_angular_preview_world(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                            double survey_scale)
{
    if (!state.valid)
        return;
    // Unlike the linear tool there is no substitute line: with no bundle this pass draws nothing,
    // and only the marked edges of the pick overlay remain.
    if (const auto b = angular_preview_bundle(w))
        draw_preview_lines(w, painter, state, survey_scale, *b);
}

void render_dimension_angular_preview_screen(ModeCanvas& w, QPainter& painter, const SceneState& state, double)
{
    if (!state.valid)
        return;
    // Runs apart from the world pass and rebuilds the bundle from the same picks and cursor
    // position, so the text matches the lines as long as the state does not change between the two
    // passes.
    if (const auto b = angular_preview_bundle(w))
        paint_dimension_text_screen(painter, state, b->text, false,
                                    w.workbench() && w.workbench()->is_dark_theme());
}
