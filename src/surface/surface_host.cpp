/*
 * Moves commands between the project's undo and redo stacks: a command that changed something goes
 * onto the undo stack, and undo and redo then pass it from one stack to the other, marking the
 * project dirty each time.
 */
#include "surface/surface_host.h"

#include "surface/surface_hooks.h"

SurfaceHooks& surface_hooks()
{
    static SurfaceHooks hooks;
    return hooks;
}

bool PlainSurfaceHost::execute_command(CommandPtr command)
{
    if (!command)
        return false;
    command->execute();
    if (command->applied_nothing)
        return false;
    undo_stack.push_back(std::move(command));
    // A new command starts a new branch, so commands undone earlier can no longer be redone.
    redo_stack.clear();
    project_dirty = true;
    return true;
}

bool PlainSurfaceHost::undo_last()
{
    if (undo_stack.empty())
        return false;
    CommandPtr c = std::move(undo_stack.back());
    undo_stack.pop_back();
    c->undo();
    redo_stack.push_back(std::move(c));
    project_dirty = true;
    return true;
}

bool PlainSurfaceHost::redo_last()
{
    if (redo_stack.empty())
        return false;
    CommandPtr c = std::move(redo_stack.back());
    redo_stack.pop_back();
    c->execute();
    undo_stack.push_back(std::move(c));
    project_dirty = true;
    return true;
}

void refresh_surface_canvas(SurfaceHost& host)
{
    try {
        if (SurfaceCanvas* c = host.canvas())
            c->refresh_view(false);
    } catch (...) {
    }
}
