#pragma once
// The base of every undoable change. execute() runs once when the command is recorded
// and again on every redo; undo() reverts it. Failures are reported by throwing.
//
// A command that fails in execute() must leave the model as it found it: build the new
// state aside and swap it in at the end, or revert its own partial work before
// rethrowing. An undo() that fails must likewise leave the model consistent.
#include <QString>

#include <functional>
#include <memory>

class Command {
public:
    explicit Command(QString description_ = QString()) : description(std::move(description_)) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    virtual void execute() {}
    virtual void undo() {}

    // The description when it is not empty, otherwise the class name.
    virtual QString name() const { return description.isEmpty() ? className() : description; }
    // Plain class name ("LoadPointsCommand"); every derived command overrides it.
    virtual QString className() const { return QStringLiteral("Command"); }
    // Pan and zoom: executed by the canvas itself, never recorded, no status messages.
    virtual bool isViewCommand() const { return false; }
    // True when execute and undo change the drawing-element list and nothing else: the
    // survey layer images (points, TIN, contours) are kept.
    virtual bool changes_drawing_only() const { return false; }

    // Set by execute() when it found nothing to change: such a command is neither
    // recorded nor reported as completed.
    bool applied_nothing = false;

    QString description;
};

using CommandPtr = std::unique_ptr<Command>;

// Undoes partial work when a step throws: construct it with the reverting action after
// the first change, call commit() once everything succeeded. Without commit() the
// destructor runs the action (its own errors are swallowed) while the error goes on.
class RollbackGuard {
public:
    explicit RollbackGuard(std::function<void()> rollback) : rollback_(std::move(rollback)) {}
    ~RollbackGuard()
    {
        if (!committed_ && rollback_) {
            try {
                rollback_();
            } catch (...) {
            }
        }
    }
    RollbackGuard(const RollbackGuard&) = delete;
    RollbackGuard& operator=(const RollbackGuard&) = delete;
    void commit() { committed_ = true; }

private:
    std::function<void()> rollback_;
    bool committed_ = false;
};
