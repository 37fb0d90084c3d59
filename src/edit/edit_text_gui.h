#pragma once
// Edit text: which texts on the plan can be edited in place, how each is read and written,
// and the undoable command one finished edit becomes.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "selection/scene_object_key.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Workbench;

struct TextEditTarget {
    SceneObjectKey key;
    std::function<QString()> get_text;
    // Throws std::runtime_error (with a message for the user) when the text is refused.
    std::function<void(const QString&)> set_text;
    DrawElementPtr element;  // nothing for point labels
};

// The text a key names in the workbench's project; null for none (and without a workbench).
// A renamed point's label records and selected keys follow it to its new name.
std::shared_ptr<TextEditTarget> editable_text_target(Workbench* wb, const SceneObjectKey& key);
bool is_editable_text_key(Workbench* wb, const SceneObjectKey& key);
bool is_point_label_text_key(const SceneObjectKey& key);

class EditTextCommand : public Command {
public:
    // Named in the workbench's language; each step refreshes the workbench's canvas.
    EditTextCommand(Workbench* wb, std::shared_ptr<TextEditTarget> target, QString before, QString after);
    void execute() override { _set_text(after_text); }
    void undo() override { _set_text(before_text); }
    QString className() const override { return QStringLiteral("EditTextCommand"); }
    Workbench* workbench;
    std::shared_ptr<TextEditTarget> target;
    QString before_text, after_text;

private:
    void _set_text(const QString& text);
};

// Records one edit that is already applied; equal texts record nothing.
void record_text_edit(Workbench* wb, std::shared_ptr<TextEditTarget> target, const QString& before_text,
                      const QString& after_text);

// A point height typed in a label: nothing for "", "-", "." and "-." (no change); throws
// std::runtime_error for any other text that is not a finite number.
std::optional<double> parse_label_height(const QString& text);

// Whether a key's text may go into an edited text: not empty, no control characters,
// and not white space other than one space.
bool edit_text_insertable(const QString& text);
