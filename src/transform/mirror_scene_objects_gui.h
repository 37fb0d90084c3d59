#pragma once
// Editing > Mirror as one undoable command: the copies of the selected objects reflected
// about the axis through two plan points; the sources stay (their deletion is a second
// command of the canvas mode). A mirrored text keeps its rotation, so it still reads in
// its own direction, and is re-anchored by its width so that it covers the mirror image
// of the source's extent.
#include "selection/scene_object.h"
#include "transform/copy_scene_objects_gui.h"

#include <QFont>

// The mirror image of a screen point about the line through a and b (a != b).
QPointF reflect_about(QPointF p, QPointF a, QPointF b);
// The font a mirrored text is measured in: "Arial Narrow" at the rounded pixel size
// max(4, font_px) (12 when zero), italic as the text.
QFont mirror_measure_font(double font_px, bool italic);
// Where the mirror image of a text object starts on screen when it keeps its rotation:
// the reflection of its far end when the reflected reading direction runs against its
// own, else of its anchor; nothing for a non-text or a degenerate axis.
std::optional<QPointF> mirrored_text_anchor_screen(const SceneObject& text, QPointF axis_a, QPointF axis_b);
// The preview of a scene object mirrored about the screen line p1-p2, in the preview
// style; nothing while the two points coincide on screen.
std::optional<SceneObject> mirrored_preview_object(const SceneObject& obj, QPointF axis_p1, QPointF axis_p2);

class MirrorCopySceneObjectsCommand : public CopySceneObjectsCommand {
public:
    MirrorCopySceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, QPointF axis_p1,
                                  QPointF axis_p2);
    QString className() const override { return QStringLiteral("MirrorCopySceneObjectsCommand"); }

    QPointF axis_p1, axis_p2;
    double _ux = 1.0, _uy = 0.0; // (1, 0) when the two points coincide

protected:
    void _before_whole_transform(DrawElement& copy) override;
    void _after_primitive(DrawElement& made, const SceneObject& source, const SceneState& state) override;
    void _after_whole_copy(const DrawElement& source, DrawElement& copy) override;
    std::vector<SceneObjectKey> _prepared_keys(const std::vector<SceneObjectKey>& keys) const override;

private:
    // The plan point where the mirrored text of this scene object starts.
    std::optional<QPointF> _mirrored_text_anchor_world_from_scene_obj(const SceneObject& obj,
                                                                      const SceneState& state) const;
};
