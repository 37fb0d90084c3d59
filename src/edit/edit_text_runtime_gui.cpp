// The in-place text editor: pick a text (or have one selected), type into it where it
// stands, Enter or the right button commits one undo entry, Esc puts the old text back.
#include "app/point_commands.h"
#include "edit/edit_runtimes.h"
#include "canvas/drawing_widget.h"
#include "selection/canvas_selection.h"
#include "edit/edit_tools.h"
#include "canvas/paint_element_hooks.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_text_gui.h"
#include "input/tools/drawing_figures.h"
#include "model/point.h"
#include "selection/scene_object.h"
#include "app/workbench.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The texts of a prompt stand in the order Russian, English, Chinese.
const Tr3 PICK_PROMPT{"Выберите текст для редактирования", "Select text to edit", "請選擇要編輯的文字"};
const Tr3 EDIT_PROMPT{"Редактирование текста: ввод, Backspace/Delete, стрелки; Enter или ПКМ - завершить",
                      "Editing text: type, Backspace/Delete, arrows; Enter or RMB to finish",
                      "編輯文字：輸入、退格/刪除、方向鍵；Enter 或右鍵完成"};
const Tr3 NO_TEXT{"Текст не найден.", "No text found.", "未找到文字。"};
const Tr3 NOT_A_HEIGHT{"Высота должна быть числом.", "The height must be a number.", "高程必須是數字。"};

// The tool has two stages, "target" while a text is being picked and "editing" while one is typed
// into. Both conditions are needed, since the tool is also active while picking.
bool editing(const DrawingWidget& w)
{
    return w.tools().is(ToolId::edit_text) && w.edit_runtimes().edit_text_runtime->edit_text_stage && *w.edit_runtimes().edit_text_runtime->edit_text_stage == QLatin1String("editing");
}

// Failures are swallowed so that a key press or the end of an edit still runs through to its
// repaint.
void refresh_objects(DrawingWidget& w)
{
    try {
        w.scene()._invalidate_selectable_scene_cache();
        _invalidate_scene_order_cache(w);
    } catch (...) {
    }
}

// Leaves the stage and the caret's visibility alone; callers set those themselves. Whatever still
// needs the target or the buffer must run before this.
void clear_fields(DrawingWidget& w)
{
    w.edit_runtimes().edit_text_runtime->edit_text_key.reset();
    w.edit_runtimes().edit_text_runtime->edit_text_target.reset();
    w.edit_runtimes().edit_text_runtime->edit_text_element.reset();
    w.edit_runtimes().edit_text_runtime->edit_text_original.clear();
    w.edit_runtimes().edit_text_runtime->edit_text_buffer.clear();
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_index = 0;
    w.edit_runtimes().edit_text_runtime->edit_text_selection.reset();
}

void show_error(DrawingWidget& w, const QString& text)
{
    if (w.workbench())
        w.workbench()->show_status(text);
}

bool is_height_key(const SceneObjectKey& key)
{
    return is_point_label_text_key(key) && key_text(key, 1) == QStringLiteral("height");
}

// A height goes through the point-height command, so the TIN upkeep patches the contours
// and an undo gives back the exact previous height. Gives the refusal text, if any.
QString commit_height(DrawingWidget& w, const QString& text)
{
    // Stays empty for texts such as "-", which then end the edit without a change or a message.
    std::optional<double> h;
    try {
        h = parse_label_height(text);
    } catch (const std::exception&) {
        return edit_runtime::tr(w, NOT_A_HEIGHT);
    }
    const std::optional<QString> name = key_text(*w.edit_runtimes().edit_text_runtime->edit_text_key, 0);
    if (!h || !w.workbench() || !name)
        return {};
    // The point is looked up again by the name in the key, and the search ends at the first match.
    // An equal height executes no command.
    for (const PointPtr& p : w.project().points)
        if (p && p->name == *name) {
            if (p->height != *h)
                w.workbench()->execute_command(std::make_unique<EditPointHeightCommand>(p, *h));
            return {};
        }
    return {};
}

// Commits the buffer; gives the refusal text (a height that is no number, an empty or
// taken name) for the caller to show once the editor has stopped.
QString commit(DrawingWidget& w)
{
    const std::shared_ptr<TextEditTarget> target = w.edit_runtimes().edit_text_runtime->edit_text_target;
    const QString before = w.edit_runtimes().edit_text_runtime->edit_text_original, after = w.edit_runtimes().edit_text_runtime->edit_text_buffer;
    // This test also protects the digits a height label does not show: 12.3456 is offered as
    // "12.35", and leaving that text alone keeps 12.3456.
    if (before == after)
        return {};
    if (is_height_key(target->key))
        return commit_height(w, after);
    try {
        // For a drawing element this repeats the write made at the last key; for a point's name or
        // annotation it is the first write. It has to succeed before the edit is recorded, because
        // the record assumes an applied change.
        target->set_text(after);
    } catch (const std::exception& e) {
        // Just elements need the old text back, as they were changed while typing. A refused name
        // has changed nothing.
        if (target->element)
            target->set_text(before);
        return QString::fromUtf8(e.what());
    }
    record_text_edit(&w, target, before, after);
    return {};
}

// Point labels are not written before commit, so there is nothing to put back for them. The caller
// makes sure that a target exists.
void discard(DrawingWidget& w)
{
    if (w.edit_runtimes().edit_text_runtime->edit_text_target->element)
        try {
            w.edit_runtimes().edit_text_runtime->edit_text_target->set_text(w.edit_runtimes().edit_text_runtime->edit_text_original);
        } catch (...) {
        }
}

QFont label_font(const SceneObject& o)
{
    QFont f(QStringLiteral("Arial Narrow"));
    f.setItalic(o.italic);
    // Pixel sizes are whole numbers; the floor of 4 keeps the font usable when the label is drawn
    // very small.
    f.setPixelSize(int(std::lround(std::max(o.font_px, 4.0))));
    return f;
}

// A missing or non-numeric entry gives 0, which the font code reads as "no size set".
double text_number(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    return v && v->is_number() ? v->to_double() : 0.0;
}

bool style_flag(const DataMap& m, const char* key, bool def)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    return v && !v->is_null() ? v->truthy() : def;
}

// Where and how the edited text stands on the screen. The anchor is the start of the baseline in
// widget pixels, the rotation is in degrees, and the other measures run along and across the
// rotated text.
struct Layout {
    QPointF anchor;
    double rotation = 0.0;
    QFont font;
    QString text;
    double width = 0.0, ascent = 0.0, descent = 0.0;
};

} // namespace

QFont edit_text_font(const DrawingWidget& w, const DrawElement& e, const SceneState& state)
{
    const DataMap style = w.scene()._draw_text_style_map(e);
    bool ok = false;
    // The survey scale is a text. With a scale of 500, k is 0.5 and the default height below
    // becomes 2.0 * 0.5 = 1.0. Without a workbench, or with a scale that is no number, ok stays
    // false and k is 1.
    double k = w.workbench() ? w.project().survey_scale.toDouble(&ok) / 1000.0 : 1.0;
    if (!ok)
        k = 1.0;
    const bool stationing = e.element_type.toLower() == QLatin1String("stationing_text");
    double h = text_number(style, "font_size_m");
    // Stationing texts may carry their size in the element's own data; it is used when the style
    // gives none. Their default of 3.0 does not depend on the survey scale.
    if (stationing && h == 0.0)
        h = text_number(e.data, "font_size");
    if (h == 0.0)
        h = stationing ? 3.0 : 2.0 * k;
    QFont f;
    const DataValue* family = style.find(QStringLiteral("font_family"));
    f.setFamily(family && family->is_text() && !family->as_text().isEmpty() ? family->as_text()
                                                                            : QStringLiteral("Arial Narrow"));
    // World height times view scale, held between 4 and 64 pixels: a height of 2.0 gives 20 pixels
    // at scale 10, and 64 instead of 100 at scale 50.
    f.setPixelSize(int(std::lround(std::clamp(h * std::max(state.scale, 1e-6), 4.0, 64.0))));
    f.setBold(style_flag(style, "font_bold", false));
    // Without a style entry, stationing texts are upright and the others italic.
    f.setItalic(style_flag(style, "font_italic", !stationing));
    f.setUnderline(style_flag(style, "font_underline", false));
    return f;
}

// Combines the position of the scene object with the text of the buffer. The object is looked up
// by key on each call, so the layout follows pans, zooms and moves. Gives nothing when the state
// is invalid, the lookup fails or the object is not a text; callers then skip drawing or leave the
// caret where it is.
static std::optional<Layout> edit_text_layout(DrawingWidget& w, const SceneState& state)
{
    if (!state.valid || !w.edit_runtimes().edit_text_runtime->edit_text_key)
        return std::nullopt;
    CanvasScene::SceneObjectRef o;
    try {
        o = w.scene()._get_scene_object_by_key(*w.edit_runtimes().edit_text_runtime->edit_text_key, state);
    } catch (...) {
        return std::nullopt;
    }
    if (!o || o->shape != QLatin1String("text"))
        return std::nullopt;
    Layout l;
    // A point label has no element, so its font comes from the scene object instead.
    l.font = w.edit_runtimes().edit_text_runtime->edit_text_element ? edit_text_font(w, *w.edit_runtimes().edit_text_runtime->edit_text_element, state) : label_font(*o);
    const QFontMetricsF m(l.font);
    l.text = w.edit_runtimes().edit_text_runtime->edit_text_buffer;
    // The minimum keeps a visible frame around an empty buffer: a 20 pixel font gives a width of
    // 12.
    l.width = std::max(m.horizontalAdvance(l.text), 0.6 * l.font.pixelSize());
    l.anchor = o->anchor;
    l.rotation = o->rotation_deg;
    l.ascent = m.ascent();
    l.descent = m.descent();
    return l;
}

static std::optional<int> caret_index_from_screen(DrawingWidget& w, const QPointF& pos)
{
    const std::optional<Layout> l = edit_text_layout(w, w._build_scene_state());
    if (!l)
        return std::nullopt;
    // Projects the click onto the direction of the text. With a rotation of 90 degrees, a click 30
    // pixels below the anchor gives x = 0 * 0 + 30 * 1 = 30. The distance across the text is not
    // used.
    const double r = l->rotation * M_PI / 180.0;
    const QPointF d = pos - l->anchor;
    const double x = d.x() * std::cos(r) + d.y() * std::sin(r);
    // At or before the start of the text, the caret goes in front of the first character.
    if (x <= 0)
        return 0;
    const QFontMetricsF m(l->font);
    // The callback gives the width of the first n characters in the layout's font, so the caret is
    // found with the same metrics that draw it.
    return drawing_figures::caret_index_at(l->text, x, 0.0, 1.0, [&m](const QString& row, int n) {
        return m.horizontalAdvance(row.left(n));
    });
}

// Paints the selection, the frame and the caret, but not the text itself. It does nothing while a
// text is still being picked.
static void draw_overlay(DrawingWidget& w, QPainter& p, const SceneState& state)
{
    if (!editing(w))
        return;
    const std::optional<Layout> l = edit_text_layout(w, state);
    if (!l)
        return;
    const QFontMetricsF m(l->font);
    const int n = l->text.size();
    // Distance from the start of the text to a caret position; an index outside the buffer is
    // clamped to its ends.
    auto adv = [&](int i) { return m.horizontalAdvance(l->text.left(std::clamp(i, 0, n))); };
    const bool dark = w.workbench() && w.workbench()->is_dark_theme();
    p.save();
    // From here on the origin is the start of the baseline, x runs along the text and y down, so
    // the top of the text is at minus the ascent.
    p.translate(l->anchor);
    p.rotate(l->rotation);
    if (const auto sel = w.edit_runtimes().edit_text_runtime->_selected_range()) {
        const double a = adv(sel->first), b = adv(sel->second);
        p.fillRect(QRectF(a, -l->ascent, std::max(b - a, 1.0), l->ascent + l->descent),
                   dark ? QColor(220, 220, 220, 170) : QColor(30, 30, 30, 170));
    }
    QPen frame(QColor(0, 120, 255), 1, Qt::DashLine);
    // A cosmetic pen keeps its width in pixels whatever transform the painter carries.
    frame.setCosmetic(true);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    // A margin of 4 pixels on each side, hence 8 more in width and height.
    p.drawRect(QRectF(-4, -l->ascent - 4, l->width + 8, l->ascent + l->descent + 8));
    if (w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible) {
        QPen caret(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 1);
        caret.setCosmetic(true);
        p.setPen(caret);
        const double x = adv(w.edit_runtimes().edit_text_runtime->edit_text_cursor_index);
        p.drawLine(QPointF(x, -l->ascent), QPointF(x, l->descent));
    }
    p.restore();
}

// The timer is a child of the canvas and is deleted with it. It is created stopped: _begin_editing
// starts it, stop_text stops it. The two hooks let the canvas draw the overlay and turn a click
// into a caret index through its hook table.
EditTextRuntime::EditTextRuntime(DrawingWidget* canvas) : widget(canvas)
{
    caret_timer = new QTimer(canvas);
    caret_timer->setSingleShot(false);
    caret_timer->setInterval(550);
    QObject::connect(caret_timer, &QTimer::timeout, canvas, [this] { blink(); });
    ElementHooks& hooks = canvas->element_hooks();
    hooks.draw_edit_text_overlay = [canvas](QPainter& p, const SceneState& s) { draw_overlay(*canvas, p, s); };
    hooks.edit_text_cursor_index_from_screen = [canvas](const QPointF& pos) {
        return caret_index_from_screen(*canvas, pos);
    };
}

void EditTextRuntime::start_text()
{
    DrawingWidget& w = *widget;
    // The selection is read before the other modes are switched off, so the choice does not depend
    // on what that does to the selection.
    std::vector<SceneObjectKey> editable;
    for (const SceneObjectKey& k : w.selection().selected_scene_object_keys)
        if (is_editable_text_key(&w, k))
            editable.push_back(k);
    w._deactivate_all_modes();
    // Exactly one editable text among the selected objects is opened at once. With none or
    // several, or when opening fails, the user has to pick one.
    if (editable.size() == 1 && _begin_editing(editable.front()))
        return;
    w.tools().start(ToolId::edit_text);
    w.edit_runtimes().edit_text_runtime->edit_text_stage = QStringLiteral("target");
    // Drops what an earlier edit may have left; the stage set just above is not affected.
    clear_fields(w);
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = true;
    w.selection().selected_scene_object_keys.clear();
    w.scene()._invalidate_selectable_scene_cache();
    w._update_hardware_cursor_for_modes();
    show_status();
    w.update();
}

// The target is resolved before anything is changed, so false leaves the tool in the state it was
// in and a failed pick can simply be tried again.
bool EditTextRuntime::_begin_editing(const SceneObjectKey& key)
{
    DrawingWidget& w = *widget;
    const std::shared_ptr<TextEditTarget> target = editable_text_target(&w, key);
    if (!target)
        return false;
    w.tools().start(ToolId::edit_text);
    w.edit_runtimes().edit_text_runtime->edit_text_stage = QStringLiteral("editing");
    w.edit_runtimes().edit_text_runtime->edit_text_key = key;
    w.edit_runtimes().edit_text_runtime->edit_text_target = target;
    w.edit_runtimes().edit_text_runtime->edit_text_element = target->element;
    // Kept untouched during the edit: commit compares the buffer with it, and Esc writes it back
    // into an element. The buffer starts as its copy, so closing without typing records nothing.
    w.edit_runtimes().edit_text_runtime->edit_text_original = target->get_text();
    w.edit_runtimes().edit_text_runtime->edit_text_buffer = w.edit_runtimes().edit_text_runtime->edit_text_original;
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_index = 0;
    w.edit_runtimes().edit_text_runtime->edit_text_selection.reset();
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = true;
    // The edited text becomes the whole selection, replacing what was selected before.
    w.selection().selected_scene_object_keys = {key};
    w.scene()._invalidate_selectable_scene_cache();
    // Qt delivers composed input to a widget only with this attribute; stop_text takes it away
    // again.
    w.setAttribute(Qt::WA_InputMethodEnabled, true);
    w._update_hardware_cursor_for_modes();
    show_status();
    caret_timer->start();
    w.update();
    return true;
}

// The one way to finish an edit, by commit or by discard. A refused commit ends the editor as
// well; the typed text is then dropped and the reason shown.
void EditTextRuntime::stop_text(bool commit_edit)
{
    DrawingWidget& w = *widget;
    QString refusal;
    // There is no target while a text is still being picked, so leaving that stage neither commits
    // nor discards. This step must stay ahead of clear_fields, which empties the fields that
    // commit and discard read.
    if (w.edit_runtimes().edit_text_runtime->edit_text_target) {
        if (commit_edit)
            refusal = commit(w);
        else
            discard(w);
    }
    w.tools().stop(ToolId::edit_text);
    w.edit_runtimes().edit_text_runtime->edit_text_stage.reset();
    clear_fields(w);
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = false;
    caret_timer->stop();
    w.setAttribute(Qt::WA_InputMethodEnabled, false);
    w._update_hardware_cursor_for_modes();
    edit_runtime::clear_status(w);
    // Shown after the tool's prompt is cleared, which would otherwise wipe the message.
    if (!refusal.isEmpty())
        show_error(w, refusal);
    refresh_objects(w);
    w.update();
}

// Typing has already changed a drawing element without a history entry. Discarding puts its
// recorded text back, so the undo or redo that follows starts from the state the history knows.
void end_text_edit_before_history_step(DrawingWidget* canvas)
{
    if (!canvas || !canvas->tools().is(ToolId::edit_text) || !canvas->edit_runtimes().edit_text_runtime)
        return;
    try {
        canvas->edit_runtimes().edit_text_runtime->stop_text(false);
    } catch (...) {
        // If the discard fails, the tool is at least stopped, and the history step can go on.
        canvas->tools().stop(ToolId::edit_text);
    }
}

void EditTextRuntime::show_status()
{
    const bool target = widget->edit_runtimes().edit_text_runtime->edit_text_stage && *widget->edit_runtimes().edit_text_runtime->edit_text_stage == QLatin1String("target");
    edit_runtime::show_status(*widget, target ? PICK_PROMPT : EDIT_PROMPT);
}

void EditTextRuntime::blink()
{
    // The tool can be switched off without stop_text; the timer then stops itself at its next
    // tick.
    if (!editing(*widget)) {
        caret_timer->stop();
        return;
    }
    widget->edit_runtimes().edit_text_runtime->edit_text_cursor_visible = !widget->edit_runtimes().edit_text_runtime->edit_text_cursor_visible;
    widget->update();
}

// An element takes the new text at once, so the plan shows it while typing. A point label waits
// for commit: a half-typed name may be empty or taken, and each key would otherwise rename the
// point. If the write fails, the buffer still keeps the text.
void EditTextRuntime::_set_buffer(const QString& value)
{
    widget->edit_runtimes().edit_text_runtime->edit_text_buffer = value;
    if (widget->edit_runtimes().edit_text_runtime->edit_text_key && is_point_label_text_key(*widget->edit_runtimes().edit_text_runtime->edit_text_key))
        return;
    if (widget->edit_runtimes().edit_text_runtime->edit_text_target)
        try {
            widget->edit_runtimes().edit_text_runtime->edit_text_target->set_text(value);
            widget->_invalidate_layer_caches(false);
        } catch (...) {
        }
}

// Gives the selection in ascending order and within the buffer: (5, 2) over four characters
// becomes (2, 4). An empty range counts as no selection.
std::optional<std::pair<int, int>> EditTextRuntime::_selected_range() const
{
    if (!widget->edit_runtimes().edit_text_runtime->edit_text_selection)
        return std::nullopt;
    const int n = widget->edit_runtimes().edit_text_runtime->edit_text_buffer.size();
    int a = std::clamp(widget->edit_runtimes().edit_text_runtime->edit_text_selection->first, 0, n);
    int b = std::clamp(widget->edit_runtimes().edit_text_runtime->edit_text_selection->second, 0, n);
    if (a > b)
        std::swap(a, b);
    if (a == b)
        return std::nullopt;
    return std::make_pair(a, b);
}

void EditTextRuntime::_insert(const QString& text)
{
    QString t = widget->edit_runtimes().edit_text_runtime->edit_text_buffer;
    int c = std::clamp(widget->edit_runtimes().edit_text_runtime->edit_text_cursor_index, 0, int(t.size()));
    // The selected part is replaced: "12.50" with (0, 2) selected and "7" typed becomes "7.50",
    // with the caret at 1.
    if (const auto sel = _selected_range()) {
        t.remove(sel->first, sel->second - sel->first);
        c = sel->first;
    }
    t.insert(c, text);
    widget->edit_runtimes().edit_text_runtime->edit_text_cursor_index = c + text.size();
    widget->edit_runtimes().edit_text_runtime->edit_text_selection.reset();
    _set_buffer(t);
}

namespace {

// Backspace (forward false) and Delete: a selection goes; else one character beside the caret.
void erase(EditTextRuntime& rt, DrawingWidget& w, bool forward)
{
    QString t = w.edit_runtimes().edit_text_runtime->edit_text_buffer;
    int& c = w.edit_runtimes().edit_text_runtime->edit_text_cursor_index;
    if (const auto sel = rt._selected_range()) {
        t.remove(sel->first, sel->second - sel->first);
        c = sel->first;
    } else if (!forward && c > 0) {
        // The caret steps back first and the character now at its right goes: "abc" with the caret
        // at 2 becomes "ac" with the caret at 1. Delete leaves the caret in place.
        t.remove(--c, 1);
    } else if (forward && c < t.size()) {
        t.remove(c, 1);
    } else {
        // Backspace at the start or Delete at the end changes nothing, so the element is not
        // written again.
        return;
    }
    w.edit_runtimes().edit_text_runtime->edit_text_selection.reset();
    rt._set_buffer(t);
}

void after_key(DrawingWidget& w)
{
    // The caret may be in the dark half of its blink; after a key it should be seen at its new
    // place at once.
    w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = true;
    refresh_objects(w);
    w.update();
}

} // namespace

// Returns true when the key is used up. While a text is being picked that holds for Esc alone, and
// other keys go on to the caller.
bool EditTextRuntime::handle_key_press(QKeyEvent* event)
{
    DrawingWidget& w = *widget;
    if (!w.tools().is(ToolId::edit_text))
        return false;
    const int key = event->key();
    if (!editing(w)) {
        if (key != Qt::Key_Escape)
            return false;
        stop_text(false);
        return true;
    }
    if (!w.edit_runtimes().edit_text_runtime->edit_text_target)
        return true;
    const int n = w.edit_runtimes().edit_text_runtime->edit_text_buffer.size();
    // A reference to the field itself, so the arrow cases below move the real caret. The clamp
    // makes it valid for erase, which does not check the range.
    int& c = w.edit_runtimes().edit_text_runtime->edit_text_cursor_index;
    c = std::clamp(c, 0, n);
    switch (key) {
    case Qt::Key_Return:
    // These cases return directly, since stop_text has cleared the fields and done its own
    // refresh.
    case Qt::Key_Enter: stop_text(true); return true;
    case Qt::Key_Escape: stop_text(false); return true;
    // An arrow drops the selection and moves one place from the caret, not to the selection's
    // edge. After a double click the caret is at the end, so Left puts it before the last
    // character.
    case Qt::Key_Left: c = std::max(0, c - 1); w.edit_runtimes().edit_text_runtime->edit_text_selection.reset(); break;
    case Qt::Key_Right: c = std::min(n, c + 1); w.edit_runtimes().edit_text_runtime->edit_text_selection.reset(); break;
    case Qt::Key_Backspace: erase(*this, w, false); break;
    case Qt::Key_Delete:
    case Qt::Key_Insert: erase(*this, w, true); break;
    default:
        // Keys without usable text, such as a lone Shift, are left to the caller.
        if (!edit_text_insertable(event->text()))
            return false;
        _insert(event->text());
    }
    after_key(w);
    return true;
}

bool EditTextRuntime::handle_mouse_press(QMouseEvent* event)
{
    DrawingWidget& w = *widget;
    // The stop callback commits while a text is being edited and merely leaves the tool while one
    // is being picked.
    if (tool_press_head(w.tools().view(), *event, [&] { stop_text(editing(w)); }))
        return true;
    const QPointF pos = event->localPos();
    if (!editing(w)) {
        const CanvasScene::SceneObjectRef o = w.scene()._find_nearest_scene_object(pos);
        // A miss shows a message and keeps the tool in the picking stage. The press counts as
        // handled either way.
        if (!o || o->key.kind.isEmpty() || !_begin_editing(o->key))
            edit_runtime::show_status(w, NO_TEXT, 3000);
        return true;
    }
    // During an edit a press moves the caret and drops the selection; it does not switch to
    // another text. Without a layout the caret stays.
    if (const std::optional<int> i = w._edit_text_cursor_index_from_screen(pos)) {
        w.edit_runtimes().edit_text_runtime->edit_text_cursor_index = *i;
        w.edit_runtimes().edit_text_runtime->edit_text_selection.reset();
        w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = true;
        w.update();
    }
    return true;
}

bool EditTextRuntime::handle_mouse_double_click(QMouseEvent* event)
{
    DrawingWidget& w = *widget;
    if (event->button() != Qt::LeftButton || !editing(w))
        return false;
    // The index itself is not used; it just shows that the text can be laid out. The whole buffer
    // is selected, and the caret stays hidden until the next blink.
    if (w._edit_text_cursor_index_from_screen(event->localPos())) {
        const int n = w.edit_runtimes().edit_text_runtime->edit_text_buffer.size();
        w.edit_runtimes().edit_text_runtime->edit_text_selection = std::make_pair(0, n);
        w.edit_runtimes().edit_text_runtime->edit_text_cursor_index = n;
        w.edit_runtimes().edit_text_runtime->edit_text_cursor_visible = false;
        w.update();
    }
    return true;
}

bool _handle_edit_text_mouse_double_click(DrawingWidget& w, QMouseEvent* event)
{
    return w.edit_runtimes().edit_text_runtime->handle_mouse_double_click(event);
}

bool _handle_edit_text_key_press(DrawingWidget& w, QKeyEvent* event)
{
    return w.edit_runtimes().edit_text_runtime->handle_key_press(event);
}

// Composed input (Chinese, for one) arrives committed, and goes in like a typed key's text.
bool edit_text_input_method_event(DrawingWidget& w, QInputMethodEvent* event)
{
    if (!editing(w) || !w.edit_runtimes().edit_text_runtime->edit_text_target)
        return false;
    const QString text = event->commitString();
    // Subject to the same test as typed keys. The event is accepted even when its text is refused,
    // so it is not passed on.
    if (edit_text_insertable(text)) {
        w.edit_runtimes().edit_text_runtime->_insert(text);
        after_key(w);
    }
    event->accept();
    return true;
}

std::optional<QVariant> edit_text_input_method_query(const DrawingWidget& w, Qt::InputMethodQuery query)
{
    // Nothing means that this editor has no answer to the query, as when no text is being edited.
    if (!editing(w))
        return std::nullopt;
    if (query == Qt::ImEnabled)
        return QVariant(true);
    if (query != Qt::ImCursorRectangle)
        return std::nullopt;
    // The layout helpers take a non-const canvas, while Qt's query comes in through a const one.
    DrawingWidget& canvas = const_cast<DrawingWidget&>(w);
    const std::optional<Layout> l = edit_text_layout(canvas, canvas._build_scene_state());
    if (!l)
        return std::nullopt;
    const QFontMetricsF m(l->font);
    const double x = m.horizontalAdvance(l->text.left(std::clamp(w.edit_runtimes().edit_text_runtime->edit_text_cursor_index, 0, int(l->text.size()))));
    QTransform t;
    t.translate(l->anchor.x(), l->anchor.y());
    t.rotate(l->rotation);
    // The caret's box in widget pixels, which input methods use to place their window beside it.
    // Rotated text gives the upright box around the turned caret: at 90 degrees a box 1 wide and
    // 20 high becomes about 20 wide and 1 high.
    return QVariant(t.mapRect(QRectF(x, -l->ascent, 1.0, l->ascent + l->descent)).toAlignedRect());
}
