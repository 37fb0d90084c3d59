/*
 * Constructs the canvas widget. The two constructors settle which workbench and project the canvas
 * works for, then share one set-up for its state objects, widget attributes, cursors and timers. A
 * main window shares its project document, a bare workbench has its project referenced without
 * ownership, and with neither the canvas paints an empty project of its own. Set-up configures the
 * timers but does not start them itself.
 */
#include "canvas/drawing_widget.h"
#include "selection/scene_canvas.h"
#include "areas/area_tool_states.h"
#include "canvas/view_centre_keeper_gui.h"
#include "edit/boundary_edit_tool.h"
#include "input/canvas_input_state.h"
#include "input/cursor_image.h"

#include "surface/main_window_surface_host.h"

#include <QTimer>

namespace {

// The project a workbench holds, not owned: the workbench outlives its canvas.
std::shared_ptr<Project> project_of(Workbench& workbench)
{
    // The aliasing constructor with an empty owner: get() yields the project, but there is no
    // count behind it and dropping the last copy deletes nothing.
    return std::shared_ptr<Project>(std::shared_ptr<Project>(), &workbench.project());
}

} // namespace

DrawingWidget::DrawingWidget(MainWindow* parent)
    : QWidget(parent ? window_widget(*parent) : nullptr), parent_window(parent),
      _workbench(parent ? &surface_host(*parent) : nullptr),
      _project_document(parent ? shared_project_document(*parent) : std::make_shared<Project>()),
      _tool_registry(_workbench, make_canvas_tool_view(*this), make_line_edit_view(*this))
{
    _set_up();
}

// parent_window stays nullptr here, so code that needs a main window must test for it even when a
// workbench is present.
DrawingWidget::DrawingWidget(Workbench& workbench, QWidget* parent)
    : QWidget(parent), _workbench(&workbench), _project_document(project_of(workbench)),
      _tool_registry(_workbench, make_canvas_tool_view(*this), make_line_edit_view(*this))
{
    _set_up();
}

void DrawingWidget::_set_up()
{
    _selection = std::make_unique<Selection>();
    _scene = std::make_unique<CanvasScene>(make_scene_canvas(*this));
    _area_tool_states = std::make_unique<AreaToolStates>();
    // Has to exist before the first _input() call below, which dereferences it unchecked.
    _input_state = std::make_shared<CanvasInputState>();
    setMinimumSize(800, 600);
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(QStringLiteral("background-color: white;"));
    setAttribute(Qt::WA_StaticContents, false);
    // Every frame paints each pixel, its background first: a fill of the style's white
    // beneath it would only be painted over.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);

    _input().cross_cursor_size = _workbench ? _workbench->settings().cross_cursor_size : 24;

    _interaction_end_timer = new QTimer(this);
    _interaction_end_timer->setSingleShot(true);
    _interaction_end_timer->setInterval(200);
    connect(_interaction_end_timer, &QTimer::timeout, this, &DrawingWidget::_end_interaction);

    _input()._cursor_cross = build_hardware_cursor(false);
    _input()._cursor_cross_arrow = build_hardware_cursor(true);

    install_view_centre_keeper(*this);

    _input()._drawing_text_blink_timer = new QTimer(this);
    _input()._drawing_text_blink_timer->setSingleShot(false);
    _input()._drawing_text_blink_timer->setInterval(550);

    // Single shot at 16 ms: requests made while it runs can share the one update() at its end. The
    // lambda picks the overload of update without arguments.
    _repaint_timer = new QTimer(this);
    _repaint_timer->setSingleShot(true);
    _repaint_timer->setInterval(16);
    connect(_repaint_timer, &QTimer::timeout, this, [this] { update(); });

    _refresh_debounce_timer = new QTimer(this);
    _refresh_debounce_timer->setSingleShot(true);
    _refresh_debounce_timer->setInterval(150);
    connect(_refresh_debounce_timer, &QTimer::timeout, this, &DrawingWidget::_on_refresh_debounce_timeout);
    _refresh_pending = false;

    _fast_path_override = false;
    _fast_path_timer = new QTimer(this);
    _fast_path_timer->setSingleShot(true);
    connect(_fast_path_timer, &QTimer::timeout, this, &DrawingWidget::_clear_fast_path_override);
}

// Defaulted here and not in the header, where AreaToolStates is only declared; the unique_ptr
// needs the full type to delete it.
DrawingWidget::~DrawingWidget() = default;
