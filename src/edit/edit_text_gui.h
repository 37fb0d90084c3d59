#pragma once
// Edit text: which texts on the plan can be edited in place, how each is read and written,
// and the undoable command one finished edit becomes.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "selection/scene_object_key.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class DrawingWidget;
class QInputMethodEvent;

struct TextEditTarget {
    SceneObjectKey key;
    std::function<QString()> get_text;
    // Throws std::runtime_error (with a message for the user) when the text is refused.
    std::function<void(const QString&)> set_text;
    DrawElementPtr element;  // nothing for point labels
};

std::shared_ptr<TextEditTarget> editable_text_target(DrawingWidget* w, const SceneObjectKey& key);
bool is_editable_text_key(DrawingWidget* w, const SceneObjectKey& key);
bool is_point_label_text_key(const SceneObjectKey& key);

class EditTextCommand : public Command {
public:
    EditTextCommand(DrawingWidget* w, std::shared_ptr<TextEditTarget> target, QString before, QString after);
    void execute() override { _set_text(after_text); }
    void undo() override { _set_text(before_text); }
    QString className() const override { return QStringLiteral("EditTextCommand"); }
    DrawingWidget* widget;
    std::shared_ptr<TextEditTarget> target;
    QString before_text, after_text;

private:
    void _set_text(const QString& text);
};

// Records one edit that is already applied; equal texts record nothing.
void record_text_edit(DrawingWidget* w, std::shared_ptr<TextEditTarget> target, const QString& before_text,
                      const QString& after_text);

// A point height typed in a label: nothing for "", "-", "." and "-." (no change); throws
// std::runtime_error for any other text that is not a finite number.
std::optional<double> parse_label_height(const QString& text);

// Composed input while a text is edited in place; false when no text is edited.
bool edit_text_input_method_event(DrawingWidget& w, QInputMethodEvent* event);
std::optional<QVariant> edit_text_input_method_query(const DrawingWidget& w, Qt::InputMethodQuery query);
// Whether a key's text may go into an edited text: not empty, no control characters,
// and not white space other than one space.
bool edit_text_insertable(const QString& text);
