#pragma once
// Editing > Copy and Mirror as undoable commands. A copy is made of new records of the
// source's own kind (a survey point under a fresh name, a drawing element, a contour
// polyline, a structural line, a line or point sign) appended at the end of its list;
// the move family's applier then transforms the new records only. Every other keyed
// primitive (labels, parts of annotations, area and relief symbols, boundaries) becomes
// a plain drawing element made from its on-screen geometry, taken before anything is
// appended. Copied relief points join the TIN in the same entry. Undo takes the appended records and style overrides off their lists again
// (and, with restores_selection set by the canvas mode, gives that selection back); redo
// puts the same objects back (and leaves nothing selected, as the mode did at its end).
#include "model/model_list.h"
#include "transform/move_scene_objects_gui.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct SceneObject;
struct SceneState;

// The free names of one command's copies: one pass over the points keeps the names that
// one of the bases could meet (the base itself or base_<number>), and each name handed out
// is taken at once, so a batch of copies costs one pass however many it names.
class PointNameSet {
public:
    PointNameSet(const ModelList<PointPtr>& points, const QSet<QString>& bases);
    // base itself when free, else base_2, base_3, ...; the result is taken. The base
    // must be one of those given.
    QString take_unique(const QString& base);

private:
    QSet<QString> taken_;
};

class CopySceneObjectsCommand : public MoveSceneObjectsCommand {
public:
    CopySceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, QPointF delta);
    ~CopySceneObjectsCommand() override;
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("CopySceneObjectsCommand"); }

    // The given keys whose marker produced a copy at the first execution, shared with the
    // caller (an unrecorded command is dropped): empty until then.
    std::shared_ptr<std::vector<SceneObjectKey>> copied_report = std::make_shared<std::vector<SceneObjectKey>>();

protected:
    class Copier;
    // Hooks of the mirror: the element made from a scene object, and a whole element's
    // copy before and after the applier ran over it.
    virtual void _after_primitive(DrawElement&, const SceneObject&, const SceneState&) {}
    virtual void _before_whole_transform(DrawElement&) {}
    virtual void _after_whole_copy(const DrawElement&, DrawElement&) {}
    // Scene objects the hooks read, taken with the primitives before anything changes.
    virtual std::vector<SceneObjectKey> _prepared_keys(const std::vector<SceneObjectKey>&) const { return {}; }
    std::shared_ptr<const SceneObject> _prepared(const SceneObjectKey& key) const;
    std::optional<SceneState> _prepared_state() const;

private:
    void _prepare_scene_objects(const std::vector<SceneObjectKey>& keys);
    void _redo_selection();
    // One step per appended tail or added override: undo takes it back, redo repeats it.
    struct Step {
        std::function<void()> undo, redo;
    };
    std::optional<std::vector<Step>> steps_;
    std::shared_ptr<struct CopyPrepared> prepared_;
    // The copied relief points' way into the TIN, inside this entry.
    MovedTinUpkeep tin_;
};
