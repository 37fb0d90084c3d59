#pragma once
// What the CAD drawing tools share: picks and their snap, the status texts, the light
// right-button menu, start and stop, and running a tool's command. Each tool lives in
// its own file (input/tools/<tool>_tool_gui.cpp) and is reached from the press table of
// input/mode_tables.h.
#include "input/mode_services.h"
#include "app/menu_texts.h"
#include "canvas/canvas_types.h"
#include "input/tool_switch.h"
#include "model/draw_element.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DrawElementHost;
class DrawingWidget;
class ModeCanvas;
class QAction;
class QMenu;
class QMouseEvent;
class Workbench;

namespace drawing_tools {

// ---- picks and snap ------------------------------------------------------------------
// is_drawing_primitive_mode: input/mode_services.h.
struct DrawingSnap {
    QPointF world;   // (east, north)
    QPointF screen;  // pixels
};
// The nearest survey point or grip within the drawing snap radius (5 px), or nothing.
std::optional<DrawingSnap> find_drawing_snap(DrawingWidget& w, const QPoint& screen_pos);
// Where a click lands: the snap, else the free (east, north) under the cursor; nothing
// without survey points.
std::optional<QPointF> resolve_pick_world(DrawingWidget& w, const QPoint& screen_pos);
void update_drawing_snap(DrawingWidget& w, const QPoint& screen_pos);
// The drawing cursor: the snap's screen point, else the pointer, in whole pixels.
QPoint drawing_cursor_qpoint(const DrawingWidget& w);
// The world point of the drawing cursor for previews.
std::optional<QPointF> cursor_world_pick(DrawingWidget& w);
void update_drawing_status_coords(DrawingWidget& w, const QPoint& screen_pos);
// The surface height at a pick: TIN barycentric height, 0.0 off the TIN or on error.
double pick_height(DrawingWidget& w, const QPointF& pick);
bool drawing_preview_needs_repaint(const DrawingWidget& w);
// The (east, north) pairs of a tool's picks.
std::vector<QPointF> picks_xy(const std::vector<DrawingPick>& picks);

// ---- texts -----------------------------------------------------------------------------
QString tr(const DrawingWidget& w, const Tr3& text);
QString tr(const ModeCanvas& w, const Tr3& text);
// The text with each placeholder replaced ({n}, {r}, {c}, {label}).
QString fill(QString text, std::initializer_list<std::pair<const char*, QString>> values);
// Shows a text on the status bar without a time-out.
void status(DrawingWidget& w, const QString& text);
inline void status(DrawingWidget& w, const Tr3& text) { status(w, tr(w, text)); }
void status(ModeCanvas& w, const QString& text);
inline void status(ModeCanvas& w, const Tr3& text) { status(w, tr(w, text)); }

// ---- start, stop and commands ----------------------------------------------------------
// The workbench's drawing elements, dirty flag, canvas repaint and delete picks, as the
// element commands see them.
std::shared_ptr<DrawElementHost> workbench_draw_host(Workbench* workbench);
// The mode reset, then the tool's own reset and flag, the mode cursor, the prompt and a
// repaint.
// The other subsystems' tools hand the mode canvas to these.
void start_tool(DrawingWidget& w, ToolId flag, const std::function<void()>& reset,
                const Tr3& prompt);
void start_tool(ModeCanvas& w, ToolId flag, const std::function<void()>& reset, const Tr3& prompt);
// Flag cleared, the tool's reset, the mode cursor, the status bar cleared, a repaint.
void stop_tool(DrawingWidget& w, ToolId flag, const std::function<void()>& reset);
void stop_tool(ModeCanvas& w, ToolId flag, const std::function<void()>& reset);
// Runs the command adding the element; true when it was applied and recorded.
bool run_create_command(DrawingWidget& w, const DrawElementPtr& element, const char* name,
                        const char* class_name, bool forget_delete_pick = false);
// A drawing element of the tools' layer, stamped with the current line format.
DrawElementPtr new_element(DrawingWidget& w, const QString& type, DataMap data, bool line_format);
// After the command: the tool stops; the made message follows only when it was applied,
// else the executor's report stays on the status bar.
void finish_tool(DrawingWidget& w, bool applied, void (*stop)(DrawingWidget&), const Tr3& made);
void finish_tool(ModeCanvas& w, bool applied, void (*stop)(ModeCanvas&), const Tr3& made);
void finish_tool(ModeCanvas& w, bool applied, const std::function<void()>& stop, const Tr3& made);
// Whether a press is a left press of an active tool.
bool left_press_of(const DrawingWidget& w, ToolId flag, const QMouseEvent* event);

// The press of a tool that takes a fixed number of distinct picks: a left press of the
// active tool resolves its pick (none, or one on an earlier pick: consumed, nothing
// else), appends it and repaints; then the progress text ({n}, {r}) or, with all picks
// held, `create`.
bool press_pick_tool(DrawingWidget& w, QMouseEvent* event, ToolId flag,
                     std::vector<DrawingPick>& picks, int needed, const Tr3& progress, void (*create)(DrawingWidget&));
// A refused three-point construction: the warning box, then the third pick is dropped
// so that the user picks another one.
void refuse_third_pick(DrawingWidget& w, std::vector<DrawingPick>& picks, const Tr3& message);

// ---- the tools' menu -------------------------------------------------------------------
// Test seam: when set, a tool's menu is handed to it instead of popping up.
extern std::function<void(QMenu*)> menu_hook;
// A menu in the light look shared by the drawing tools.
// The other subsystems' menus hand the mode canvas.
QMenu* new_menu(DrawingWidget& w);
QMenu* new_menu(ModeCanvas& w);
QAction* add_item(QMenu* menu, DrawingWidget& w, const Tr3& text, std::function<void()> on_trigger,
                  bool enabled = true);
QAction* add_item(QMenu* menu, ModeCanvas& w, const Tr3& text, std::function<void()> on_trigger,
                  bool enabled = true);
void popup(QMenu* menu, DrawingWidget& w, const QPoint& pos);
void popup(QMenu* menu, ModeCanvas& w, const QPoint& pos);
// The Undo / Continue / Exit menu of the tools with a fixed number of picks; Undo drops
// the newest pick and reports the label and how many remain to `needed`.
void show_pick_menu(DrawingWidget& w, const QPoint& pos, std::vector<DrawingPick>& picks, int needed,
                    void (*stop)(DrawingWidget&));
// Drops the newest pick and returns its label.
QString drop_last_pick(DrawingWidget& w, std::vector<DrawingPick>& picks);
// A pointer move in a tool: a pan step while panning; else the cursor and its
// coordinates follow, then `follow` runs when the tool follows the pointer now, or only
// the cursor's area is repainted. True (the move is handled).
bool move_in_tool(DrawingWidget& w, QMouseEvent* event, bool follows, const std::function<void(const QPoint&)>& follow);
bool move_in_tool(ModeCanvas& w, QMouseEvent* event, bool follows, const std::function<void(const QPoint&)>& follow);

} // namespace drawing_tools
