#pragma once
// Editing > Rotate and Editing > Scale as undoable commands: the Move command's dispatch
// and snapshots under a rotation about a base point (counter-clockwise on the plan) or a
// scaling about it by k > 0.
#include "transform/move_scene_objects_gui.h"

class RotateSceneObjectsCommand : public MoveSceneObjectsCommand {
public:
    RotateSceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, QPointF base_point,
                              double angle_degrees)
        : MoveSceneObjectsCommand(main_window, std::move(keys), PlanTransform::rotation(base_point, angle_degrees),
                                  QStringLiteral("Повернуть выбранные объекты")),
          base_point(base_point), angle_degrees(angle_degrees)
    {
    }
    QString className() const override { return QStringLiteral("RotateSceneObjectsCommand"); }
    QPointF base_point;
    double angle_degrees;
};

class ScaleSceneObjectsCommand : public MoveSceneObjectsCommand {
public:
    ScaleSceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, QPointF base_point,
                             double scale_factor)
        : MoveSceneObjectsCommand(main_window, std::move(keys), PlanTransform::scaling(base_point, scale_factor),
                                  QStringLiteral("Масштабировать выбранные объекты")),
          base_point(base_point), scale_factor(scale_factor)
    {
    }
    QString className() const override { return QStringLiteral("ScaleSceneObjectsCommand"); }
    QPointF base_point;
    double scale_factor;
};
