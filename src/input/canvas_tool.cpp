#include "input/canvas_tool.h"

#include "selection/control_handle.h"
#include "selection/grip_snap_grid.h"
#include "selection/scene_object.h"

std::shared_ptr<const SceneObject> CanvasToolView::hit_test(const QPointF&) { return nullptr; }

std::optional<ControlHandle> CanvasToolView::grip_at(const QPointF&) { return std::nullopt; }

std::vector<SceneObjectKey> CanvasToolView::keys_inside(const QRect&) { return {}; }

std::shared_ptr<const GripSnapGrid> CanvasToolView::drag_snap_grips(const std::optional<SceneObjectKey>&)
{
    return std::make_shared<GripSnapGrid>();
}

QString CanvasTool::tr(const Tr3& text) const
{
    if (!workbench_)
        return QString::fromUtf8(text.ru);
    return workbench_->tr(QString::fromUtf8(text.ru), QString::fromUtf8(text.en), QString::fromUtf8(text.zh));
}

void CanvasTool::status(const QString& text, int ms) const
{
    if (workbench_)
        workbench_->show_status(text, ms);
}

QString fill_placeholders(QString text, std::initializer_list<std::pair<const char*, QString>> values)
{
    for (const auto& [key, value] : values)
        text.replace(QString::fromUtf8(key), value);
    return text;
}
