// The on-canvas text tool: place, type in a frame with a blinking caret, turn by the
// pointer, save as one "text" element.
#include "edit/edit_text_gui.h"
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_elements.h"
#include "input/mode_services.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/drawing_tools_gui.h"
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

// An unset stage, the idle state, matches no name.
bool in_stage(const DrawingWidget& w, const char* stage)
{
    return w.drawing_text_stage && *w.drawing_text_stage == QLatin1String(stage);
}

// Line breaks and spaces are trimmed away, so a text made of them alone is never saved.
bool is_blank(const QString& text) { return text.trimmed().isEmpty(); }

// The preedit string is tool state kept on the canvas object itself (the canvas class
// holds no field for it).
const char* const kPreedit = "drawing_text_preedit";

// Stored as a dynamic Qt property; writing an empty string is how the composed text is cleared.
void set_preedit(DrawingWidget& w, const QString& text) { w.setProperty(kPreedit, text); }

// Start and stop both come through here, so nothing of an earlier text survives into the next. A
// null stage leaves the tool idle; "placing" makes it wait for a click.
void reset_text(DrawingWidget& w, const char* stage)
{
    w.drawing_text_position.reset();
    w.drawing_text_content.reset();
    w.drawing_text_stage = stage ? std::optional<QString>(QString::fromUtf8(stage)) : std::nullopt;
    w.drawing_text_cursor_index = 0;
    w.drawing_text_cursor_visible = false;
    w.drawing_text_rotation = 0.0;
    set_preedit(w, QString());
}

// The tick handler also ends the blinking: when the mode is off or the stage is no longer editing,
// it stops the timer and leaves the caret as it is.
void blink_drawing_text_cursor(DrawingWidget& w)
{
    if (!w.drawing_text_mode || !in_stage(w, "editing")) {
        w._drawing_text_blink_timer->stop();
        return;
    }
    w.drawing_text_cursor_visible = !w.drawing_text_cursor_visible;
    w.update();
}

void connect_blink_timer(DrawingWidget& w)
{
    QTimer* t = w._drawing_text_blink_timer;
    // Start runs this each time, so the property marks a timer already connected. A second
    // connection would toggle the caret twice per tick, back to where it was.
    if (!t || t->property("text_tool_connected").toBool())
        return;
    t->setProperty("text_tool_connected", true);
    DrawingWidget* cw = &w;
    // The canvas is the connection's context object, so Qt cuts the connection when the canvas is
    // destroyed and cw cannot be used later.
    QObject::connect(t, &QTimer::timeout, cw, [cw] {
        // Qt does not support exceptions leaving a slot; a tick that throws is skipped and the
        // next one tries again.
        try {
            blink_drawing_text_cursor(*cw);
        } catch (...) {
        }
    });
}

// Expects the caller to have set drawing_text_position, which it does not touch. The input method
// and focus are switched on here, not at start, so composed text is accepted only once there is a
// place for it.
void begin_drawing_text_input(DrawingWidget& w)
{
    w.drawing_text_content = QString();
    w.drawing_text_cursor_index = 0;
    w.drawing_text_cursor_visible = true;
    w.drawing_text_stage = QStringLiteral("editing");
    w.setAttribute(Qt::WA_InputMethodEnabled, true);
    if (w._drawing_text_blink_timer)
        w._drawing_text_blink_timer->start();
    w.setFocus();
    dt::status(w, draw_text::text_editing);
    w.update();
}

// The input frame on screen, its font and the line height.
struct TextFrame {
    QRectF rect;
    QFont font;
    double line_height = 1.0;
};

// Recomputed on each call from the scale, text format and content, so clicks and the input method
// see the same frame. Gives nothing without a placed point or a valid scene state.
std::optional<TextFrame> text_input_frame(DrawingWidget& w)
{
    if (!w.drawing_text_position)
        return std::nullopt;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    const DataMap style = w.parent_window ? w.parent_window->_current_text_format_data() : DataMap();
    // A style without a font size, as when there is no parent window, falls back to 2.0.
    const double h = element_geometry::number_at(style, ek::font_size_m).value_or(2.0);
    // A scale of zero would otherwise reach the pixel size; the floor keeps it positive.
    const int px = text_pixel_size(h, std::max(state.scale, 1e-6));
    TextFrame f;
    f.font = text_font_from_style(style, QStringLiteral("Open Sans"), false, px);
    const QFontMetricsF fm(f.font);
    const QStringList lines = w.drawing_text_content.value_or(QString()).split(QLatin1Char('\n'));
    // Lower bound for an empty or very narrow text: 0.6 of the font's pixel size, but at least 8.
    // A 30 px font starts at 18.
    double width = std::max(8.0, 0.6 * f.font.pixelSize());
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    f.line_height = std::max(1.0, fm.lineSpacing());
    const QPointF anchor = state.to_screen_coords(w.drawing_text_position->x(), w.drawing_text_position->y());
    // Here anchor.y() is the first line's baseline, so the top lies an ascent plus 4 px of padding
    // above it. For anchor (200, 120), ascent 12, descent 3, line height 16, width 40 and one
    // line: left 196, top 104, width 48, height 16 + 3 + 8 = 27.
    f.rect = QRectF(anchor.x() - 4, anchor.y() - fm.ascent() - 4, width + 8,
                    f.line_height * std::max<int>(1, lines.size()) + fm.descent() + 8);
    return f;
}

// Turns a screen position into one inside the text by removing the frame's corner and padding. The
// callback measures row prefixes with the frame's own font, so the index agrees with the widths
// the frame was sized by.
int caret_index_from_screen(DrawingWidget& w, const TextFrame& f, const QPoint& pos)
{
    const QFontMetricsF fm(f.font);
    return df::caret_index_at(w.drawing_text_content.value_or(QString()), pos.x() - f.rect.left() - 4,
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
    const QString content = w.drawing_text_content.value_or(QString());
    // An index past the end is pulled back: for "x\nyz" and index 99 the prefix is all 4
    // characters, which gives row 1 and "yz" before the caret. The preedit is added to that row's
    // width only, since it is not yet part of the content.
    const QString before = content.left(std::clamp(w.drawing_text_cursor_index, 0, int(content.size())));
    const int row = before.count(QLatin1Char('\n'));
    const QString in_row = before.mid(before.lastIndexOf(QLatin1Char('\n')) + 1) + drawing_text_preedit(w);
    const double x = f->rect.left() + 4 + fm.horizontalAdvance(in_row);
    const double top = f->rect.top() + 4 + row * f->line_height;
    return QRectF(x, top, 1.0, fm.ascent() + fm.descent()).toAlignedRect();
}

// Drops text still being composed, since only committed text is in the content, and hides the
// caret. The content and position stay for the save.
void start_rotating(DrawingWidget& w)
{
    set_preedit(w, QString());
    w.drawing_text_stage = QStringLiteral("rotating");
    w.drawing_text_cursor_visible = false;
    if (w._drawing_text_blink_timer)
        w._drawing_text_blink_timer->stop();
    dt::status(w, draw_text::text_rotating);
    w.update();
}

// The frame is measured again at the time of the press, so the hit test matches the present zoom
// and text. Outside it, or with no frame at all, typing ends: a text with visible characters goes
// on to rotating, a blank one closes the tool.
void editing_press(DrawingWidget& w, const QPoint& pos)
{
    const std::optional<TextFrame> f = text_input_frame(w);
    if (f && f->rect.contains(QPointF(pos))) {
        w.drawing_text_cursor_index = caret_index_from_screen(w, *f, pos);
        w.drawing_text_cursor_visible = true;
        w.update();
    } else if (!is_blank(w.drawing_text_content.value_or(QString()))) {
        start_rotating(w);
    } else {
        stop_drawing_text_mode(w);
    }
}

// One key (or committed text) of the editing stage; the caret shows after a change.
df::TextKey type_into(DrawingWidget& w, int key, const QString& text)
{
    // The key is applied to a copy, so a key that is passed on or stops the tool leaves content
    // and caret untouched.
    df::TextBuffer buf{w.drawing_text_content.value_or(QString()), w.drawing_text_cursor_index};
    const df::TextKey r = df::apply_text_key(buf, key, text);
    if (r == df::TextKey::consumed) {
        w.drawing_text_content = buf.text;
        w.drawing_text_cursor_index = buf.caret;
        w.drawing_text_cursor_visible = true;
        w.update();
    }
    return r;
}

} // namespace

// Connects the timer but does not start it; blinking begins once a point is placed. Focus is taken
// at once, so keys reach the canvas even before the first click.
void start_drawing_text_mode(DrawingWidget& w)
{
    connect_blink_timer(w);
    dt::start_tool(w, &DrawingWidget::drawing_text_mode, [&] { reset_text(w, "placing"); }, draw_text::text_prompt);
    w.setFocus();
}

// Safe state for the next tool: no blinking, no input method and no leftover text. Also the way
// out for a blank text and for the key that ends typing.
void stop_drawing_text_mode(DrawingWidget& w)
{
    if (w._drawing_text_blink_timer)
        w._drawing_text_blink_timer->stop();
    w.setAttribute(Qt::WA_InputMethodEnabled, false);
    dt::stop_tool(w, &DrawingWidget::drawing_text_mode, [&] { reset_text(w, nullptr); });
}

void _press_drawing_text_mode(DrawingWidget& w, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (in_stage(w, "placing") || !w.drawing_text_position) {
        // Position is stored only when the conversion succeeds, so a failed click leaves the tool
        // in placing.
        if (const auto world = w._screen_to_world_east_north(QPointF(event->pos()))) {
            w.drawing_text_position = *world;
            begin_drawing_text_input(w);
        }
    } else if (in_stage(w, "editing")) {
        editing_press(w, event->pos());
    } else if (in_stage(w, "rotating")) {
        _create_drawing_text(w);
    }
}

// A stop key counts as handled although it closes the tool; only a passed key gives false, so the
// caller can use it for something else.
bool handle_drawing_text_key_press(DrawingWidget& w, QKeyEvent* event)
{
    switch (type_into(w, event->key(), event->text())) {
    case df::TextKey::stop: stop_drawing_text_mode(w); return true;
    case df::TextKey::pass: return false;
    case df::TextKey::consumed: break;
    }
    return true;
}

// Empty whenever the mode is off, whatever the property still holds.
QString drawing_text_preedit(const DrawingWidget& w)
{
    return w.drawing_text_mode ? w.property(kPreedit).toString() : QString();
}

// Committed input-method text (Chinese, for one) is typed like a key's text; the text
// still being composed is shown at the caret until it is committed or withdrawn.
void DrawingWidget::inputMethodEvent(QInputMethodEvent* event)
{
    // Editing of an existing text gets the event first; this tool sees only what that did not
    // take.
    if (edit_text_input_method_event(*this, event))
        return;
    if (drawing_text_mode && in_stage(*this, "editing")) {
        // The commit is typed first, with key 0 for no key, and the preedit replaced after. The
        // other order would show the old composition beside its committed form for a moment.
        if (!event->commitString().isEmpty())
            type_into(*this, 0, event->commitString());
        set_preedit(*this, event->preeditString());
        update();
        event->accept();
        return;
    }
    // Outside typing the event goes to QWidget's default handling.
    QWidget::inputMethodEvent(event);
}

QVariant DrawingWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Same priority as for events: an answer from the edit-text side wins over this tool's.
    if (const std::optional<QVariant> v = edit_text_input_method_query(*this, query))
        return *v;
    const bool typing = drawing_text_mode && in_stage(*this, "editing");
    if (query == Qt::ImEnabled)
        return typing;
    if (query == Qt::ImCursorRectangle && typing)
        if (const std::optional<QRect> r = caret_rect(const_cast<DrawingWidget&>(*this)))
            return *r;
    return QWidget::inputMethodQuery(query);
}

// Needs a position and content, and does nothing without them. A blank text closes the tool and
// creates no element; otherwise the text is saved as typed, untrimmed.
void _create_drawing_text(DrawingWidget& w)
{
    if (!w.drawing_text_position || !w.drawing_text_content)
        return;
    if (is_blank(*w.drawing_text_content)) {
        stop_drawing_text_mode(w);
        return;
    }
    const DataMap data{{ek::position, df::xy_value(*w.drawing_text_position)},
                       {ek::text, *w.drawing_text_content},
                       {ek::rotation, w.drawing_text_rotation}};
    const DrawElementPtr e = dt::new_element(w, ek::type_text, data, false);
    // The format is applied before the command runs, so the element is already styled when it is
    // added.
    if (w.parent_window)
        w.parent_window->apply_current_text_format_to_draw_element(e.get());
    const bool applied = dt::run_create_command(w, e, "Создать текст", "_CreateDrawingText");
    // Receives whether the command applied, along with the stop function and the success text.
    dt::finish_tool(w, applied, stop_drawing_text_mode, draw_text::text_made);
}

void show_drawing_text_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    // The menu item holds a pointer to the canvas, so it does not refer to this function's
    // parameter.
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_text_mode(*cw); });
    dt::popup(menu, w, pos);
}
