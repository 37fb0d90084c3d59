// The in-place text editor: pick a text (or have one selected), type into it where it
// stands, Enter or the right button commits one undo entry, Esc puts the old text back.
#include "edit/edit_tools.h"

#include "app/point_commands.h"
#include "app/workbench.h"
#include "edit/edit_text_gui.h"
#include "input/tools/drawing_figures.h"
#include "model/point.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "selection/scene_style_overrides.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// PICK_PROMPT shows while a text is still to be picked, EDIT_PROMPT once one is open; show_status
// chooses by edit_text_stage. NO_TEXT answers a click that opened nothing, and NOT_A_HEIGHT is the
// refusal commit_height hands back.
const Tr3 PICK_PROMPT{"Выберите текст для редактирования", "Select text to edit", "請選擇要編輯的文字"};
const Tr3 EDIT_PROMPT{"Редактирование текста: ввод, Backspace/Delete, стрелки; Enter или ПКМ - завершить",
                      "Editing text: type, Backspace/Delete, arrows; Enter or RMB to finish",
                      "編輯文字：輸入、退格/刪除、方向鍵；Enter 或右鍵完成"};
const Tr3 NO_TEXT{"Текст не найден.", "No text found.", "未找到文字。"};
const Tr3 NOT_A_HEIGHT{"Высота должна быть числом.", "The height must be a number.", "高程必須是數字。"};

// Part 1 of a point label's key tells which of its texts is meant. Height is singled out because
// commit must parse it as a number instead of storing the typed string.
bool is_height_key(const SceneObjectKey& key)
{
    return is_point_label_text_key(key) && key_text(key, 1) == QStringLiteral("height");
}

QFont label_font(const SceneObject& o)
{
    QFont f(QStringLiteral("Arial Narrow"));
    f.setItalic(o.italic);
    // The floor of 4 px is applied before rounding, so 2.3 becomes 4 and 7.5 becomes 8.
    f.setPixelSize(int(std::lround(std::max(o.font_px, 4.0))));
    return f;
}

// A missing or non-numeric value reads as 0.0, which element_font takes as "not set" and answers
// with its fallbacks.
double text_number(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    return v && v->is_number() ? v->to_double() : 0.0;
}

// Null counts as absent and gives def, while a stored false does override a default of true.
bool style_flag(const DataMap& m, const char* key, bool def)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    return v && !v->is_null() ? v->truthy() : def;
}

// The font a drawing text is edited in: its style's, at the frame's scale.
QFont element_font(const Workbench* wb, const DrawElement& e, const SceneState& state)
{
    const DataMap style = wb ? draw_text_style_map(wb->project().scene_object_style_overrides, e)
                             : draw_text_style_map_from(e.data, DataMap());
    bool ok = false;
    // A survey scale of 500 gives k = 0.5, so the default height below is 2.0 * 0.5 = 1.0. With no
    // workbench, or a scale that isn't a number, ok stays false and k is 1.0.
    double k = wb ? wb->project().survey_scale.toDouble(&ok) / 1000.0 : 1.0;
    if (!ok)
        k = 1.0;
    const bool stationing = e.element_type.toLower() == QLatin1String("stationing_text");
    double h = text_number(style, "font_size_m");
    // A stationing text whose style has no size falls back to the size in its own data before the
    // fixed default applies.
    if (stationing && h == 0.0)
        h = text_number(e.data, "font_size");
    if (h == 0.0)
        h = stationing ? 3.0 : 2.0 * k;
    QFont f;
    const DataValue* family = style.find(QStringLiteral("font_family"));
    f.setFamily(family && family->is_text() && !family->as_text().isEmpty() ? family->as_text()
                                                                            : QStringLiteral("Arial Narrow"));
    // Height times frame scale gives pixels, held to 4..64: a height of 2 is 10 px at scale 5, but
    // 64 px, not 200, at scale 100. A zero scale ends at the 4 px floor.
    f.setPixelSize(int(std::lround(std::clamp(h * std::max(state.scale, 1e-6), 4.0, 64.0))));
    f.setBold(style_flag(style, "font_bold", false));
    // Italic is the default for drawing texts other than stationing ones, unless the style says
    // otherwise.
    f.setItalic(style_flag(style, "font_italic", !stationing));
    f.setUnderline(style_flag(style, "font_underline", false));
    return f;
}

// Where the edited text stands: the anchor is in view coordinates, the rotation in degrees, and
// width, ascent and descent are measured from the anchor along and across the unrotated baseline.
// Overlay, click handling and input method query share it, so they agree on where the caret is.
struct Layout {
    QPointF anchor;
    double rotation = 0.0;
    QFont font;
    QString text;
    double width = 0.0, ascent = 0.0, descent = 0.0;
};

// The buffer laid out where the edited text's object stands in that frame.
std::optional<Layout> layout_of(const EditTextTool& t, CanvasToolView& view, const SceneState& state)
{
    if (!state.valid || !t.edit_text_key)
        return std::nullopt;
    std::shared_ptr<const SceneObject> o;
    try {
        // A failed lookup counts as no layout, and callers then draw or move nothing.
        o = view.object_of(*t.edit_text_key, state);
    } catch (...) {
        return std::nullopt;
    }
    if (!o || o->shape != QLatin1String("text"))
        return std::nullopt;
    Layout l;
    // A drawing text takes its font from its style, a label from the scene object's own size and
    // slant.
    l.font = t.edit_text_element ? element_font(t.workbench(), *t.edit_text_element, state) : label_font(*o);
    const QFontMetricsF m(l.font);
    // The buffer is measured, not the object's text, because a point label's typing isn't in the
    // model until commit.
    l.text = t.edit_text_buffer;
    // An emptied text still gets a width, 6 px for a 10 px font, so its frame doesn't collapse.
    l.width = std::max(m.horizontalAdvance(l.text), 0.6 * l.font.pixelSize());
    l.anchor = o->anchor;
    l.rotation = o->rotation_deg;
    l.ascent = m.ascent();
    l.descent = m.descent();
    return l;
}

} // namespace

EditTextTool::EditTextTool(Workbench* workbench, CanvasToolView& view)
    : CanvasTool(workbench, view)
{
    // timer_context_ is both the timer's parent and the connection's context, so its destruction
    // deletes the timer and ends the calls into this object.
    caret_timer = new QTimer(&timer_context_);
    caret_timer->setSingleShot(false);
    caret_timer->setInterval(550);
    QObject::connect(caret_timer, &QTimer::timeout, &timer_context_, [this] { blink(); });
}

EditTextTool::~EditTextTool() = default;

bool EditTextTool::active() const { return view().active_tool_is(ToolId::edit_text); }

// The tool can be active without editing: in the "target" stage it is still waiting for a pick.
bool EditTextTool::editing() const
{
    return active() && edit_text_stage && *edit_text_stage == QLatin1String("editing");
}

// The pointer leads into edit_text_key, so it holds only until that key is reset or replaced.
const SceneObjectKey* EditTextTool::edited_label_key() const
{
    return active() && edit_text_key && edit_text_key->kind == QLatin1String("point_label") ? &*edit_text_key
                                                                                            : nullptr;
}

// Stage and caret visibility are left alone; start_text and stop_text set those themselves.
void EditTextTool::clear_fields()
{
    edit_text_key.reset();
    edit_text_target.reset();
    edit_text_element.reset();
    edit_text_original.clear();
    edit_text_buffer.clear();
    edit_text_cursor_index = 0;
    edit_text_selection.reset();
}

void EditTextTool::refresh_objects()
{
    try {
        view().invalidate_selectable_objects();
        view().invalidate_scene_order();
    } catch (...) {
    }
}

// A height goes through the point-height command, so the TIN upkeep patches the contours
// and an undo gives back the exact previous height. Gives the refusal text, if any.
QString EditTextTool::commit_height(const QString& text)
{
    std::optional<double> h;
    try {
        // Text that can't be parsed gives the refusal. An empty result is no error: the edit ends
        // below with the height unchanged.
        h = parse_label_height(text);
    } catch (const std::exception&) {
        return tr(NOT_A_HEIGHT);
    }
    const std::optional<QString> name = key_text(*edit_text_key, 0);
    if (!h || !workbench() || !name)
        return {};
    // Part 0 of the key is matched against point names, and the first match ends the search. An
    // equal height runs no command, so no empty undo entry appears.
    for (const PointPtr& p : workbench()->project().points)
        if (p && p->name == *name) {
            if (p->height != *h)
                workbench()->execute_command(std::make_unique<EditPointHeightCommand>(p, *h));
            return {};
        }
    return {};
}

// Needs edit_text_target set, which stop_text checks. The result is the refusal to show; an empty
// string means the edit went through or changed nothing.
QString EditTextTool::commit()
{
    const std::shared_ptr<TextEditTarget> target = edit_text_target;
    const QString before = edit_text_original, after = edit_text_buffer;
    if (before == after)
        return {};
    if (is_height_key(target->key))
        return commit_height(after);
    try {
        target->set_text(after);
    } catch (const std::exception& e) {
        // _set_buffer has been writing a drawing element's text while it was typed, so a refused
        // commit must put the earlier text back.
        if (target->element)
            target->set_text(before);
        return QString::fromUtf8(e.what());
    }
    // The new text is already in place here; recording comes last so that a refused text leaves no
    // undo entry.
    record_text_edit(workbench(), target, before, after);
    return {};
}

// Gives a drawing element back the text it had when editing began. A point label needs nothing,
// since its typing stayed in the buffer.
void EditTextTool::discard()
{
    if (edit_text_target->element)
        try {
            edit_text_target->set_text(edit_text_original);
        } catch (...) {
        }
}

std::optional<int> EditTextTool::caret_index_at(const QPointF& pos)
{
    const std::optional<Layout> l = layout_of(*this, view(), view().scene_state());
    if (!l)
        return std::nullopt;
    const double r = l->rotation * M_PI / 180.0;
    const QPointF d = pos - l->anchor;
    // Projects the click onto the rotated baseline and drops the distance across it. With the
    // anchor at (100, 100) and a rotation of 90, a click at (100, 130) has d = (0, 30) and x = 30.
    const double x = d.x() * std::cos(r) + d.y() * std::sin(r);
    if (x <= 0)
        return 0;
    const QFontMetricsF m(l->font);
    return drawing_figures::caret_index_at(l->text, x, 0.0, 1.0, [&m](const QString& row, int n) {
        return m.horizontalAdvance(row.left(n));
    });
}

// Draws only the selection, frame and caret over the text, not the text itself.
void EditTextTool::draw_overlay(QPainter& p, const SceneState& state)
{
    if (!editing())
        return;
    const std::optional<Layout> l = layout_of(*this, view(), state);
    if (!l)
        return;
    const QFontMetricsF m(l->font);
    const int n = l->text.size();
    auto adv = [&](int i) { return m.horizontalAdvance(l->text.left(std::clamp(i, 0, n))); };
    const bool dark = workbench() && workbench()->is_dark_theme();
    p.save();
    // Moving to the anchor before rotating makes the text turn about its anchor; from here on y =
    // 0 is the baseline.
    p.translate(l->anchor);
    p.rotate(l->rotation);
    if (const auto sel = _selected_range()) {
        const double a = adv(sel->first), b = adv(sel->second);
        p.fillRect(QRectF(a, -l->ascent, std::max(b - a, 1.0), l->ascent + l->descent),
                   dark ? QColor(220, 220, 220, 170) : QColor(30, 30, 30, 170));
    }
    QPen frame(QColor(0, 120, 255), 1, Qt::DashLine);
    // A cosmetic pen stays one pixel wide whatever scale the painter has.
    frame.setCosmetic(true);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(-4, -l->ascent - 4, l->width + 8, l->ascent + l->descent + 8));
    if (edit_text_cursor_visible) {
        QPen caret(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 1);
        caret.setCosmetic(true);
        p.setPen(caret);
        const double x = adv(edit_text_cursor_index);
        p.drawLine(QPointF(x, -l->ascent), QPointF(x, l->descent));
    }
    p.restore();
}

// Exactly one editable text in the selection opens at once, even with other objects selected
// beside it. With none, or with several, the tool waits in the "target" stage for a click.
void EditTextTool::start_text()
{
    std::vector<SceneObjectKey> editable;
    for (const SceneObjectKey& k : selected_keys())
        if (is_editable_text_key(workbench(), k))
            editable.push_back(k);
    view().stop_all_tools();
    if (editable.size() == 1 && _begin_editing(editable.front()))
        return;
    view().activate_tool(ToolId::edit_text);
    edit_text_stage = QStringLiteral("target");
    clear_fields();
    edit_text_cursor_visible = true;
    selected_keys().clear();
    view().invalidate_selectable_objects();
    view().update_cursor();
    show_status();
    view().repaint();
}

// Returns false before touching any state when the key has no editable target, so a failed pick
// leaves the tool as it was.
bool EditTextTool::_begin_editing(const SceneObjectKey& key)
{
    const std::shared_ptr<TextEditTarget> target = editable_text_target(workbench(), key);
    if (!target)
        return false;
    // A pick in the target stage keeps the mode; a start makes it the active one.
    if (!active())
        view().activate_tool(ToolId::edit_text);
    edit_text_stage = QStringLiteral("editing");
    edit_text_key = key;
    edit_text_target = target;
    edit_text_element = target->element;
    // The original is kept for the whole edit: commit compares against it and discard restores it.
    edit_text_original = target->get_text();
    edit_text_buffer = edit_text_original;
    edit_text_cursor_index = 0;
    edit_text_selection.reset();
    edit_text_cursor_visible = true;
    selected_keys() = {key};
    view().invalidate_selectable_objects();
    view().set_input_method_enabled(true);
    view().update_cursor();
    show_status();
    caret_timer->start();
    view().repaint();
    return true;
}

// The one way out of both stages. Commit or discard must run before clear_fields, as they read the
// target, original and buffer; in the target stage there is no target and the tool simply closes.
void EditTextTool::stop_text(bool commit_edit)
{
    QString refusal;
    if (edit_text_target) {
        if (commit_edit)
            refusal = commit();
        else
            discard();
    }
    view().deactivate_tool(ToolId::edit_text);
    edit_text_stage.reset();
    clear_fields();
    edit_text_cursor_visible = false;
    caret_timer->stop();
    view().set_input_method_enabled(false);
    view().update_cursor();
    try {
        status(QString());
    } catch (...) {
    }
    // Shown after the prompt is cleared, or the clearing would wipe the refusal.
    if (!refusal.isEmpty())
        status(refusal);
    refresh_objects();
    view().repaint();
}

// Drops an open edit, so half-typed text written into a drawing element is taken back first. If
// stopping throws, the tool is still deactivated.
void EditTextTool::end_before_history_step()
{
    if (!active())
        return;
    try {
        stop_text(false);
    } catch (...) {
        view().deactivate_tool(ToolId::edit_text);
    }
}

void EditTextTool::show_status()
{
    const bool target = edit_text_stage && *edit_text_stage == QLatin1String("target");
    status(target ? PICK_PROMPT : EDIT_PROMPT);
}

void EditTextTool::blink()
{
    // The timer stops itself at the first tick after editing has ended.
    if (!editing()) {
        caret_timer->stop();
        return;
    }
    edit_text_cursor_visible = !edit_text_cursor_visible;
    view().repaint();
}

void EditTextTool::_set_buffer(const QString& value)
{
    edit_text_buffer = value;
    // A point label's text waits in the buffer until commit; other targets are updated as you
    // type.
    if (edit_text_key && is_point_label_text_key(*edit_text_key))
        return;
    if (edit_text_target)
        try {
            // If the target refuses the value, the buffer keeps it, and commit tries again and
            // reports the refusal.
            edit_text_target->set_text(value);
            view().invalidate_layer_images();
        } catch (...) {
        }
}

// Gives the selection in order and within the buffer: with five characters, (7, 2) becomes (2, 5).
// An empty range such as (3, 3) counts as no selection.
std::optional<std::pair<int, int>> EditTextTool::_selected_range() const
{
    if (!edit_text_selection)
        return std::nullopt;
    const int n = edit_text_buffer.size();
    int a = std::clamp(edit_text_selection->first, 0, n);
    int b = std::clamp(edit_text_selection->second, 0, n);
    if (a > b)
        std::swap(a, b);
    if (a == b)
        return std::nullopt;
    return std::make_pair(a, b);
}

void EditTextTool::_insert(const QString& text)
{
    QString t = edit_text_buffer;
    int c = std::clamp(edit_text_cursor_index, 0, int(t.size()));
    // Typing replaces the selection: "xy" over 1..3 of "abcd" gives "axyd", with the caret at 3.
    if (const auto sel = _selected_range()) {
        t.remove(sel->first, sel->second - sel->first);
        c = sel->first;
    }
    t.insert(c, text);
    edit_text_cursor_index = c + text.size();
    edit_text_selection.reset();
    _set_buffer(t);
}

// Backspace (forward false) and Delete: a selection goes; else one character beside the caret.
void EditTextTool::erase(bool forward)
{
    QString t = edit_text_buffer;
    int& c = edit_text_cursor_index;
    if (const auto sel = _selected_range()) {
        t.remove(sel->first, sel->second - sel->first);
        c = sel->first;
    } else if (!forward && c > 0) {
        // The caret steps back first, then the character it now stands before goes: "abc" with the
        // caret at 2 becomes "ac" with the caret at 1.
        t.remove(--c, 1);
    } else if (forward && c < t.size()) {
        t.remove(c, 1);
    } else {
        return;
    }
    edit_text_selection.reset();
    _set_buffer(t);
}

void EditTextTool::after_key()
{
    // Shows the caret at once after a key, even if the blink had just hidden it.
    edit_text_cursor_visible = true;
    refresh_objects();
    view().repaint();
}

// True means the key was consumed. While a text is being picked only Esc is; while editing, keys
// whose text can't be inserted are passed on.
bool EditTextTool::key(const QKeyEvent& event)
{
    if (!active())
        return false;
    const int key = event.key();
    if (!editing()) {
        if (key != Qt::Key_Escape)
            return false;
        stop_text(false);
        return true;
    }
    if (!edit_text_target)
        return true;
    const int n = edit_text_buffer.size();
    int& c = edit_text_cursor_index;
    c = std::clamp(c, 0, n);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: stop_text(true); return true;
    case Qt::Key_Escape: stop_text(false); return true;
    // Arrows move from the caret and drop the selection; they don't jump to its edge.
    case Qt::Key_Left: c = std::max(0, c - 1); edit_text_selection.reset(); break;
    case Qt::Key_Right: c = std::min(n, c + 1); edit_text_selection.reset(); break;
    case Qt::Key_Backspace: erase(false); break;
    case Qt::Key_Delete:
    case Qt::Key_Insert: erase(true); break;
    default:
        if (!edit_text_insertable(event.text()))
            return false;
        _insert(event.text());
    }
    after_key();
    return true;
}

bool EditTextTool::press(const QMouseEvent& event)
{
    // The callback ends the tool, committing when a text is open and merely leaving the mode when
    // none is picked yet.
    if (tool_press_head(view(), event, [this] { stop_text(editing()); }))
        return true;
    const QPointF pos = event.localPos();
    if (!editing()) {
        const std::shared_ptr<const SceneObject> o = view().hit_test(pos);
        // A miss or an uneditable object only shows the message; the tool stays in the target
        // stage for another click.
        if (!o || o->key.kind.isEmpty() || !_begin_editing(o->key))
            status(tr(NO_TEXT), 3000);
        return true;
    }
    // While editing, a click anywhere moves the caret instead of picking another text.
    if (const std::optional<int> i = caret_index_at(pos)) {
        edit_text_cursor_index = *i;
        edit_text_selection.reset();
        edit_text_cursor_visible = true;
        view().repaint();
    }
    return true;
}

bool EditTextTool::double_click(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !editing())
        return false;
    // The index itself is unused; it only confirms that the text has a layout. The whole buffer is
    // then selected, and the caret stays hidden until the next blink.
    if (caret_index_at(event.localPos())) {
        const int n = edit_text_buffer.size();
        edit_text_selection = std::make_pair(0, n);
        edit_text_cursor_index = n;
        edit_text_cursor_visible = false;
        view().repaint();
    }
    return true;
}

// Composed input (Chinese, for one) arrives committed, and goes in like a typed key's text.
bool EditTextTool::input_method_event(QInputMethodEvent& event)
{
    if (!editing() || !edit_text_target)
        return false;
    // Only committed text is used; a composition still in progress leaves the buffer unchanged.
    const QString text = event.commitString();
    if (edit_text_insertable(text)) {
        _insert(text);
        after_key();
    }
    event.accept();
    return true;
}

// No value means the query isn't answered here: nothing is being edited, it is some other query,
// or the text has no layout.
std::optional<QVariant> EditTextTool::input_method_query(Qt::InputMethodQuery query)
{
    if (!editing())
        return std::nullopt;
    if (query == Qt::ImEnabled)
        return QVariant(true);
    if (query != Qt::ImCursorRectangle)
        return std::nullopt;
    const std::optional<Layout> l = layout_of(*this, view(), view().scene_state());
    if (!l)
        return std::nullopt;
    const QFontMetricsF m(l->font);
    const double x = m.horizontalAdvance(l->text.left(std::clamp(edit_text_cursor_index, 0, int(l->text.size()))));
    QTransform t;
    t.translate(l->anchor.x(), l->anchor.y());
    t.rotate(l->rotation);
    // Maps the caret into view coordinates, widened to whole pixels. With the anchor at (100,
    // 100), a rotation of 90, x = 30, ascent 10 and descent 3, the upright 1 by 13 caret becomes a
    // 13 by 1 rectangle at (97, 130).
    return QVariant(t.mapRect(QRectF(x, -l->ascent, 1.0, l->ascent + l->descent)).toAlignedRect());
}
