#pragma once
// Trim to line: the part of a linear object on the clicked side of a picked boundary
// goes, as one undoable command per target; and Extend to line: the end nearer the
// click grows to the boundary.
#include "edit/edit_targets_gui.h"

class CanvasToolView;
class Workbench;

namespace edit_trim {

// True when a trim command ran; false when nothing changed. Never throws, shows nothing.
bool perform_trim_operation(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary, const SceneObjectKey& key,
                            QPointF click_world);
// The steps of a trim of an area or relief symbol part.
std::optional<EditSteps> symbol_trim_steps(const EditRequest& req);

// True when an extension command ran; false when nothing changed.
bool perform_extend_operation(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary,
                              const SceneObjectKey& key, QPointF click_world);

// The command titles in the current language.
QString trim_title(Workbench& wb);
QString extend_title(Workbench& wb);

// Pieces written into vertex lists: the line elements and the contour, structural-line
// and line-sign records shared by the two commands.
DataValue points_value(const Polyline& pts);

// The steps shared by the element branches of both commands. `write` rewrites the
// element found again by its uid; undo puts back a copy of its data and type.
EditSteps element_write_steps(Workbench& wb, const DrawElementPtr& e, std::function<void(DrawElement&)> write);
// The two point fields of a segment part set to new ends; nothing without ends.
std::optional<EditSteps> segment_fields(const EditRequest& r, const DrawElementPtr& e,
                                        std::optional<std::pair<QPointF, QPointF>> ends, const QString& first,
                                        const QString& second);
// An arc element's centre, radius and angles (any vertex list it had goes).
void write_arc(DrawElement& cur, const ArcDegrees& arc);
// The vertices of a polyline element that read as points.
Polyline element_points(const DrawElement& e);

} // namespace edit_trim
