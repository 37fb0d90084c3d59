/*
 * Puts one prepared dimension group on the drawing as a single undoable step and takes it off
 * again. The first execute turns the bundle into shared elements held in members_; undo and redo
 * then work on those same pointers, so the order must be execute, undo, execute. The host supplies
 * the element list, and both directions end by marking the project dirty and asking for a repaint.
 * The two factories at the end differ in display name, class name and parent type.
 */
#include "cogo/dimension_commands.h"

#include "model/element_keys.h"

#include <algorithm>
#include <unordered_set>

namespace ek = element_keys;

CreateDimensionCommand::CreateDimensionCommand(QString name, QString class_name, QString parent_type,
                                               std::shared_ptr<DrawElementHost> host, DimensionGeometryBundle bundle)
    : Command(std::move(name)), class_name_(std::move(class_name)), parent_type_(std::move(parent_type)),
      host_(std::move(host)), bundle_(std::move(bundle))
{
}

void CreateDimensionCommand::build_members()
{
    members_.push_back(std::make_shared<DrawElement>(parent_type_, bundle_.parent_data));
    for (const DataMap& line : bundle_.lines) {
        DataMap d = line;
        // The group's id goes on a copy of the line's data, so the bundle stays as it was built
        // and the child can still be traced to its parent.
        d.set(ek::dim_parent_id, bundle_.dim_id);
        members_.push_back(std::make_shared<DrawElement>(ek::type_line, std::move(d)));
    }
    DataMap t = bundle_.text;
    t.set(ek::dim_parent_id, bundle_.dim_id);
    members_.push_back(std::make_shared<DrawElement>(ek::type_dimension_text, std::move(t)));
}

void CreateDimensionCommand::execute()
{
    // Building again on redo would create new objects, and entries that hold the old pointers
    // would no longer match the list.
    if (members_.empty())
        build_members();
    ModelList<DrawElementPtr>& list = host_->draw_elements();
    list.insert(list.end(), members_.begin(), members_.end());
    host_->set_project_dirty();
    host_->repaint();
}

void CreateDimensionCommand::undo()
{
    ModelList<DrawElementPtr>& list = host_->draw_elements();
    std::unordered_set<const DrawElement*> mine;
    for (const DrawElementPtr& e : members_)
        mine.insert(e.get());
    // The survivors are gathered in their old order and written back in one go, since other
    // elements may have been added around or after the group.
    std::vector<DrawElementPtr> kept;
    kept.reserve(list.size());
    for (const DrawElementPtr& e : list)
        if (!mine.count(e.get()))
            kept.push_back(e);
    // Equal sizes mean that no member was in the list, so it is left untouched.
    if (kept.size() != list.size())
        list.assign(std::move(kept));
    // This runs for the members even when the list did not change.
    for (const DrawElementPtr& e : members_)
        host_->forget_delete_pick(e.get());
    host_->set_project_dirty();
    host_->repaint();
}

std::unique_ptr<CreateDimensionCommand> make_create_aligned_dimension_command(std::shared_ptr<DrawElementHost> host,
                                                                              DimensionGeometryBundle bundle)
{
    return std::make_unique<CreateDimensionCommand>(QStringLiteral("Создать размер"),
                                                    QStringLiteral("CreateAlignedDimensionCommand"),
                                                    ek::type_aligned_dimension, std::move(host), std::move(bundle));
}

std::unique_ptr<CreateDimensionCommand> make_create_angular_dimension_command(std::shared_ptr<DrawElementHost> host,
                                                                              DimensionGeometryBundle bundle)
{
    return std::make_unique<CreateDimensionCommand>(QStringLiteral("Создать угловой размер"),
                                                    QStringLiteral("CreateAngularDimensionCommand"),
                                                    ek::type_angular_dimension, std::move(host), std::move(bundle));
}
