/*
 * Puts finished annotation elements into the host's drawing list and takes them out again as one
 * undoable step. One command class does the work for each annotation kind; the factory functions
 * differ only in the display name, the class name and how the elements are gathered. The command
 * shares ownership of the host and the elements, so both outlive an undo and can be used by a
 * redo. The host must not be null, as it is dereferenced without a test.
 */
#include "cogo/annotation_commands.h"

#include <algorithm>

AnnotationElementsCommand::AnnotationElementsCommand(QString name, QString class_name,
                                                     std::shared_ptr<DrawElementHost> host,
                                                     std::vector<DrawElementPtr> elements_)
    : Command(std::move(name)), elements(std::move(elements_)), class_name_(std::move(class_name)),
      host_(std::move(host))
{
}

// Runs for the first insertion and for redo alike. Elements go to the end of the list, so a redo
// does not restore an earlier place among elements added since.
void AnnotationElementsCommand::execute()
{
    ModelList<DrawElementPtr>& list = host_->draw_elements();
    for (const DrawElementPtr& e : elements) {
        list.push_back(e);
        // The host is told by raw address, so a redone object, which returns at the same address,
        // is cleared from its delete pick too.
        host_->forget_delete_pick(e.get());
    }
    host_->set_project_dirty();
    host_->repaint();
}

// The comparison is between shared pointers, so an equal-looking copy is not removed. An element
// already gone from the list is skipped and the rest are still taken out.
void AnnotationElementsCommand::undo()
{
    ModelList<DrawElementPtr>& list = host_->draw_elements();
    for (const DrawElementPtr& e : elements) {
        // Searched afresh for each element, because an erase may invalidate iterators into the
        // list.
        const auto it = std::find(list.begin(), list.end(), e);
        if (it != list.end())
            list.erase(it);
    }
    host_->set_project_dirty();
    host_->repaint();
}

namespace {

// The names are read as UTF-8, which the Cyrillic display names need.
std::unique_ptr<AnnotationElementsCommand> make(const char* name, const char* class_name,
                                                std::shared_ptr<DrawElementHost> host,
                                                std::vector<DrawElementPtr> elements)
{
    return std::make_unique<AnnotationElementsCommand>(QString::fromUtf8(name), QString::fromUtf8(class_name),
                                                       std::move(host), std::move(elements));
}

} // namespace

// Both texts share one command, so a single undo removes the whole cross label.
std::unique_ptr<AnnotationElementsCommand> _CreateAnnotationCoordCross(std::shared_ptr<DrawElementHost> host,
                                                                      DrawElementPtr north_element,
                                                                      DrawElementPtr east_element)
{
    return make("Координаты крестов", "_CreateAnnotationCoordCross", std::move(host),
                {std::move(north_element), std::move(east_element)});
}

std::unique_ptr<AnnotationElementsCommand> _CreateAnnotationCoordLeader(std::shared_ptr<DrawElementHost> host,
                                                                       DrawElementPtr element)
{
    return make("Выноска координат", "_CreateAnnotationCoordLeader", std::move(host), {std::move(element)});
}

// Takes the full list from one stationing, so its labels and ticks come and go together.
std::unique_ptr<AnnotationElementsCommand> _CreateStationing(std::shared_ptr<DrawElementHost> host,
                                                            std::vector<DrawElementPtr> elements)
{
    return make("Пикетаж по линии", "_CreateStationing", std::move(host), std::move(elements));
}

std::unique_ptr<AnnotationElementsCommand> _CreateFloorHeightMark(std::shared_ptr<DrawElementHost> host,
                                                                 DrawElementPtr element)
{
    return make("Отметка высоты пола", "_CreateFloorHeightMark", std::move(host), {std::move(element)});
}

std::unique_ptr<AnnotationElementsCommand> _CreateSlopeHeightMark(std::shared_ptr<DrawElementHost> host,
                                                                 DrawElementPtr element)
{
    return make("Высота откоса, стены, парапета", "_CreateSlopeHeightMark", std::move(host), {std::move(element)});
}

std::unique_ptr<AnnotationElementsCommand> _CreateWaterEdgeMark(std::shared_ptr<DrawElementHost> host,
                                                               DrawElementPtr element)
{
    return make("Урез воды", "_CreateWaterEdgeMark", std::move(host), {std::move(element)});
}
