/*
 * Carries one text from the first click to a saved element. A press fixes the point and place
 * opens typing; type edits the content and caret through a temporary buffer; start_rotating moves
 * on to the stage where the next press saves. The optional fields double as state: with no
 * position a press places the text, and create does nothing until position and content are both
 * set.
 */
#include "input/tools/text_tool.h"

#include "app/format_defaults.h"
#include "model/element_keys.h"

#include <QMouseEvent>

namespace df = drawing_figures;
namespace ek = element_keys;

namespace {

bool is_blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

void TextTool::start()
{
    stop();
    drawing_text_stage = QStringLiteral("placing");
    status(draw_text::text_prompt);
}

// Resets the fields without calling on_finished, so a finish handler may call stop() without
// looping.
void TextTool::stop()
{
    drawing_text_position.reset();
    drawing_text_content.reset();
    drawing_text_stage.reset();
    drawing_text_cursor_index = 0;
    drawing_text_cursor_visible = false;
    drawing_text_rotation = 0.0;
    preedit.clear();
}

bool TextTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    if (in_stage("placing") || !drawing_text_position) {
        if (const std::optional<QPointF> world = view().free_world(event.pos()))
            place(*world);
    } else if (in_stage("rotating")) {
        create();
    }
    // A left press is taken even if it changed nothing, as in editing or when no free point was
    // found.
    return true;
}

void TextTool::place(const QPointF& east_north)
{
    drawing_text_position = east_north;
    drawing_text_content = QString();
    drawing_text_cursor_index = 0;
    drawing_text_cursor_visible = true;
    drawing_text_stage = QStringLiteral("editing");
    status(draw_text::text_editing);
    view().repaint();
}

df::TextKey TextTool::type(int key, const QString& text)
{
    // Works on a copy; text and caret are written back together, and only when the key was
    // consumed.
    df::TextBuffer buf{drawing_text_content.value_or(QString()), drawing_text_cursor_index};
    const df::TextKey r = df::apply_text_key(buf, key, text);
    if (r == df::TextKey::consumed) {
        drawing_text_content = buf.text;
        drawing_text_cursor_index = buf.caret;
        drawing_text_cursor_visible = true;
        view().repaint();
    }
    return r;
}

void TextTool::start_rotating()
{
    preedit.clear();
    drawing_text_stage = QStringLiteral("rotating");
    drawing_text_cursor_visible = false;
    status(draw_text::text_rotating);
    view().repaint();
}

void TextTool::create()
{
    if (!drawing_text_position || !drawing_text_content)
        return;
    if (is_blank(*drawing_text_content)) {
        // A listener, when set, is responsible for the whole shutdown, so stop() is called here
        // only without one.
        if (on_finished)
            on_finished();
        else
            stop();
        return;
    }
    const DataMap data{{ek::position, df::xy_value(*drawing_text_position)},
                       {ek::text, *drawing_text_content},
                       {ek::rotation, drawing_text_rotation}};
    const DrawElementPtr e = new_element(ek::type_text, data, false);
    // The style is put on before the element is handed over. Without a workbench or format values
    // it goes on unstyled.
    if (Workbench* wb = workbench())
        if (const DrawingFormatValues* format = wb->format_values())
            apply_text_style(*e, *format, wb->project().survey_scale);
    make_element(e, "Создать текст", "_CreateDrawingText", draw_text::text_made);
}
