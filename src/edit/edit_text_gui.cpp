/*
 * Turns a scene key into a target whose two functions read and write one text of the project, and
 * wraps a finished edit as an undoable command. A "draw" key leads to an entry of an element's
 * data, a "point_label" key to a point's name, height or annotation. The lookup happens once, when
 * the target is made; the functions keep the element or point itself, so they still reach it after
 * a rename. The command writes through the same functions in both directions, so an undone rename
 * also moves label records and selected keys back.
 */
#include "edit/edit_text_gui.h"

#include "app/workbench.h"
#include "canvas/canvas_tool_view_gui.h"
#include "model/numbers.h"
#include "model/point.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_style_overrides.h"

#include <QSet>

#include <cmath>
#include <stdexcept>

namespace {

// Compared with the lower-cased element type, so new entries must be in lower case.
const QSet<QString>& types_with_text_part()
{
    static const QSet<QString> s{"floor_height_mark", "floor_height",     "floor_mark", "floor_level_mark",
                                 "slope_height_mark", "slope_height",     "slope_mark"};
    return s;
}

// The data entry of a drawing element that a key edits, or nothing.
std::optional<QString> draw_text_entry(const QString& type, const SceneObjectKey& key)
{
    // A key with one item names the whole element, and just the two plain text types have a text
    // to edit there. Longer keys name a part in item 1.
    if (key.items.size() == 1)
        return (type == "text" || type == "stationing_text") ? std::optional<QString>("text") : std::nullopt;
    const std::optional<QString> part = key_text(key, 1);
    if (!part)
        return std::nullopt;
    if (type == "coord_leader" && (*part == "north_text" || *part == "east_text"))
        return part;
    if (types_with_text_part().contains(type) && *part == "text")
        return part;
    if ((type == "water_edge_mark" || type == "water_edge" || type == "water_level_mark") &&
        (*part == "top_text" || *part == "bottom_text"))
        return part;
    return std::nullopt;
}

// Key items hold signed integers, so the uid is cast before comparing. Empty list slots are
// skipped.
DrawElementPtr element_of_id(Workbench& wb, qint64 id)
{
    for (const DrawElementPtr& e : wb.project().draw_elements)
        if (e && static_cast<qint64>(e->uid) == id)
            return e;
    return nullptr;
}

std::shared_ptr<TextEditTarget> draw_target(Workbench& wb, const SceneObjectKey& key)
{
    const std::optional<qint64> id = key_int(key, 0);
    if (!id)
        return nullptr;
    const DrawElementPtr e = element_of_id(wb, *id);
    if (!e || e->data.empty())
        return nullptr;
    const std::optional<QString> entry = draw_text_entry(e->element_type.toLower(), key);
    if (!entry)
        return nullptr;
    auto t = std::make_shared<TextEditTarget>();
    t->key = key;
    t->element = e;
    const QString name = *entry;
    // A missing or null entry reads as an empty text. Reals use 17 significant digits, enough to
    // give back the same double: 0.1 reads as 0.10000000000000001.
    t->get_text = [e, name] {
        const DataValue* v = e->data.find(name);
        if (!v || v->is_null())
            return QString();
        if (v->is_text())
            return v->as_text();
        if (v->is_int())
            return QString::number(v->as_int());
        return v->is_real() ? QString::number(v->as_real(), 'g', 17) : QString();
    };
    // The entry is stored as text, whatever type it held before.
    t->set_text = [e, name](const QString& text) { e->data.set(name, DataValue(text)); };
    return t;
}

PointPtr first_point_named(Workbench& mw, const QString& name)
{
    for (const PointPtr& p : mw.project().points)
        if (p && p->name == name)
            return p;
    return nullptr;
}

// The label's offset and style records follow the point to its new name.
void carry_label_records(Project& project, const QString& from, const QString& to)
{
    if (project._point_label_offsets_world.contains(from)) {
        // Read before the old name's entry is reset, since the value is passed on to the new name.
        const QPointF offset = project._point_label_offsets_world.value(from);
        project.set_point_label_offset(from, std::nullopt);
        project.set_point_label_offset(to, offset);
    }
    SceneStyleOverrideMap& map = project.scene_object_style_overrides;
    if (!map.has_point_label_records(from))
        return;
    // The names sit inside the keys, so the entries are copied out, rekeyed and assigned back as a
    // whole. Styles and the other key items stay as they were.
    std::vector<SceneStyleOverrideMap::Entry> entries = map.entries();
    for (auto& [key, style] : entries)
        if (key.kind == QLatin1String("point_label") && key_text(key, 0) == from)
            key.items[0] = to;
    map.assign(std::move(entries));
}

// The selection names points by name: its keys of the point and its label follow the
// point to its new name, unless another point still has the old one.
void carry_selection(Workbench& mw, const QString& from, const QString& to)
{
    std::vector<SceneObjectKey>* selection = mw.scene_keyed_state().selection;
    // Called after the point has its new name, so a hit here is a different point that shares the
    // old one; the keys then stay with it.
    if (!selection || first_point_named(mw, from))
        return;
    for (SceneObjectKey& k : *selection)
        if ((k.kind == QLatin1String("point") || k.kind == QLatin1String("point_label")) && !k.items.empty() &&
            key_text(k, 0) == from)
            k.items[0] = to;
}

// Every check comes before the first change, so a refused name leaves the point, its records and
// the selection untouched.
void rename_point(Workbench& mw, const PointPtr& p, const QString& text)
{
    const QString name = text.trimmed();
    // Must come before the duplicate check, which would otherwise find the point itself and refuse
    // its own name.
    if (name == p->name)
        return;
    if (name.isEmpty())
        throw std::runtime_error(mw.tr("Имя точки не может быть пустым.", "The point name cannot be empty.",
                                        "點名不能為空。").toStdString());
    if (first_point_named(mw, name))
        throw std::runtime_error(mw.tr("Точка с таким именем уже есть.", "A point with this name already exists.",
                                        "已存在同名的點。").toStdString());
    const QString old = p->name;
    p->name = name;
    carry_label_records(mw.project(), old, name);
    carry_selection(mw, old, name);
}

// Needs both the point name and the part in the key; an unknown part gives no target. Where
// several points share the name, the first in the list is taken.
std::shared_ptr<TextEditTarget> label_target(Workbench* mw, const SceneObjectKey& key)
{
    const std::optional<QString> name = key_text(key, 0), part = key_text(key, 1);
    if (!name || !part)
        return nullptr;
    const PointPtr p = first_point_named(*mw, *name);
    if (!p)
        return nullptr;
    auto t = std::make_shared<TextEditTarget>();
    t->key = key;
    if (*part == "name") {
        t->get_text = [p] { return p->name; };
        t->set_text = [mw, p](const QString& s) { rename_point(*mw, p, s); };
    } else if (*part == "height") {
        // Two decimals are shown, so a height of 12.3456 reads as "12.35", and writing that text
        // back would store 12.35.
        t->get_text = [p] { return QString::number(p->height, 'f', 2); };
        t->set_text = [p](const QString& s) {
            if (const std::optional<double> h = parse_label_height(s))
                p->height = *h;
        };
    } else if (*part == "desc") {
        t->get_text = [p] { return p->annotation; };
        t->set_text = [p](const QString& s) { p->annotation = s; };
    } else {
        return nullptr;
    }
    return t;
}

} // namespace

bool is_point_label_text_key(const SceneObjectKey& key)
{
    return key.kind == QLatin1String("point_label") && key.items.size() >= 2;
}

std::shared_ptr<TextEditTarget> editable_text_target(Workbench* wb, const SceneObjectKey& key)
{
    if (!wb || key.kind.isEmpty() || key.items.empty())
        return nullptr;
    if (key.kind == QLatin1String("draw"))
        return draw_target(*wb, key);
    if (is_point_label_text_key(key))
        return label_target(wb, key);
    return nullptr;
}

// Builds the full target just to test it, so the answer cannot differ from what an edit would get.
bool is_editable_text_key(Workbench* wb, const SceneObjectKey& key)
{
    return editable_text_target(wb, key) != nullptr;
}

std::optional<double> parse_label_height(const QString& text)
{
    QString s = text.trimmed();
    // A decimal comma is accepted: "12,5" gives 12.5.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (s.isEmpty() || s == "-" || s == "." || s == "-.")
        return std::nullopt;
    const std::optional<double> v = parse_real(s);
    if (!v || !std::isfinite(*v))
        throw std::runtime_error("height is not a number");
    return v;
}

bool edit_text_insertable(const QString& text)
{
    // Control codes are refused first, so the text of Tab or Enter does not get in. A lone space
    // needs its own test below because trimming leaves it empty; two spaces are refused.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return text == QLatin1String(" ") || !text.trimmed().isEmpty();
}

EditTextCommand::EditTextCommand(Workbench* wb, std::shared_ptr<TextEditTarget> t, QString before, QString after)
    : Command(wb ? wb->tr("Редактировать текст", "Edit text", "編輯文字") : QStringLiteral("Edit text")),
      workbench(wb), target(std::move(t)), before_text(std::move(before)), after_text(std::move(after))
{
}

void EditTextCommand::_set_text(const QString& text)
{
    // A refusal thrown here leaves before the canvas is touched. Without a workbench or a view the
    // text is still written.
    target->set_text(text);
    CanvasToolView* view = workbench ? canvas_tool_view_of(*workbench) : nullptr;
    if (!view)
        return;
    // A failed invalidation must not make the step itself fail; the repaint follows either way.
    try {
        view->invalidate_layer_images();
        view->invalidate_selectable_objects();
        view->invalidate_scene_order();
    } catch (...) {
    }
    view->repaint();
}

void record_text_edit(Workbench* wb, std::shared_ptr<TextEditTarget> target, const QString& before_text,
                      const QString& after_text)
{
    if (!target || !wb || before_text == after_text)
        return;
    wb->record_manual_command(std::make_unique<EditTextCommand>(wb, std::move(target), before_text, after_text));
}
