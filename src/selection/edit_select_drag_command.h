#pragma once
// The undo record of one grip drag: the model already shows the after-state when it is
// recorded; undo applies the before-state and redo the after-state, each time afresh.
// What the drag's upkeep changed beside the record (the TIN, its contours, the boundary
// metadata) is swapped in by `surface`, after the record's own state.
#include "app/command.h"
#include "selection/grip_edit.h"

#include <functional>
#include <utility>

class EditSelectDragCommand : public Command {
public:
    using Apply = std::function<void(const grip_edit::EditOperationState&)>;
    // Called with true for the state after the drag, false for the one before it.
    using Surface = std::function<void(bool after)>;
    EditSelectDragCommand(Apply apply, grip_edit::EditOperationState before, grip_edit::EditOperationState after,
                          Surface surface = {})
        : Command(QStringLiteral("Редактирование (Выбор)")), apply_(std::move(apply)), surface_(std::move(surface)),
          before_state(std::move(before)), after_state(std::move(after))
    {
    }
    void execute() override
    {
        apply_(after_state);
        if (surface_)
            surface_(true);
    }
    void undo() override
    {
        apply_(before_state);
        if (surface_)
            surface_(false);
    }
    QString className() const override { return QStringLiteral("EditSelectDragCommand"); }

private:
    Apply apply_;
    Surface surface_;

public:
    const grip_edit::EditOperationState before_state;
    const grip_edit::EditOperationState after_state;
};
