/*
 * Deletes the TIN inside one boundary ring chosen with a single click. The menu check looks for a
 * TIN, a canvas and a boundary, then the mode waits for a left press, whose world position selects
 * the ring and leads to the delete command. The project may change between the menu and the click,
 * so the click tests for the TIN and the boundaries again. Once a click has a world position, it
 * ends the tool whether it hits a ring or not.
 */
#include "surface/delete_tin_tool_gui.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_edit_commands.h"
#include "surface/tin_surface.h"

#include <QMouseEvent>

namespace {

using canvas_tool::status;

void record_repeat(Workbench& wb)
{
    set_last_tool_command(wb, wb.tr("Удалить TIN", "Delete TIN", "刪除 TIN"), ToolId::delete_tin, true);
}

// Ends the tool showing `text` (empty: clears the status line).
void end_with(ModeCanvas& dw, const QString& text) { canvas_tool::leave(dw, ToolId::delete_tin, text); }

} // namespace

bool tin_to_delete(Workbench& wb)
{
    if (wb.project().tin_triangles.empty()) {
        wb.show_status(wb.tr("TIN-поверхность не найдена для удаления.", "TIN surface not found for deletion.",
                             "未找到 TIN 表面以刪除。"));
        return false;
    }
    // A missing canvas is reported with the same message as missing boundaries.
    if (!mode_canvas(wb) || wb.project().completed_contours.empty()) {
        wb.show_status(wb.tr("Контуры поверхности не найдены для удаления TIN.",
                             "Surface contours not found for TIN deletion.", "未找到表面邊界以刪除 TIN。"));
        return false;
    }
    return true;
}

void start_delete_tin_mode(ModeCanvas& dw)
{
    canvas_tool::enter(dw, ToolId::delete_tin,
                       QStringLiteral("Укажите любое место внутри контура удаляемой поверхности (ЛКМ)"));
}

void stop_delete_tin_mode(ModeCanvas& dw) {
    end_with(dw, QString());
}

void _press_delete_tin_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press with no world position is ignored and the tool stays active.
    if (const std::optional<NorthEast> w = dw.screen_to_world_coordinates(QPointF(event->pos())))
        delete_tin_surface_at_coordinates(dw, w->north, w->east);
}

void delete_tin_surface_at_coordinates(ModeCanvas& dw, double north, double east)
{
    if (!dw.workbench())
        return;
    SurfaceHost& host = *canvas_tool::surface_host_of(dw);
    if (host.project().tin_triangles.empty()) {
        end_with(dw, QStringLiteral("TIN-поверхность не найдена"));
        return;
    }
    const std::vector<PointPtr>* target = nullptr;
    // The first ring in list order that contains the point wins, so where rings overlap or nest
    // the earlier one is used.
    for (const auto& ring : dw.project().completed_contours)
        if (point_in_polygon(north, east, ring)) {
            target = &ring;
            break;
        }
    if (dw.project().completed_contours.empty()) {
        end_with(dw, QStringLiteral("Контуры поверхности не найдены"));
        return;
    }
    if (!target) {
        end_with(dw, QStringLiteral("Точка не находится внутри контура поверхности"));
        return;
    }
    // The command is given the triangles outside the ring, computed from the list before it
    // changes.
    const bool done = host.execute_command(std::make_unique<DeleteTINInContourCommand>(
        &host, triangles_outside_boundary(host.project().tin_triangles.vec(), *target)));
    record_repeat(host);
    // The tool is stopped directly rather than through end_with, which would overwrite the status
    // line; the line is cleared below only when the command did not succeed.
    dw.tools().stop(ToolId::delete_tin);
    dw._update_hardware_cursor_for_modes();
    if (!done)
        status(dw, QString());
    dw.update();
}
