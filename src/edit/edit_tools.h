#pragma once
// The line and text edit tools of the canvas. Split, Connect and Smooth are tool classes
// whose stage, picks and the selection they found are their members; they reach the
// canvas through CanvasToolView and its line-edit view; so does Edit text, whose caret,
// buffer and edited text are its members. Trim and Extend are edit/boundary_edit_tool.h.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class LineEditView;
class QInputMethodEvent;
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

// Editing > Edit text (edit/edit_text_tool_gui.cpp): pick a text (or have one selected),
// type into it where it stands; Enter or the right button commits one undo entry, Esc
// puts the old text back. The overlay and the caret follow the text's laid-out object.
class EditTextTool : public CanvasTool {
public:
    // Makes the caret timer (repeating, 550 ms, the tool's own); not started.
    EditTextTool(Workbench* workbench, CanvasToolView& view);
    ~EditTextTool() override;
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

    void start() override { start_text(); }
    // The mode reset keeps a text edit in progress as an undoable change.
    void stop() override { stop_text(true); }
    void start_text();
    // Ends text editing: a commit writes and records a changed text, a discard puts a
    // drawing text's start text back; then every editor field is cleared.
    void stop_text(bool commit = true);
    // Undo and Redo first end a running text edit as Esc does (the start text back, no
    // entry): the step may take away the element under the editor, and a later commit
    // would record an edit of an element no longer in the model and empty the redo stack.
    void end_before_history_step();
    void show_status();
    // Middle pans, right commits and ends, left picks the text or places the caret.
    bool press(const QMouseEvent& event) override;
    // A double click on the text selects all of it.
    bool double_click(const QMouseEvent& event) override;
    bool key(const QKeyEvent& event) override;
    // Composed input while a text is edited in place; false when no text is edited.
    bool input_method_event(QInputMethodEvent& event);
    std::optional<QVariant> input_method_query(Qt::InputMethodQuery query);
    // The caret timer's step: stops the timer unless a text is being edited, otherwise
    // toggles the caret and repaints.
    void blink();
    // The frame and caret over the text being edited, and the caret index under a screen
    // position on its baseline (nothing off the text).
    void draw_overlay(QPainter& painter, const SceneState& state);
    std::optional<int> caret_index_at(const QPointF& screen_pos);
    // Whether a text is being edited (not still picked), and the point-label part so
    // edited (null for none), which the scene lays out with the buffer.
    bool editing() const;
    const SceneObjectKey* edited_label_key() const;
    bool _begin_editing(const SceneObjectKey& key);
    void _set_buffer(const QString& value);
    std::optional<std::pair<int, int>> _selected_range() const;
    // Inserts text at the caret over the selection (typed keys and composed input).
    void _insert(const QString& text);

private:
    bool active() const;
    void clear_fields();
    void refresh_objects();
    void erase(bool forward);
    void after_key();
    // Gives the refusal text (a height that is no number, an empty or taken name) for the
    // caller to show once the editor has stopped.
    QString commit();
    QString commit_height(const QString& text);
    void discard();
    // The owner of the caret timer, gone with the tool.
    QObject timer_context_;
};
