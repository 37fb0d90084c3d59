#pragma once
// The undoable creation of a dimension group. The first execution builds the parent,
// the lines (in line_ids order) and the text from the bundle and appends them; undo
// removes them by identity; redo appends the very same objects again, so a later grip
// drag's undo entry, which names them by identity, still finds them.
#include "app/command.h"
#include "cogo/dimension_records.h"
#include "input/tools/draw_element_commands.h"

#include <memory>
#include <vector>

class CreateDimensionCommand : public Command {
public:
    // parent_type: "aligned_dimension" or "angular_dimension".
    CreateDimensionCommand(QString name, QString class_name, QString parent_type,
                           std::shared_ptr<DrawElementHost> host, DimensionGeometryBundle bundle);
    void execute() override;
    void undo() override;
    QString className() const override { return class_name_; }

    const DimensionGeometryBundle& bundle() const { return bundle_; }
    // The members of the group, parent first, empty before the first execution.
    const std::vector<DrawElementPtr>& members() const { return members_; }

private:
    void build_members();

    QString class_name_;
    QString parent_type_;
    std::shared_ptr<DrawElementHost> host_;
    DimensionGeometryBundle bundle_;
    std::vector<DrawElementPtr> members_;
};

// "Создать размер" and "Создать угловой размер": the names stay Russian in every language.
std::unique_ptr<CreateDimensionCommand> make_create_aligned_dimension_command(std::shared_ptr<DrawElementHost> host,
                                                                              DimensionGeometryBundle bundle);
std::unique_ptr<CreateDimensionCommand> make_create_angular_dimension_command(std::shared_ptr<DrawElementHost> host,
                                                                              DimensionGeometryBundle bundle);
