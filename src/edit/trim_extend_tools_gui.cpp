// Trim to line and Extend to line: their prompts, failure texts and edits.
#include "edit/boundary_edit_tool.h"

#include "edit/edit_trim_gui.h"

namespace {

// The texts follow the order of the work: boundary prompt, object prompt, failure. The click has a
// meaning of its own here: it marks the side of the object that is removed.
const BoundaryEditTool::Mode TRIM{
    ToolId::edit_trim,
    {"Выберите базовую линию обрезки", "Select the boundary trim line", "請選擇修剪邊界線"},
    {"Выберите объекты обрезания (ЛКМ — со стороны удаляемой части). ПКМ — завершить.",
     "Pick objects to trim (LMB on the side to remove). RMB to finish.",
     "請選擇要修剪的對象（左鍵在要刪除的一側）。右鍵結束。"},
    {"Обрезка не выполнена: нет пересечения с базовой линией или объект не подходит.",
     "Trim failed: no intersection with the boundary or unsupported object.", "修剪失敗：與邊界無交點或不支援的對象。"},
    &edit_trim::perform_trim_operation};

// Same layout as TRIM, but the click chooses the end to lengthen, the one nearer to it.
const BoundaryEditTool::Mode EXTEND{
    ToolId::edit_extend,
    {"Выберите базовую линию удлинения", "Select the boundary line to extend to", "請選擇延伸邊界線"},
    {"Выберите объекты удлинения (ЛКМ ближе к удлиняемому концу). ПКМ — завершить.",
     "Pick objects to extend (LMB near the endpoint to extend). RMB to finish.",
     "請選擇要延伸的對象（左鍵靠近要延伸的端點）。右鍵結束。"},
    {"Удлинение не выполнено: нет пересечения с продолжением или объект не подходит.",
     "Extend failed: no intersection with the extension or unsupported object.", "延伸失敗：延伸線無交點或不支援的對象。"},
    &edit_trim::perform_extend_operation};

} // namespace

// The tool has no behaviour of its own; BoundaryEditTool runs the picking, and TRIM supplies its
// texts and the edit.
TrimTool::TrimTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
    : BoundaryEditTool(workbench, view, edit_view, TRIM)
{
}

// Differs from TrimTool only in the mode it passes on.
ExtendTool::ExtendTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
    : BoundaryEditTool(workbench, view, edit_view, EXTEND)
{
}
