/*
 * Shows status texts, refreshes the canvas after an edit, and runs the apply and undo closures of
 * a step command, where one flag lets undo act only after an apply that completed.
 */
#include "edit/edit_runtime_protocol_gui.h"

#include "input/canvas_tool.h"
#include "app/workbench.h"



namespace edit_runtime {

QString tr(const Workbench* wb, const Tr3& text)
{
    if (!wb)
        return QString::fromUtf8(text.ru);
    return wb->tr(text.ru, text.en, text.zh);
}

void show_status(Workbench* wb, const Tr3& text, int ms)
{
    if (wb)
        wb->show_status(tr(wb, text), ms);
}

void clear_status(Workbench* wb)
{
    try {
        if (wb)
            wb->show_status(QString(), 0);
    } catch (...) {
    }
}

void notify_edit(CanvasToolView* view, Workbench* wb)
{
    if (!view)
        return;
    view->refresh_after_edit();
    if (wb)
        wb->set_project_dirty(true);
}

void EditStepCommand::execute()
{
    // Cleared before every run, so that a repeated apply that fails does not leave undo armed by
    // the earlier success.
    applied_ = false;
    try {
        apply_();
        applied_ = true;
    } catch (const RecordGone&) {
        applied_nothing = true;
    }
}

void EditStepCommand::undo()
{
    if (applied_)
        undo_();
}

} // namespace edit_runtime
