#pragma once
// The profile line loaded from a file, kept in the drawing as a polyline element: the
// element and the command that adds it ("Загрузить линию профиля").
#include "input/tools/draw_element_commands.h"
#include "profile/profile_line_readers.h"

// A "polyline" on the layer "Draw" holding the vertices, their flags and where they came
// from ("DXF" or "TXT"); no style keys.
DrawElementPtr make_profile_loaded_line_element(const LoadedPolyline& line, const QString& source);

// Keeps its element: redo appends the same object, undo removes it by identity. Both
// take it out of the delete mode's picks.
class _AddProfileLoadedLine : public CreateDrawElementCommand {
public:
    _AddProfileLoadedLine(std::shared_ptr<DrawElementHost> host, DrawElementPtr element);
    void undo() override;

private:
    std::shared_ptr<DrawElementHost> host_;
};
