#pragma once
// The undoable commands of the survey annotations. Each keeps its element objects, so redo
// appends the very same objects (their serials and the scene keys naming them survive)
// and undo removes, by identity, those that are still in the list.
#include "app/command.h"
#include "input/tools/draw_element_commands.h"
#include "model/draw_element.h"

#include <memory>
#include <vector>

class AnnotationElementsCommand : public Command {
public:
    AnnotationElementsCommand(QString name, QString class_name, std::shared_ptr<DrawElementHost> host,
                              std::vector<DrawElementPtr> elements);
    void execute() override;
    void undo() override;
    QString className() const override { return class_name_; }

    const std::vector<DrawElementPtr> elements;

private:
    QString class_name_;
    std::shared_ptr<DrawElementHost> host_;
};

// The commands by name: "Координаты крестов", "Выноска координат", "Пикетаж по линии",
// "Отметка высоты пола", "Высота откоса, стены, парапета", "Урез воды".
std::unique_ptr<AnnotationElementsCommand> _CreateAnnotationCoordCross(std::shared_ptr<DrawElementHost> host,
                                                                      DrawElementPtr north_element,
                                                                      DrawElementPtr east_element);
std::unique_ptr<AnnotationElementsCommand> _CreateAnnotationCoordLeader(std::shared_ptr<DrawElementHost> host,
                                                                       DrawElementPtr element);
std::unique_ptr<AnnotationElementsCommand> _CreateStationing(std::shared_ptr<DrawElementHost> host,
                                                            std::vector<DrawElementPtr> elements);
std::unique_ptr<AnnotationElementsCommand> _CreateFloorHeightMark(std::shared_ptr<DrawElementHost> host,
                                                                 DrawElementPtr element);
std::unique_ptr<AnnotationElementsCommand> _CreateSlopeHeightMark(std::shared_ptr<DrawElementHost> host,
                                                                 DrawElementPtr element);
std::unique_ptr<AnnotationElementsCommand> _CreateWaterEdgeMark(std::shared_ptr<DrawElementHost> host,
                                                               DrawElementPtr element);
