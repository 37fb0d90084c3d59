#pragma once
// The undoable commands of the CAD drawing tools: each adds one drawing element object
// and keeps it, so redo appends the very same object (its serial and the scene keys
// naming it survive) and undo removes it by identity.
#include "app/command.h"
#include "model/draw_element.h"
#include "model/model_list.h"

#include <memory>

// What the commands touch of the main window.
class DrawElementHost {
public:
    virtual ~DrawElementHost() = default;
    virtual ModelList<DrawElementPtr>& draw_elements() = 0;
    virtual void set_project_dirty() = 0;
    virtual void repaint() = 0;
    // Drops the element from the delete mode's picks, where it may stand after a redo.
    virtual void forget_delete_pick(const DrawElement* element) {}
};

class CreateDrawElementCommand : public Command {
public:
    // name: the command's name ("Создать отрезок"); class_name: its class tag.
    CreateDrawElementCommand(QString name, QString class_name, std::shared_ptr<DrawElementHost> host,
                             DrawElementPtr element, bool forget_delete_pick = false);
    void execute() override;
    void undo() override;
    QString className() const override { return class_name_; }
    bool changes_drawing_only() const override { return true; }

    DrawElementPtr element;

private:
    QString class_name_;
    std::shared_ptr<DrawElementHost> host_;
    bool forget_delete_pick_;
};
