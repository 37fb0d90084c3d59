// The on-canvas text tool on the canvas: the input frame with a blinking caret, the
// input method and the mode; the text, its stages and the command are the tool's
// (input/tools/text_tool.h).
#include "app/format_defaults.h"
#include "app/starter_services.h"
#include "canvas/mode_canvas.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_elements.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tool_registry.h"
#include "input/tools/text_tool.h"
#include "model/element_keys.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace dt = drawing_tools;
namespace df = drawing_figures;
namespace ek = element_keys;

namespace {

bool in_stage(const DrawingWidget& w, const char* stage) { return canvas_tools(w).get<TextTool>().in_stage(stage); }

// Spaces and line breaks alone count as blank, so pressing Enter a few times does not make a text
// worth saving.
bool is_blank(const QString& text) { return text.trimmed().isEmpty(); }

// Runs on the timer's tick. It stops the timer itself once the tool is switched off or has left
// the editing stage, so a missed stop elsewhere costs one tick. The timer is used unchecked
// because the call comes from its own signal.
void blink_drawing_text_cursor(DrawingWidget& w)
{
    if (!canvas_tools(w).is(ToolId::drawing_text) || !in_stage(w, "editing")) {
        mode_canvas(w)._input()._drawing_text_blink_timer->stop();
        return;
    }
    canvas_tools(w).get<TextTool>().drawing_text_cursor_visible = !canvas_tools(w).get<TextTool>().drawing_text_cursor_visible;
    mode_canvas(w).update();
}

void connect_blink_timer(DrawingWidget& w)
{
    QTimer* t = mode_canvas(w)._input()._drawing_text_blink_timer;
    // The mark on the timer keeps repeated starts from connecting it again; with two connections
    // one tick would toggle the caret twice and it would seem not to blink.
    if (!t || t->property("text_tool_connected").toBool())
        return;
    t->setProperty("text_tool_connected", true);
    DrawingWidget* cw = &w;
    QWidget& w_widget = mode_canvas(w).widget();
    // With the canvas widget as context, Qt drops the connection when that widget is destroyed, so
    // cw is not used after it.
    QObject::connect(t, &QTimer::timeout, &w_widget, [cw] {
        // An exception must not pass from a slot into Qt's signal delivery, so a failed tick is
        // dropped.
        try {
            blink_drawing_text_cursor(*cw);
        } catch (...) {
        }
    });
}

// The tool's place() sets the text state first; the widget is then made ready to receive it.
// Without the input-method attribute composed text would not arrive, and without focus keys would
// go elsewhere.
void begin_drawing_text_input(DrawingWidget& w, const QPointF& world)
{
    canvas_tools(w).get<TextTool>().place(world);
    mode_canvas(w).widget().setAttribute(Qt::WA_InputMethodEnabled, true);
    if (mode_canvas(w)._input()._drawing_text_blink_timer)
        mode_canvas(w)._input()._drawing_text_blink_timer->start();
    mode_canvas(w).widget().setFocus();
}

// The input frame on screen, its font and the line height.
struct TextFrame {
    QRectF rect;
    QFont font;
    double line_height = 1.0;
};

// Measures the current text with the font it gets at the present scale, so the frame follows zoom
// and typing. Gives nothing before a point is placed or while the scene state is invalid; callers
// must handle that.
std::optional<TextFrame> text_input_frame(DrawingWidget& w)
{
    if (!canvas_tools(w).get<TextTool>().drawing_text_position)
        return std::nullopt;
    const SceneState state = mode_canvas(w)._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    Workbench* wb = canvas_tools(w).get<TextTool>().workbench();
    const DrawingFormatValues* format = wb ? wb->format_values() : nullptr;
    const DataMap style = format ? text_style_data(*format, wb->project().survey_scale) : DataMap();
    const double h = element_geometry::number_at(style, ek::font_size_m).value_or(2.0);
    // The floor on the scale keeps a zero or negative one out of the pixel size.
    const int px = text_pixel_size(h, std::max(state.scale, 1e-6));
    TextFrame f;
    f.font = text_font_from_style(style, QStringLiteral("Open Sans"), false, px);
    const QFontMetricsF fm(f.font);
    const QStringList lines = canvas_tools(w).get<TextTool>().drawing_text_content.value_or(QString()).split(QLatin1Char('\n'));
    // Keeps an empty text's frame wide enough to see and hit: a 20 px font gives 12, a 10 px font
    // gives the minimum 8.
    double width = std::max(8.0, 0.6 * f.font.pixelSize());
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    f.line_height = std::max(1.0, fm.lineSpacing());
    const QPointF anchor = state.to_screen_coords(canvas_tools(w).get<TextTool>().drawing_text_position->x(), canvas_tools(w).get<TextTool>().drawing_text_position->y());
    // The placed point is the left end of the first baseline, with 4 px of padding around the
    // text. For anchor (100, 50), ascent 15, descent 4, line height 20, width 60 and two lines:
    // left 96, top 31, width 68, height 40 + 4 + 8 = 52.
    f.rect = QRectF(anchor.x() - 4, anchor.y() - fm.ascent() - 4, width + 8,
                    f.line_height * std::max<int>(1, lines.size()) + fm.descent() + 8);
    return f;
}

// Takes off the frame's corner and the 4 px padding so the position is relative to the text. The 4
// must match the padding in text_input_frame, or clicks land beside the intended letter.
int caret_index_from_screen(DrawingWidget& w, const TextFrame& f, const QPoint& pos)
{
    const QFontMetricsF fm(f.font);
    return df::caret_index_at(canvas_tools(w).get<TextTool>().drawing_text_content.value_or(QString()), pos.x() - f.rect.left() - 4,
                              pos.y() - f.rect.top() - 4, f.line_height,
                              [&](const QString& row, int chars) { return fm.horizontalAdvance(row.left(chars)); });
}

// The caret's box on screen (the input method's candidate window goes beside it), after
// the preedit text.
std::optional<QRect> caret_rect(DrawingWidget& w)
{
    const std::optional<TextFrame> f = text_input_frame(w);
    if (!f)
        return std::nullopt;
    const QFontMetricsF fm(f->font);
    const QString content = canvas_tools(w).get<TextTool>().drawing_text_content.value_or(QString());
    // Clamped so that an index outside the text still gives a valid prefix. For "ab\ncd" and index
    // 4 the prefix is "ab\nc": one line break makes row 1, and the part after it, "c", sets the
    // horizontal offset. With no break, lastIndexOf gives -1 and the whole prefix is used.
    const QString before = content.left(std::clamp(canvas_tools(w).get<TextTool>().drawing_text_cursor_index, 0, int(content.size())));
    const int row = before.count(QLatin1Char('\n'));
    const QString in_row = before.mid(before.lastIndexOf(QLatin1Char('\n')) + 1) + drawing_text_preedit(w);
    const double x = f->rect.left() + 4 + fm.horizontalAdvance(in_row);
    const double top = f->rect.top() + 4 + row * f->line_height;
    return QRectF(x, top, 1.0, fm.ascent() + fm.descent()).toAlignedRect();
}

// Stops only the blinking; the stage, preedit and prompt change in the tool's own start_rotating.
void start_rotating(DrawingWidget& w)
{
    if (mode_canvas(w)._input()._drawing_text_blink_timer)
        mode_canvas(w)._input()._drawing_text_blink_timer->stop();
    canvas_tools(w).get<TextTool>().start_rotating();
}

// A press inside the frame moves the caret. One outside ends typing: text that is not blank goes
// on to rotating, a blank one leaves the mode.
void editing_press(DrawingWidget& w, const QPoint& pos)
{
    const std::optional<TextFrame> f = text_input_frame(w);
    if (f && f->rect.contains(QPointF(pos))) {
        canvas_tools(w).get<TextTool>().drawing_text_cursor_index = caret_index_from_screen(w, *f, pos);
        canvas_tools(w).get<TextTool>().drawing_text_cursor_visible = true;
        mode_canvas(w).update();
    } else if (!is_blank(canvas_tools(w).get<TextTool>().drawing_text_content.value_or(QString()))) {
        start_rotating(w);
    } else {
        stop_drawing_text_mode(w);
    }
}

df::TextKey type_into(DrawingWidget& w, int key, const QString& text) { return canvas_tools(w).get<TextTool>().type(key, text); }

} // namespace

void start_drawing_text_mode(DrawingWidget& w)
{
    connect_blink_timer(w);
    TextTool& tool = canvas_tools(w).get<TextTool>();
    // When the tool finishes by itself, as on a blank text, this brings it through the full stop,
    // so the timer and the input method are switched off too.
    tool.on_finished = [&w] { stop_drawing_text_mode(w); };
    dt::start_tool(w, ToolId::drawing_text, [&] {
        // The stage is set after stop(), which clears it along with the rest of the text state.
        tool.stop();
        tool.drawing_text_stage = QStringLiteral("placing");
    }, draw_text::text_prompt);
    mode_canvas(w).widget().setFocus();
}

// Undoes what begin_drawing_text_input switched on, then resets the tool. It can be called at any
// stage, and the timer may be null.
void stop_drawing_text_mode(DrawingWidget& w)
{
    if (mode_canvas(w)._input()._drawing_text_blink_timer)
        mode_canvas(w)._input()._drawing_text_blink_timer->stop();
    mode_canvas(w).widget().setAttribute(Qt::WA_InputMethodEnabled, false);
    dt::stop_tool(w, ToolId::drawing_text, [&] { canvas_tools(w).get<TextTool>().stop(); });
}

void _press_drawing_text_mode(DrawingWidget& w, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (in_stage(w, "placing") || !canvas_tools(w).get<TextTool>().drawing_text_position) {
        // If the screen point has no world point, nothing changes and the next press can try
        // again.
        if (const auto world = mode_canvas(w)._screen_to_world_east_north(QPointF(event->pos())))
            begin_drawing_text_input(w, *world);
    } else if (in_stage(w, "editing")) {
        editing_press(w, event->pos());
    } else if (in_stage(w, "rotating")) {
        _create_drawing_text(w);
    }
}

// True means the key was used, which includes the one that ends the mode. Only a passed key
// returns false, leaving it to the caller.
bool handle_drawing_text_key_press(DrawingWidget& w, QKeyEvent* event)
{
    switch (type_into(w, event->key(), event->text())) {
    case df::TextKey::stop: stop_drawing_text_mode(w); return true;
    case df::TextKey::pass: return false;
    case df::TextKey::consumed: break;
    }
    return true;
}

QString drawing_text_preedit(const DrawingWidget& w)
{
    return canvas_tools(w).is(ToolId::drawing_text) ? canvas_tools(w).get<TextTool>().preedit : QString();
}

// Committed input-method text (Chinese, for one) is typed like a key's text; the text
// still being composed is shown at the caret until it is committed or withdrawn.
bool drawing_text_input_method_event(DrawingWidget& w, QInputMethodEvent* event)
{
    if (!canvas_tools(w).is(ToolId::drawing_text) || !in_stage(w, "editing"))
        return false;
    // Key 0 stands for no key, so only the text counts. The commit goes in before the preedit is
    // replaced; an empty preedit string then removes the composed text from the caret.
    if (!event->commitString().isEmpty())
        type_into(w, 0, event->commitString());
    canvas_tools(w).get<TextTool>().preedit = event->preeditString();
    mode_canvas(w).update();
    event->accept();
    return true;
}

// Nothing means the query is not answered here. ImEnabled gets an answer even when typing is off,
// and the caret box only while typing and when a frame can be measured.
std::optional<QVariant> drawing_text_input_method_query(const DrawingWidget& w, Qt::InputMethodQuery query)
{
    const bool typing = canvas_tools(w).is(ToolId::drawing_text) && in_stage(w, "editing");
    if (query == Qt::ImEnabled)
        return typing;
    if (query == Qt::ImCursorRectangle && typing)
        if (const std::optional<QRect> r = caret_rect(const_cast<DrawingWidget&>(w)))
            return *r;
    return std::nullopt;
}

void _create_drawing_text(DrawingWidget& w) { canvas_tools(w).get<TextTool>().create(); }

void show_drawing_text_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_text_mode(*cw); });
    dt::popup(menu, w, pos);
}
