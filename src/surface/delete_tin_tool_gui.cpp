#include "surface/delete_tin_tool_gui.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_edit_commands.h"
#include "surface/tin_surface.h"

#include <QMouseEvent>
#include <QStatusBar>

namespace {

using canvas_tool::status;

void record_repeat(MainWindow& mw)
{
    mw.set_last_command(mw._tr("Удалить TIN", "Delete TIN", "刪除 TIN"),
                        std::function<void(MainWindow*)>([](MainWindow* w) { w->menu_surface_delete_tin(); }), true);
}

// Ends the tool showing `text` (empty: clears the status line).
void end_with(DrawingWidget& dw, const QString& text) { canvas_tool::leave(dw, &DrawingWidget::delete_tin_mode, text); }

} // namespace

void menu_surface_delete_tin(MainWindow* host)
{
    if (!host || !host->check_project_exists())
        return;
    if (host->project().tin_triangles.empty()) {
        if (host->statusBar)
            host->statusBar->showMessage(host->_tr("TIN-поверхность не найдена для удаления.",
                                                   "TIN surface not found for deletion.", "未找到 TIN 表面以刪除。"));
        return;
    }
    if (!host->drawing_widget || host->drawing_widget->project().completed_contours.empty()) {
        if (host->statusBar)
            host->statusBar->showMessage(host->_tr("Контуры поверхности не найдены для удаления TIN.",
                                                   "Surface contours not found for TIN deletion.", "未找到表面邊界以刪除 TIN。"));
        return;
    }
    start_delete_tin_mode(*host->drawing_widget);
    record_repeat(*host);
}

void start_delete_tin_mode(DrawingWidget& dw)
{
    canvas_tool::enter(dw, &DrawingWidget::delete_tin_mode,
                       QStringLiteral("Укажите любое место внутри контура удаляемой поверхности (ЛКМ)"));
}

void stop_delete_tin_mode(DrawingWidget& dw) { end_with(dw, QString()); }

void _press_delete_tin_mode(DrawingWidget& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<NorthEast> w = dw.screen_to_world_coordinates(QPointF(event->pos())))
        delete_tin_surface_at_coordinates(dw, w->north, w->east);
}

void delete_tin_surface_at_coordinates(DrawingWidget& dw, double north, double east)
{
    MainWindow* mw = dw.parent_window;
    if (!mw)
        return;
    if (mw->project().tin_triangles.empty()) {
        end_with(dw, QStringLiteral("TIN-поверхность не найдена"));
        return;
    }
    const std::vector<PointPtr>* target = nullptr;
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
    const bool done = mw->execute_command(std::make_unique<DeleteTINInContourCommand>(
        &surface_host(*mw), triangles_outside_boundary(mw->project().tin_triangles.vec(), *target)));
    record_repeat(*mw);
    dw.delete_tin_mode = false;
    dw._update_hardware_cursor_for_modes();
    if (!done)
        status(dw, QString());
    dw.update();
}
