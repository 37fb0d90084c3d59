#pragma once
// What every canvas edit runtime shares: entering and leaving a mode, the common head of
// a mouse press (middle pans, right stops, other buttons are swallowed), the status bar
// in the current language, the refresh after every step of an edit command, and the
// step command itself (an apply and an undo step captured when the command was made).
#include "app/command.h"
#include "app/menu_texts.h"
#include "canvas/canvas_types.h"

#include <QPointF>
#include <QString>

#include <functional>

class DrawingWidget;
class Workbench;
class QMouseEvent;

namespace edit_runtime {

// A text of the current language; Russian without a main window.
QString tr(const DrawingWidget& w, const Tr3& text);
// A prompt that stays until replaced (timeout 0), or a message for `ms` milliseconds.
void show_status(DrawingWidget& w, const Tr3& text, int ms = 0);
void clear_status(DrawingWidget& w);

// Entering a mode: every other mode stops, `enter` sets this mode's flag, stage and picks,
// the cursor follows, the prompt is shown, the canvas repaints.
void begin_mode(DrawingWidget& w, const std::function<void()>& enter, const std::function<void()>& prompt);
// Leaving a mode: `leave` clears its flag, stage and picks; cursor, empty status, repaint.
void end_mode(DrawingWidget& w, const std::function<void()>& leave);

// The head of every runtime's press: true when the press was handled here (middle button
// starts panning, right button calls `stop`, any button but the left is swallowed).
bool handle_press_head(DrawingWidget& w, QMouseEvent* event, const std::function<void()>& stop);

// The refresh after every apply and undo step: layer and viewport caches, the selectable
// objects, the scene order, the contour paths, a repaint, and the project marked changed.
void notify_edit(DrawingWidget* w);

// Thrown by an apply step, before it changes anything, when the record it edits is gone
// or no longer holds the geometry the edit was computed from (a later change outside the
// history regenerated it): the step then changes nothing, and neither does its undo.
struct RecordGone {
};

// An edit made of an apply and an undo step, built over copies taken when it was made.
// The title is chosen in the language of that moment.
class EditStepCommand : public Command {
public:
    EditStepCommand(Workbench* workbench, QString title, std::function<void()> apply, std::function<void()> undo_step)
        : Command(std::move(title)), workbench(workbench), apply_(std::move(apply)), undo_(std::move(undo_step))
    {
    }
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("EditStepCommand"); }
    Workbench* workbench;
    // The kind of the edited record's scene key, for those who follow the history.
    QString target_kind;

private:
    std::function<void()> apply_;
    std::function<void()> undo_;
    bool applied_ = false;
};

} // namespace edit_runtime
