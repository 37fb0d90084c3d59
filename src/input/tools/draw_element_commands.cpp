/*
 * Appends one drawing element to the host's list on execute and takes it out again on undo,
 * marking the project dirty and repainting after either.
 */
#include "input/tools/draw_element_commands.h"

#include <algorithm>

CreateDrawElementCommand::CreateDrawElementCommand(QString name, QString class_name,
                                                   std::shared_ptr<DrawElementHost> host, DrawElementPtr e,
                                                   bool forget_delete_pick)
    : Command(std::move(name)), element(std::move(e)), class_name_(std::move(class_name)), host_(std::move(host)),
      forget_delete_pick_(forget_delete_pick)
{
}

void CreateDrawElementCommand::execute()
{
    host_->draw_elements().push_back(element);
    if (forget_delete_pick_)
        host_->forget_delete_pick(element.get());
    host_->set_project_dirty();
    host_->repaint();
}

void CreateDrawElementCommand::undo()
{
    ModelList<DrawElementPtr>& list = host_->draw_elements();
    // Shared pointers compare by address, so a different element with equal data is not matched.
    // If the element has already left the list, nothing is erased.
    const auto it = std::find(list.begin(), list.end(), element);
    if (it != list.end())
        list.erase(it);
    host_->set_project_dirty();
    host_->repaint();
}
