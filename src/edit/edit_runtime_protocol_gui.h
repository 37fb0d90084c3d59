#pragma once
// What every canvas edit tool shares: the status bar in the current language, the refresh
// after every step of an edit command, and the step command itself (an apply and an undo
// step captured when the command was made). The mode frame is input/canvas_tool.h's.
#include "app/command.h"
#include "app/menu_texts.h"
#include "canvas/canvas_types.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <type_traits>

class CanvasToolView;
class Workbench;

namespace edit_runtime {

// A text of the current language; Russian without a workbench.
QString tr(const Workbench* wb, const Tr3& text);
// A prompt that stays until replaced (timeout 0), or a message for `ms` milliseconds.
void show_status(Workbench* wb, const Tr3& text, int ms = 0);
void clear_status(Workbench* wb);
// The same for anything that has a workbench (a tool, the canvas).
template <class Host, class = std::enable_if_t<!std::is_pointer_v<Host>>>
QString tr(const Host& host, const Tr3& text)
{
    return tr(host.workbench(), text);
}
template <class Host, class = std::enable_if_t<!std::is_pointer_v<Host>>>
void show_status(const Host& host, const Tr3& text, int ms = 0)
{
    show_status(host.workbench(), text, ms);
}
template <class Host, class = std::enable_if_t<!std::is_pointer_v<Host>>>
void clear_status(const Host& host)
{
    clear_status(host.workbench());
}

// The refresh after every apply and undo step (CanvasToolView::refresh_after_edit) and
// the project marked changed; nothing without a canvas.
void notify_edit(CanvasToolView* view, Workbench* wb);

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
