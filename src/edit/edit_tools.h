#pragma once
// The line and text edit tools of the canvas. Split, Connect and Smooth are tool classes
// whose stage, picks and the selection they found are their members; they reach the
// canvas through CanvasToolView and its line-edit view. Trim and Extend are
// edit/boundary_edit_tool.h; Edit text is a runtime of the canvas.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DrawingWidget;
class LineEditView;
class QKeyEvent;
class QMouseEvent;
class QTimer;
struct TextEditTarget;

// What the three pick tools share: the line pick, and the selection as the mode found it,
// kept while the mode is on.
class LinePickTool : public CanvasTool {
public:
    LinePickTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
        : CanvasTool(workbench, view), edit_view_(edit_view)
    {
    }
    std::optional<std::vector<SceneObjectKey>> selection_at_start;

protected:
    LineEditView& edit_view() const { return edit_view_; }

private:
    LineEditView& edit_view_;
};

// Editing > Split: the target (the one selected splittable object, else a pick), then two
// points on it; the part between them goes, one undoable command.
class SplitTool : public LinePickTool {
public:
    using LinePickTool::LinePickTool;
    // "target", "point1", "point2"; nothing while the tool is off.
    std::optional<QString> edit_split_stage;
    std::optional<SceneObjectKey> edit_split_target_key;
    std::optional<QPointF> edit_split_first_point; // (east, north)
    void start() override;
    // A split that did not happen leaves the selection as the mode found it.
    void stop() override;
    // A left press picks the target, then the points.
    bool press(const QMouseEvent& event) override;

private:
    bool in_stage(const char* stage) const;
    void show_prompt();
    void pick_point(const QPointF& screen);
};

// Editing > Connect: two selected objects are joined at once; else the tool takes two
// picks.
class ConnectTool : public LinePickTool {
public:
    using LinePickTool::LinePickTool;
    // "first", "second"; nothing while the tool is off.
    std::optional<QString> edit_connect_stage;
    std::optional<SceneObjectKey> edit_connect_first_key;
    void start() override;
    // The mode ends with the selection it found (none after a join, whose command cleared it).
    void stop() override;
    bool press(const QMouseEvent& event) override;

private:
    void leave();
    void fail_and_stop(const Tr3& text);
    void show_prompt();
};

// Editing > Smooth polyline: one selected object is smoothed at once; else the tool takes
// one pick.
class SmoothPolylineTool : public LinePickTool {
public:
    using LinePickTool::LinePickTool;
    void start() override;
    // The mode ends with the selection it found (none after a smooth, whose command cleared it).
    void stop() override;
    bool press(const QMouseEvent& event) override;

private:
    void enter();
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
