// The "surface" feature: the Surface menu actions reached through the dispatcher (the
// entries that start a canvas tool are rows of the menu tool table instead). Boundaries
// are handled here; the other tools live in their own files.
#include "app/feature_dispatch.h"
#include "app/menu_starters.h"
#include "app/menu_texts.h"
#include "surface/boundary_tools_gui.h"
#include "surface/contour_smoothing_tool_gui.h"
#include "surface/delete_tin_tool_gui.h"
#include "surface/edge_flip_tool_gui.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_line_tools_gui.h"

// Gate for drawing a boundary by hand: it is silent when the project has points, and otherwise
// explains the problem to the user before returning false.
bool points_for_manual_boundary(Workbench& host)
{
    if (!host.project().points.empty())
        return true;
    host.show_warning(host.tr("Нет точек", "No points", "沒有點"),
                      host.tr("Сначала загрузите точки для создания контура поверхности.",
                              "Load points first to create boundary.", "請先加載點以創建邊界。"));
    return false;
}

// Checks the project and the point count, computes the hull, and hands it to an undoable command.
// Each failed check returns early, so the last command and the success message are reached only
// after the command was accepted.
void menu_surface_create_contour_auto(SurfaceHost& host)
{
    if (!host.check_project_exists())
        return;
    // Counts list entries, not distinct positions. Three points at one spot pass here and are
    // caught by the hull size check below.
    if (host.project().points.size() < 3) {
        host.show_warning(host.tr("Нет данных", "No data", "沒有數據"),
                                host.tr("Недостаточно точек для построения контура (минимум 3)",
                                          "Not enough points to build boundary (min 3)", "點數不足以構建邊界（最少 3 個）"));
        return;
    }
    try {
        const std::vector<PointPtr> hull = compute_convex_hull_points(host.project().points.vec());
        if (hull.size() < 3) {
            host.show_warning(host.tr("Не удалось", "Failed", "失敗"),
                                    host.tr("Не удалось определить внешний контур по точкам",
                                              "Failed to determine outer boundary from points", "無法根據點確定外邊界"));
            return;
        }
        // The command receives its own copy of the hull, which is why its size can still be read
        // for the message afterwards. It also keeps the host's address for later undo and redo, so
        // the host must outlive it.
        if (!host.execute_command(std::make_unique<CreateContourCommand>(&host, hull)))
            return;
        host.set_last_command(
            host.tr("Создать контур поверхности автоматически", "Create boundary automatically", "自動創建邊界"),
            &MenuStarters::menu_surface_create_contour_auto);
        // Collinear points stay in the hull, so four square corners plus one point midway along a
        // side are reported as 5.
        const QString n = QString::number(hull.size());
        host.show_information(host.tr("Готово", "Done", "完成"),
                                    host.tr(QStringLiteral("Построен контур по %1 крайним точкам").arg(n),
                                              QStringLiteral("Boundary built using %1 extreme points").arg(n),
                                              QStringLiteral("已使用 %1 個極值點構建邊界").arg(n)));
    } catch (const std::exception& e) {
        const QString err = QString::fromUtf8(e.what());
        host.show_critical(host.tr("Ошибка", "Error", "錯誤"),
                                 host.tr(QStringLiteral("Ошибка построения контура: %1").arg(err),
                                           QStringLiteral("Boundary build error: %1").arg(err),
                                           QStringLiteral("構建邊界錯誤：%1").arg(err)));
    }
}

namespace {

// A Surface menu handler, run from the feature table with the window's workbench.
template <auto Run>
void on_workbench(MainWindow* window)
{
    // The handler is a template argument, not a captured value, so each instantiation is a plain
    // function that fits the feature table. The host is looked up on every call, and a null window
    // does nothing.
    if (window)
        Run(surface_host(*window));
}

} // namespace

// Maps action names to functions taking the window; a renamed key must be changed wherever that
// action is requested.
features::FeatureUnit load_surface_handlers_unit()
{
    features::FeatureUnit unit;
    unit[QStringLiteral("run_surface_create_contour_auto")] = on_workbench<&menu_surface_create_contour_auto>;
    unit[QStringLiteral("run_surface_edit_edge")] = on_workbench<&menu_surface_edit_edge>;
    // Calls a member of the host instead of a free handler, so it cannot go through the template
    // and repeats the null check itself.
    unit[QStringLiteral("run_surface_settings")] = [](MainWindow* w) {
        if (w)
            surface_host(*w).open_surface_settings();
    };
    // A lambda is needed here to supply the fixed arguments, because the template passes nothing
    // but the host.
    unit[QStringLiteral("run_surface_build_tin")] = [](MainWindow* w) {
        if (w)
            surface_host(*w).run_build_tin_surface({}, true, nullptr, false);
    };
    return unit;
}
