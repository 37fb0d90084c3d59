#pragma once
// The on-canvas text: placed, typed, turned, saved as one "text" element in the current
// text format. The stages are "placing", "editing" and "rotating"; the canvas binding
// (input/tools/text_mode_gui.cpp) adds the input frame, the caret blink and the input
// method.
#include "input/tools/drawing_figures.h"
#include "input/tools/pick_tool.h"

#include <optional>

class TextTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    std::optional<QPointF> drawing_text_position;
    std::optional<QString> drawing_text_content;
    std::optional<QString> drawing_text_stage;
    int drawing_text_cursor_index = 0;
    bool drawing_text_cursor_visible = false;
    double drawing_text_rotation = 0.0;
    // The input method's text being composed, shown at the caret until committed.
    QString preedit;

    void start() override;
    void stop() override;
    bool in_stage(const char* stage) const { return drawing_text_stage && *drawing_text_stage == QLatin1String(stage); }
    // A left press while placing puts the text at the free point under the cursor; one
    // while turning saves it. Presses of the editing stage are the canvas's (they hit
    // the input frame).
    bool press(const QMouseEvent& event) override;
    // The text at (east, north): typing starts.
    void place(const QPointF& east_north);
    // One key (or committed text) of the editing stage; the caret shows after a change.
    drawing_figures::TextKey type(int key, const QString& text);
    // Typing ends and the pointer turns the text.
    void start_rotating();
    // Saves the text; a blank one only finishes the tool.
    void create();
};
