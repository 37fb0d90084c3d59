// Command protocol: executor, after-the-fact recording, undo, redo, repeat and the
// status texts of every phase.
#include "app/main_window.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "canvas/drawing_widget.h"
#include "canvas/history_refresh_scope.h"
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"
#include "selection/history_selection.h"
#include "surface/main_window_surface_host.h"

#include <QStatusBar>

namespace {

// Every step of the history moves the model revision; the survey layers keep their
// images through a step that changes only the drawing elements.
void bump_revisions(MainWindow& mw, const Command& cmd)
{
    ++mw.project().model_revision;
    if (!cmd.changes_drawing_only())
        ++mw.project().survey_revision;
}

const QString kLog = QStringLiteral("edgeflip_debug.log");

// Swallows whatever the log throws. execute_command calls this inside its try block right after
// execute(), where a throw would report an executed command as failed and keep it off the undo
// stack.
void log_line(const QString& line)
{
    try {
        debug_log(kLog, line + QLatin1Char('\n'));
    } catch (...) {
    }
}

// Gives "?" for a null command, an empty name or a name() that throws, so the catch handlers can
// build their log line without raising a second exception.
QString safe_name(const Command* c)
{
    if (!c)
        return QStringLiteral("?");
    try {
        QString n = c->name();
        return n.isEmpty() ? QStringLiteral("?") : n;
    } catch (...) {
        return QStringLiteral("?");
    }
}

QString sizes(const MainWindow& w)
{
    return QStringLiteral("undo=%1 redo=%2").arg(w.project().undo_stack.size()).arg(w.project().redo_stack.size());
}

} // namespace

// Tries the command's name, then its description, then the generic word for "Command". A throw
// while reading either text ends in the generic word; a throw while localizing keeps the text
// untranslated.
QString MainWindow::_command_status_title(const Command* command) const
{
    const QString fallback = _tr("Команда", "Command", "命令");
    if (!command)
        return fallback;
    QString text;
    try {
        text = command->name();
        if (text.isEmpty())
            text = command->description;
    } catch (...) {
        text.clear();
    }
    if (text.isEmpty())
        return fallback;
    try {
        return _localize_command_name(text);
    } catch (...) {
        return text;
    }
}

// Shows one phase of a command in the status bar and lets no exception out, so a status text
// cannot disturb the step it reports. View commands stay silent. A null command passes the view
// check and gets the generic title. With phase "exec_fail", title "Move" and error "no points",
// the English text is "Failed: Move (no points)".
void MainWindow::_notify_command_status(const QString& phase, const Command* command, const QString& err_text)
{
    try {
        if (command && command->isViewCommand())
            return;
        QString title;
        try {
            title = _command_status_title(command);
        } catch (...) {
            title = QStringLiteral("Команда");
        }
        struct Row {
            const char* phase;
            const char* ru;
            const char* en;
            const char* zh;
        };
        // The phase strings passed by the callers must match the first column exactly; a phase
        // without a row shows nothing. {title} is filled in after the language is chosen, so each
        // translation can place it where it needs to.
        static const Row rows[] = {
            {"exec_start", "Выполняется: {title}", "Running: {title}", "執行中：{title}"},
            {"exec_done", "Выполнено: {title}", "Completed: {title}", "已完成：{title}"},
            {"exec_fail", "Ошибка при выполнении: {title}", "Failed: {title}", "執行失敗：{title}"},
            {"undo_start", "Отмена: {title}", "Undoing: {title}", "正在撤銷：{title}"},
            {"undo_done", "Отменено: {title}", "Undone: {title}", "已撤銷：{title}"},
            {"undo_fail", "Ошибка отмены: {title}", "Undo failed: {title}", "撤銷失敗：{title}"},
            {"redo_start", "Возврат: {title}", "Redoing: {title}", "正在重做：{title}"},
            {"redo_done", "Возвращено: {title}", "Redone: {title}", "已重做：{title}"},
            {"redo_fail", "Ошибка возврата: {title}", "Redo failed: {title}", "重做失敗：{title}"},
        };
        for (const auto& r : rows) {
            if (phase != QLatin1String(r.phase))
                continue;
            QString msg = _tr(r.ru, r.en, r.zh);
            msg.replace(QStringLiteral("{title}"), title);
            if (!err_text.isEmpty())
                msg += QStringLiteral(" (") + err_text + QLatin1Char(')');
            // No timeout is given, so the text stays until another message or a clear replaces it.
            if (statusBar)
                statusBar->showMessage(msg);
            return;
        }
    } catch (...) {
    }
}

// Takes ownership of the command. Returns true when it ran as a view command or was put on the
// undo stack, and false when it is null, threw or applied nothing. In the false cases both stacks
// and the dirty flag are left untouched here, and the command is destroyed on return.
bool MainWindow::execute_command(CommandPtr command)
{
    const HistoryRefreshScope refresh_scope;
    if (!command)
        return false;
    // The raw pointer stays usable after the unique owner has been moved into the undo stack
    // below.
    Command* cmd = command.get();
    _notify_command_status(QStringLiteral("exec_start"), cmd);
    // Keeps the "Running" text as the bar shows it, so that a message set by the command itself
    // can be told from it after execute().
    const QString running_text = statusBar ? statusBar->currentMessage() : QString();
    try {
        // Cleared before every run, because a value left from an earlier run would keep this one
        // out of the history.
        cmd->applied_nothing = false;
        // The revisions move before execute(), so they have also moved when the command throws or
        // applies nothing. A view command leaves them alone.
        if (!cmd->isViewCommand())
            bump_revisions(*this, *cmd);
        cmd->execute();
        log_line(QStringLiteral("[EXEC] %1 executed").arg(safe_name(cmd)));
    } catch (...) {
        const QString err = describe_current_exception();
        log_line(QStringLiteral("[EXEC][ERR] %1: %2").arg(safe_name(cmd), err));
        _notify_command_status(QStringLiteral("exec_fail"), cmd, err);
        return false;
    }
    // View commands end here: they never enter the history, do not clear the redo stack and do not
    // mark the project as changed.
    if (cmd->isViewCommand())
        return true;
    if (cmd->applied_nothing) {
        // Nothing changed: no history entry, and no "completed" message. A message the
        // command showed itself (a refusal) stays.
        if (statusBar && statusBar->currentMessage() == running_text)
            statusBar->clearMessage();
        return false;
    }
    // A new step starts a new branch of the history. The redo entries belong to the state before
    // it and could not be replayed on top of it, so they go.
    project().undo_stack.push_back(std::move(command));
    project().redo_stack.clear();
    project().project_dirty = true;
    log_line(QStringLiteral("[STACK] push -> ") + sizes(*this));
    // The command is already applied and recorded, so a failure of the TIN upkeep is swallowed
    // instead of being reported as a failed command.
    try {
        _auto_rebuild_tin_after_command(cmd);
    } catch (...) {
    }
    // The automatic TIN upkeep may have taken entries off the stack; the command object
    // stays alive as long as some stack (or the deletion it was folded into) holds it.
    bool still_recorded = false;
    // Only addresses are compared and cmd is not dereferenced, since the object may be gone by
    // now. If it is no longer on the stack, null is passed on and the text falls back to
    // "Completed: Command".
    for (const auto& c : project().undo_stack)
        if (c.get() == cmd) {
            still_recorded = true;
            break;
        }
    _notify_command_status(QStringLiteral("exec_done"), still_recorded ? cmd : nullptr);
    return true;
}

// For a caller that has already changed the model itself: execute() is not called, and only the
// bookkeeping of execute_command is done. There is no view-command check and no TIN upkeep here,
// so every non-null command passed in becomes an undo step.
void MainWindow::record_undo_after_manual_execute(CommandPtr command)
{
    if (!command)
        return;
    Command* cmd = command.get();
    bump_revisions(*this, *cmd);
    project().undo_stack.push_back(std::move(command));
    project().redo_stack.clear();
    project().project_dirty = true;
    _notify_command_status(QStringLiteral("exec_done"), cmd);
    try {
        update_menu_state();
    } catch (...) {
    }
}

namespace {

// An undo or redo with an empty stack says so instead of leaving the last step's line.
void say_nothing_left(MainWindow& w, bool undo)
{
    if (!w.statusBar)
        return;
    // Disappears after 3000 ms, unlike the phase texts, which are shown without a timeout.
    w.statusBar->showMessage(undo ? w._tr("Нечего отменять", "Nothing to undo", "沒有可撤銷的操作")
                                  : w._tr("Нечего возвращать", "Nothing to redo", "沒有可重做的操作"),
                             3000);
}

} // namespace

// Moves the newest command from the undo stack to the redo stack, calling its undo() in between.
// The menu state and the canvas are brought up to date whether or not the step succeeded.
void MainWindow::undo_last_action()
{
    const HistoryRefreshScope refresh_scope;
    if (project().undo_stack.empty()) {
        say_nothing_left(*this, true);
        return;
    }
    end_text_edit_before_history_step(drawing_widget);
    // Checked again once the text edit has ended, because back() on an empty container is
    // undefined behaviour.
    if (project().undo_stack.empty())
        return;
    // While undo() runs, the command is on neither stack and this local owns it. If undo() throws,
    // it therefore stays alive for the handler, which still reads its name, and is destroyed on
    // return.
    CommandPtr command = std::move(project().undo_stack.back());
    project().undo_stack.pop_back();
    Command* cmd = command.get();
    _notify_command_status(QStringLiteral("undo_start"), cmd);
    bump_revisions(*this, *cmd);
    // Stays false if undo() throws, so the failed step is followed by the full refresh, as it is
    // unknown how much was changed.
    bool drawing_only = false;
    try {
        cmd->undo();
        drawing_only = cmd->changes_drawing_only();
        project().redo_stack.push_back(std::move(command));
        project().project_dirty = true;
        selection_after_undo(surface_host(*this), _history_selection, cmd);
        _notify_command_status(QStringLiteral("undo_done"), cmd);
    } catch (...) {
        const QString err = describe_current_exception();
        log_line(QStringLiteral("[UNDO][ERR] %1: %2").arg(safe_name(cmd), err));
        // The failed command is dropped (the command left the model consistent); the
        // error text is shown so that the user knows why the step was not taken back.
        _notify_command_status(QStringLiteral("undo_fail"), cmd, err);
    }
    log_line(QStringLiteral("[UNDO] sizes -> ") + sizes(*this));
    try {
        update_menu_state();
    } catch (...) {
    }
    _refresh_canvas_after_history_step(drawing_only);
}

// The mirror of undo_last_action. It calls execute() directly and not execute_command, which would
// clear the redo entries still waiting after this one.
void MainWindow::redo_last_action()
{
    const HistoryRefreshScope refresh_scope;
    if (project().redo_stack.empty()) {
        say_nothing_left(*this, false);
        return;
    }
    end_text_edit_before_history_step(drawing_widget);
    if (project().redo_stack.empty())
        return;
    CommandPtr command = std::move(project().redo_stack.back());
    project().redo_stack.pop_back();
    Command* cmd = command.get();
    _notify_command_status(QStringLiteral("redo_start"), cmd);
    bump_revisions(*this, *cmd);
    // As in undo, a throw from execute() leaves this false and leads to the full refresh.
    bool drawing_only = false;
    try {
        cmd->applied_nothing = false;
        cmd->execute();
        drawing_only = cmd->changes_drawing_only();
        project().undo_stack.push_back(std::move(command));
        project().project_dirty = true;
        selection_after_redo(surface_host(*this), _history_selection, cmd);
        _notify_command_status(QStringLiteral("redo_done"), cmd);
    } catch (...) {
        const QString err = describe_current_exception();
        log_line(QStringLiteral("[REDO][ERR] %1: %2").arg(safe_name(cmd), err));
        _notify_command_status(QStringLiteral("redo_fail"), cmd, err);
    }
    log_line(QStringLiteral("[REDO] sizes -> ") + sizes(*this));
    try {
        update_menu_state();
    } catch (...) {
    }
    _refresh_canvas_after_history_step(drawing_only);
}

// An empty function is accepted: the name is still stored, but invoke_repeat_last_command then
// does nothing.
void MainWindow::set_last_command(const QString& command_name, std::function<void()> command_function,
                                  bool supports_redo)
{
    last_command_name = command_name;
    last_command_function = command_function ? std::move(command_function) : std::function<void()>();
    last_command_supports_redo = supports_redo;
}

void MainWindow::set_last_command(const QString& command_name, std::function<void(MainWindow*)> command_function,
                                  bool supports_redo)
{
    std::function<void()> bound;
    // An empty function must stay empty. Wrapped in the lambda it would look callable, and
    // repeating it would throw std::bad_function_call.
    if (command_function)
        bound = [this, f = std::move(command_function)]() { f(this); };
    set_last_command(command_name, std::move(bound), supports_redo);
}

void MainWindow::invoke_repeat_last_command()
{
    if (!last_command_function)
        return;
    // Copy first: the starter may register a new last command while it runs.
    std::function<void()> f = last_command_function;
    // Exceptions are not caught here and pass to the caller.
    f();
}

QString MainWindow::_localize_command_name(const QString& name) const
{
    return localize_command_name(name, language);
}

// The step itself is over by now, so a failing refresh is swallowed and does not escape from undo
// or redo.
void MainWindow::_refresh_canvas_after_history_step(bool drawing_only)
{
    try {
        // As the step's own execute does: the element layers follow the list, and the
        // survey layers (10^6 points, their TIN) are not compared again.
        if (drawing_widget && drawing_only)
            drawing_widget->update();
        else if (drawing_widget)
            drawing_widget->refresh_view();
    } catch (...) {
    }
}
