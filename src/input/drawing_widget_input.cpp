// The canvas's input events, forwarded to the input chains (input/input_chains.h) and,
// for a text edited in place, to Edit text.
#include "input/input_chains.h"
#include "canvas/mode_canvas.h"

#include "app/uncaught_errors.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_tools.h"
#include "input/mode_services.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>

namespace {

// Runs an event chain; an error ends the event and goes to the uncaught-error report.
void guarded(const std::function<void()>& f)
{
    run_guarded([&] {
        f();
        return true;
    });
}

} // namespace

// Whether the last press met a symbol tool: the double click that follows it is then
// not a further press, also when that press ended the tool.
static const char* const kSymbolPressProperty = "teskar_symbol_press";

void DrawingWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        setProperty(kSymbolPressProperty, any_symbol_mode_on(mode_canvas(*this)));
        if (dispatch_press(*this, event))
            QWidget::mousePressEvent(event);
    });
}

void DrawingWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] {
        if (dispatch_move(*this, event))
            QWidget::mouseMoveEvent(event);
    });
}

// ---- release, double click, enter, leave ----------------------------------------------

void DrawingWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        note_input_event(*this);
        if (event->button() == Qt::LeftButton && _edit_drag_in_progress(*this)) {
            _finish_edit_drag(*this);
            return;
        }
        if (event->button() == Qt::MiddleButton) {
            end_pan(*this);
            return;
        }
        QWidget::mouseReleaseEvent(event);
    });
}

void DrawingWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    guarded([&] {
        if (tools().is(ToolId::edit_text) && tools().get<EditTextTool>().double_click(*event)) {
            event->accept();
            return;
        }
        if (event->button() == Qt::MiddleButton)
            fit_to_content();
        if (event->button() == Qt::LeftButton &&
            (any_symbol_mode_on(mode_canvas(*this)) || property(kSymbolPressProperty).toBool())) {
            event->accept();
            return;
        }
        // The base handler delivers the double click as a further press.
        QWidget::mouseDoubleClickEvent(event);
    });
}

void DrawingWidget::enterEvent(QEvent* event)
{
    try {
        _update_hardware_cursor_for_modes();
    } catch (...) {
    }
    QWidget::enterEvent(event);
}

void DrawingWidget::leaveEvent(QEvent* event)
{
    try {
        setCursor(Qt::ArrowCursor);
    } catch (...) {
    }
    QWidget::leaveEvent(event);
}

// ---- wheel and keys ----------------------------------------------------------------

void DrawingWidget::wheelEvent(QWheelEvent* event)
{
    guarded([&] { wheel_zoom(*this, event); });
}

void DrawingWidget::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        note_input_event(*this);
        if (!dispatch_key(*this, event))
            QWidget::keyPressEvent(event);
    });
}

// ---- input methods -----------------------------------------------------------------

// Typing through an input method: the text edit's, else the text tool's.
void DrawingWidget::inputMethodEvent(QInputMethodEvent* event)
{
    if (tools().get<EditTextTool>().input_method_event(*event) || drawing_text_input_method_event(*this, event))
        return;
    QWidget::inputMethodEvent(event);
}

QVariant DrawingWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (const std::optional<QVariant> v = tools().get<EditTextTool>().input_method_query(query))
        return *v;
    if (const std::optional<QVariant> v = drawing_text_input_method_query(*this, query))
        return *v;
    return QWidget::inputMethodQuery(query);
}
