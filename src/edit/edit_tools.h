#pragma once
// The line and text edit tools of the canvas: Trim, Extend, Split, Connect, Smooth and
// Edit text, one runtime object each. Split, Connect and Edit text hold their stage and
// picks here; Trim and Extend keep theirs in their tool classes (edit/boundary_edit_tool.h).
#include "canvas/canvas_types.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DrawingWidget;
class QKeyEvent;
class QMouseEvent;
class QTimer;
struct TextEditTarget;

// Defined in edit/edit_trim_runtime.cpp.
class EditTrimRuntime {
public:
    explicit EditTrimRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_trim();
    void stop_trim();
    void show_status();
    bool handle_mouse_press(QMouseEvent* event);
};

// Defined in edit/edit_trim_runtime.cpp.
class EditExtendRuntime {
public:
    explicit EditExtendRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_extend();
    void stop_extend();
    void show_status();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditSplitRuntime {
public:
    explicit EditSplitRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    std::optional<QString> edit_split_stage;
    std::optional<SceneObjectKey> edit_split_target_key;
    std::optional<QPointF> edit_split_first_point; // (east, north)
    // The selection as the mode found it, while the mode is on.
    std::optional<std::vector<SceneObjectKey>> selection_at_start;
    void start_split();
    void stop_split();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditConnectRuntime {
public:
    explicit EditConnectRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    std::optional<QString> edit_connect_stage;
    std::optional<SceneObjectKey> edit_connect_first_key;
    // The selection as the mode found it, while the mode is on.
    std::optional<std::vector<SceneObjectKey>> selection_at_start;
    void start_connect();
    void stop_connect();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditSmoothPolylineRuntime {
public:
    explicit EditSmoothPolylineRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    // The selection as the mode found it, while the mode is on.
    std::optional<std::vector<SceneObjectKey>> selection_at_start;
    void start_smooth();
    void stop_smooth();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditTextRuntime {
public:
    // Creates the caret timer (repeating, 550 ms, owned by the canvas); not started.
    explicit EditTextRuntime(DrawingWidget* canvas);
    DrawingWidget* widget;
    QTimer* caret_timer = nullptr;
    // The stage, the edited object and its text, the buffer being typed, the caret and
    // the selected range.
    std::optional<QString> edit_text_stage;
    std::optional<SceneObjectKey> edit_text_key;
    std::shared_ptr<TextEditTarget> edit_text_target;
    DrawElementPtr edit_text_element;
    QString edit_text_original;
    QString edit_text_buffer;
    int edit_text_cursor_index = 0;
    std::optional<std::pair<int, int>> edit_text_selection;
    bool edit_text_cursor_visible = false;

    void start_text();
    // Ends text editing: a commit writes and records a changed text, a discard puts a
    // drawing text's start text back; then every editor field is cleared.
    void stop_text(bool commit = true);
    void show_status();
    bool handle_mouse_press(QMouseEvent* event);
    bool handle_mouse_double_click(QMouseEvent* event);
    bool handle_key_press(QKeyEvent* event);
    // The caret timer's step: stops the timer unless a text is being edited, otherwise
    // toggles the caret and repaints.
    void blink();
    bool _begin_editing(const SceneObjectKey& key);
    void _set_buffer(const QString& value);
    std::optional<std::pair<int, int>> _selected_range() const;
    // Inserts text at the caret over the selection (typed keys and composed input).
    void _insert(const QString& text);
};
// Undo and Redo first end a running text edit as Esc does (the start text back, no
// entry): the step may take away the element under the editor, and a later commit would
// record an edit of an element no longer in the model and empty the redo stack.
void end_text_edit_before_history_step(DrawingWidget* canvas);
