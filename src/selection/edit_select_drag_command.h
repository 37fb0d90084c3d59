#pragma once
// The undo record of one grip drag: the model already shows the after-state when it is
// recorded; undo applies the before-state and redo the after-state, each time afresh.
#include "app/command.h"
#include "selection/grip_edit.h"

#include <functional>
#include <utility>

class EditSelectDragCommand : public Command {
public:
    using Apply = std::function<void(const grip_edit::EditOperationState&)>;
    EditSelectDragCommand(Apply apply, grip_edit::EditOperationState before, grip_edit::EditOperationState after)
        : Command(QStringLiteral("Редактирование (Выбор)")), apply_(std::move(apply)), before_state(std::move(before)),
          after_state(std::move(after))
    {
    }
    void execute() override { apply_(after_state); }
    void undo() override { apply_(before_state); }
    QString className() const override { return QStringLiteral("EditSelectDragCommand"); }

private:
    Apply apply_;

public:
    const grip_edit::EditOperationState before_state;
    const grip_edit::EditOperationState after_state;
};
