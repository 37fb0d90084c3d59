/*
 * Packs a loaded line into a polyline element and adds that element to the drawing through an
 * undoable command.
 */
#include "profile/profile_loaded_line_command.h"

#include "model/element_keys.h"

namespace ek = element_keys;

// Points and flags go into two parallel lists, so entry i of one belongs to entry i of the other.
DrawElementPtr make_profile_loaded_line_element(const LoadedPolyline& line, const QString& source)
{
    DataList points, flags;
    for (const QPointF& p : line.points)
        points.push_back(DataValue::pair(p.x(), p.y()));
    for (bool f : line.original_flags)
        flags.push_back(DataValue(f));
    return std::make_shared<DrawElement>(ek::type_polyline,
                                         DataMap{{ek::points, DataValue(std::move(points))},
                                                 {ek::original_flags, DataValue(std::move(flags))},
                                                 {QStringLiteral("source"), DataValue(source)}});
}

_AddProfileLoadedLine::_AddProfileLoadedLine(std::shared_ptr<DrawElementHost> host, DrawElementPtr element)
    : CreateDrawElementCommand(QStringLiteral("Загрузить линию профиля"), QStringLiteral("_AddProfileLoadedLine"),
                               host, std::move(element), true),
      host_(std::move(host))
{
}

// The base class undoes first, then the host drops its pick, which is looked up by the element's
// address.
void _AddProfileLoadedLine::undo()
{
    CreateDrawElementCommand::undo();
    host_->forget_delete_pick(element.get());
}
