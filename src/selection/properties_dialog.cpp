/*
 * Shows the common style of the selected objects, lets the user edit it and turns the edits into
 * before and after data without writing to the project. The constructor builds the widgets, fills
 * them from the merged styles and keeps the shown values in opening_. build_changes compares the
 * widgets with opening_, so a field left alone changes nothing. Lengths are shown in paper
 * millimetres; text sizes and dash lengths are stored multiplied by k_. Whole drawing elements
 * change through their own data, other targets through the override map.
 */
#include "selection/properties_dialog.h"

#include "app/format_defaults.h"
#include "app/light_theme.h"
#include "app/text_font.h"
#include "app/workbench.h"
#include "chrome/format_dialog.h"
#include "model/scene_state.h"
#include "project/project.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "signs/line_sign_patterns.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These are the line styles the dialog can show; init_values treats any other stored value as
// solid.
const QStringList LINE_STYLE_CODES = {QStringLiteral("solid"), QStringLiteral("dash"), QStringLiteral("dash_dot"),
                                      QStringLiteral("dotted")};
using Rgb = std::array<int, 3>;

// A key of a part of a drawing element ("draw", uid, part).
bool is_part_key(const SceneObjectKey& key) { return is_properties_draw_key(key) && key.items.size() >= 2; }

bool is_linear_pattern_key(const SceneObjectKey& key) { return scene_keys::is_line_sign_family(key.kind); }

// One such key among the targets is enough to disable the line style and dash fields for the whole
// dialog.
bool is_fixed_pattern_key(const SceneObjectKey& key)
{
    return key.kind == QLatin1String("lines_networks") || key.kind == QLatin1String("lines_fences");
}

// Entries of over win, and keys found only in base stay. The base is taken by value, so the
// caller's map is not altered.
DataMap overlaid(DataMap base, const DataMap& over)
{
    for (const auto& [k, v] : over)
        base.set(k, v);
    return base;
}

// The detour through DataValue gives a copy whose nested lists and maps are not shared with the
// original.
DataMap deep(const DataMap& m) { return DataValue(m).deep_copy().as_map(); }

// A missing key, a value of another type and a number that is not finite all give nothing, so
// callers can put their default in with value_or.
std::optional<double> number_in(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    if (!v || !v->is_number() || !std::isfinite(v->to_double()))
        return std::nullopt;
    return v->to_double();
}

// Accepts a list of at least three numbers or a colour text that QColor understands. Numbers are
// truncated and then clamped, so (300, -5, 12.9) becomes (255, 0, 12). A single component that is
// not a number makes the whole colour black, as does a missing value; the two cannot be told apart
// afterwards.
Rgb normalize_color(const DataValue* v)
{
    if (v && v->is_list() && v->as_list().size() >= 3) {
        Rgb out{};
        for (std::size_t i = 0; i < 3; ++i) {
            const DataValue& c = v->as_list()[i];
            if (!c.is_number())
                return {0, 0, 0};
            out[i] = std::clamp(static_cast<int>(c.to_double()), 0, 255);
        }
        return out;
    }
    if (v && v->is_text() && QColor(v->as_text()).isValid()) {
        const QColor c(v->as_text());
        return {c.red(), c.green(), c.blue()};
    }
    return {0, 0, 0};
}

DataValue color_value(const Rgb& c) { return DataValue(DataList{DataValue(c[0]), DataValue(c[1]), DataValue(c[2])}); }

// The common value of numbers compared at 3 decimals; nothing for none or different ones.
std::optional<double> same_value(const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    // Rounding applies to the comparison only: 0.5001 and 0.5004 both round to 0.500 and count as
    // equal, and the first value, 0.5001, is returned as it is.
    const auto r = [](double v) { return std::nearbyint(v * 1000.0) / 1000.0; };
    for (double v : values)
        if (r(v) != r(values.front()))
            return std::nullopt;
    return values.front();
}

// Compares exactly, unlike same_value. An empty list gives nothing, just like differing values, so
// callers that need the distinction must test for emptiness themselves.
template <class T>
std::optional<T> same_of(const std::vector<T>& values)
{
    if (values.empty())
        return std::nullopt;
    for (const T& v : values)
        if (v != values.front())
            return std::nullopt;
    return values.front();
}

// Zero is the marker for differing values, because the spin box shows its special text at its
// minimum.
void set_spin_value_or_various(QDoubleSpinBox* spin, std::optional<double> value)
{
    if (!value) {
        spin->setValue(0.0);
        return;
    }
    // The value is clamped to the range of the box and rounded to its two decimals: 0.254 is shown
    // as 0.25. A value such as 0.004 rounds to zero and therefore shows the special text.
    const double shown = std::nearbyint(std::min(std::max(*value, 0.0), spin->maximum()) * 100.0) / 100.0;
    spin->setValue(shown);
}

// The test is against the zero marker, so a real zero cannot be entered through these fields; it
// reads as no value.
bool spin_various(const QDoubleSpinBox* spin) { return std::abs(spin->value()) < 1e-9; }

// The minimum must stay 0, since Qt shows the special value text only at the minimum and
// spin_various tests for it.
QDoubleSpinBox* make_spin(QWidget* parent, double maximum, const QString& various)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setDecimals(2);
    s->setRange(0.0, maximum);
    s->setSingleStep(DIMENSION_STEP_MM);
    s->setSpecialValueText(various);
    return s;
}

} // namespace

QStringList _load_project_fonts()
{
    // These two names are offered even when the font folder is missing; in that case they are
    // returned in this order, unsorted.
    QStringList fonts = {QStringLiteral("Arial Narrow"), QStringLiteral("Arial")};
    if (!QDir(program_font_folder()).exists())
        return fonts;
    // Duplicates are compared with case, while the sort below ignores it.
    for (const QString& family : program_font_families())
        if (!family.isEmpty() && !fonts.contains(family))
            fonts << family;
    std::sort(fonts.begin(), fonts.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return fonts;
}

// ---- The dialog ---------------------------------------------------------------------------

EditSelectPropertiesDialog::EditSelectPropertiesDialog(Workbench& workbench, CanvasToolView& view,
                                                       std::vector<PropertiesTarget> targets, int skipped_count,
                                                       QStringList project_fonts)
    : QDialog(workbench.dialog_parent()), workbench_(workbench), view_(view),
      targets_(std::move(targets)),
      skipped_(skipped_count), fonts_(std::move(project_fonts))
{
    // Turns paper millimetres into the stored length: with a factor of 0.5, a text size of 2 mm is
    // stored as 1. It has to be set before init_values, which divides by it.
    k_ = format_scale_factor(workbench_.project().survey_scale);
    const SceneState state = view_.scene_state();
    // The view scale is a divisor when pixel widths are converted, so an invalid state or a scale
    // that is not positive falls back to 1.
    view_scale_ = state.valid && state.scale > 0 ? state.scale : 1.0;
    for (const PropertiesTarget& t : targets_)
        has_fixed_patterns_ = has_fixed_patterns_ || is_fixed_pattern_key(t.key);
    setWindowTitle(text("Свойства", "Properties", "屬性"));
    apply_light_theme_to_window(this);
    resize(560, 420);
    // The order matters: the widgets must exist before they are filled. The connections made in
    // build_layout can already call _sync_ui_state while the values are set; the last call covers
    // the case where no index changed.
    build_layout();
    init_values();
    init_color();
    _sync_ui_state();
}

QString EditSelectPropertiesDialog::text(const char* ru, const char* en, const char* zh) const
{
    return workbench_.tr(ru, en, zh);
}

QString EditSelectPropertiesDialog::various_text() const { return text("Различные", "Various", "不同"); }

void EditSelectPropertiesDialog::build_layout()
{
    auto* root = new QVBoxLayout(this);
    info_label = new QLabel(this);
    root->addWidget(info_label);
    auto* grid = new QGridLayout;
    root->addLayout(grid);
    // Each label is also recorded in labels_, because _sync_ui_state gives inactive labels another
    // style than inactive fields.
    const auto label = [&](const char* ru, const char* en, const char* zh, int row, int col = 0) {
        auto* l = new QLabel(text(ru, en, zh), this);
        grid->addWidget(l, row, col);
        labels_.push_back(l);
        return l;
    };
    const auto caption = [&](const char* ru, const char* en, const char* zh, int row) {
        QLabel* l = label(ru, en, zh, row);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        // The caption is placed again so that it spans all four columns instead of the single cell
        // that label() gave it.
        grid->addWidget(l, row, 0, 1, 4);
        return l;
    };
    label("Тип:", "Type:", "類型：", 0);
    type_combo = new QComboBox(this);
    type_combo->addItem(text("Линейный", "Linear", "線性"), QStringLiteral("linear"));
    type_combo->addItem(text("Текстовый", "Text", "文字"), QStringLiteral("text"));
    grid->addWidget(type_combo, 0, 1, 1, 3);
    label("Цвет:", "Color:", "顏色：", 1);
    color_button = new QPushButton(this);
    grid->addWidget(color_button, 1, 1, 1, 3);

    QLabel* lines = caption("Параметры линий", "Line parameters", "線參數", 2);
    QLabel* style_label = label("Тип линии:", "Line style:", "線型：", 3);
    line_style_combo = new QComboBox(this);
    // The "mixed" entry must stay first, since init_values falls back to index 0 when a style is
    // not found.
    line_style_combo->addItem(text("Различный", "Various", "不同"), QStringLiteral("mixed"));
    line_style_combo->addItem(text("Сплошной", "Solid", "實線"), QStringLiteral("solid"));
    line_style_combo->addItem(text("Штрих", "Dash", "虛線"), QStringLiteral("dash"));
    line_style_combo->addItem(text("Штрих-пунктир", "Dash-dot", "點劃線"), QStringLiteral("dash_dot"));
    line_style_combo->addItem(text("Точечный", "Dotted", "點線"), QStringLiteral("dotted"));
    grid->addWidget(line_style_combo, 3, 1, 1, 3);
    QLabel* width_label = label("Толщина (мм):", "Line width (mm):", "線寬 (mm)：", 4);
    width_spin = make_spin(this, 20.0, various_text());
    grid->addWidget(width_spin, 4, 1, 1, 3);
    QLabel* dash_label = label("Длина штриха (мм):", "Dash length (mm):", "虛線長度 (mm)：", 5);
    dash_spin = make_spin(this, 200.0, various_text());
    grid->addWidget(dash_spin, 5, 1);
    QLabel* gap_label = label("Расстояние между (мм):", "Gap length (mm):", "間距 (mm)：", 5, 2);
    gap_spin = make_spin(this, 200.0, various_text());
    grid->addWidget(gap_spin, 5, 3);
    QLabel* dot_label = label("Длина пунктира (мм):", "Dot length (mm):", "點段長度 (mm)：", 6);
    dot_spin = make_spin(this, 200.0, various_text());
    grid->addWidget(dot_spin, 6, 1);

    QLabel* texts = caption("Параметры текста", "Text parameters", "文字參數", 7);
    QLabel* font_label = label("Шрифт:", "Font:", "字體：", 8);
    font_combo = new QComboBox(this);
    font_combo->addItems(fonts_);
    grid->addWidget(font_combo, 8, 1, 1, 3);
    QLabel* size_label = label("Размер (мм):", "Size (mm):", "大小 (mm)：", 9);
    size_spin = make_spin(this, 100.0, various_text());
    grid->addWidget(size_spin, 9, 1, 1, 3);
    QLabel* flags_label = label("Стиль:", "Style:", "樣式：", 10);
    auto* flags = new QWidget(this);
    auto* flags_row = new QHBoxLayout(flags);
    flags_row->setContentsMargins(0, 0, 0, 0);
    bold_check = new QCheckBox(text("Жирный", "Bold", "粗體"), flags);
    italic_check = new QCheckBox(text("Курсив", "Italic", "斜體"), flags);
    underline_check = new QCheckBox(text("Подчеркнутый", "Underline", "底線"), flags);
    for (QCheckBox* box : {bold_check, italic_check, underline_check}) {
        // The third state stands for differing values. The user can also click back to it, and
        // edit_text then leaves the flag alone.
        box->setTristate(true);
        flags_row->addWidget(box);
    }
    flags_row->addStretch(1);
    grid->addWidget(flags, 10, 1, 1, 3);

    // The groups are switched as a whole by _sync_ui_state. A new widget has to join the right
    // group or it stays enabled for every type.
    line_widgets_ = {lines, width_label, width_spin};
    style_widgets_ = {style_label, line_style_combo};
    dash_widgets_ = {dash_label, dash_spin, gap_label, gap_spin};
    dot_widgets_ = {dot_label, dot_spin};
    text_widgets_ = {texts, font_label, font_combo, size_label, size_spin, flags_label, flags,
                     bold_check, italic_check, underline_check};

    root->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    apply_button = new QPushButton(text("Применить", "Apply", "套用"), this);
    cancel_button = new QPushButton(text("Отмена", "Cancel", "取消"), this);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    root->addLayout(buttons);
    // Both buttons only close the dialog with a result code; no change is built or applied at this
    // point.
    connect(apply_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(color_button, &QPushButton::clicked, this, [this] { choose_color(); });
    connect(type_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { _sync_ui_state(); });
    connect(line_style_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { _sync_ui_state(); });
}

// The style map of a keyed primitive as the view draws it, with its override laid over.
DataMap EditSelectPropertiesDialog::scene_style_map(const PropertiesTarget& t) const
{
    const DataMap override_record = workbench_.project().scene_object_style_overrides.find(t.key)
                                        ? *workbench_.project().scene_object_style_overrides.find(t.key)
                                        : DataMap();
    if (is_linear_pattern_key(t.key)) {
        QString block;
        const std::optional<qint64> index = key_int(t.key, 0);
        // This array and the names below run in parallel and must keep the same order, since one
        // index selects both the list and the kind it belongs to.
        const ModelList<LineSignRecord>* lists[] = {&workbench_.project().lines_networks_symbols,
                                                   &workbench_.project().lines_fences_symbols,
                                                   &workbench_.project().lines_vegetation_symbols,
                                                   &workbench_.project().lines_walls_symbols,
                                                   &workbench_.project().lines_railways_symbols};
        const char* families[] = {"lines_networks", "lines_fences", "lines_vegetation", "lines_walls", "lines_railways"};
        // The block name is looked up only when the kind matches and the index lies inside that
        // list.
        for (int i = 0; i < 5; ++i)
            if (t.key.kind == QLatin1String(families[i]) && index && *index >= 0
                && *index < static_cast<qint64>(lists[i]->size()))
                block = (*lists[i])[static_cast<std::size_t>(*index)].block_name;
        const LineSignDefaultStyle d = line_sign_default_style(block);
        // Line signs start from the default colour and width of their block, so the view is not
        // asked about them.
        DataMap base{{"color", color_value({d.color.red(), d.color.green(), d.color.blue()})},
                     {"line_width_mm", d.line_width_mm}};
        return overlaid(base, override_record);
    }
    DataMap base;
    // If the view throws, the entries set so far are kept and the override is still laid over
    // them, so the dialog can open with partial data.
    try {
        const SceneState state = view_.scene_state();
        const SceneObject* object = nullptr;
        std::shared_ptr<const SceneObject> held;
        const std::shared_ptr<const SelectableSceneObjectMap> map = view_.selectable_map(state);
        if (map)
            object = map->find(t.key);
        // An object missing from the selectable map is requested singly. The shared pointer held
        // keeps it alive while the plain pointer is in use.
        if (!object) {
            held = view_.object_of(t.key, state);
            object = held.get();
        }
        if (object) {
            if (object->pen_color)
                base.set("color", color_value({object->pen_color->red(), object->pen_color->green(),
                                               object->pen_color->blue()}));
            base.set("line_width_px", object->pen_width);
            // The width in millimetres comes from constants by kind and not from the pen: contours
            // have their own, and levels marked thick the index contour width. An override can
            // still replace it.
            double mm = DEFAULT_SCENE_LINE_WIDTH_MM;
            if (t.key.kind == QLatin1String("contour")) {
                mm = CONTOUR_LINE_WIDTH_MM;
                const std::optional<qint64> level = key_int(t.key, 0);
                if (level && *level >= 0 && *level < static_cast<qint64>(workbench_.project().elevation_contours.size())
                    && workbench_.project().elevation_contours[static_cast<std::size_t>(*level)].thick)
                    mm = INDEX_CONTOUR_LINE_WIDTH_MM;
            }
            base.set("line_width_mm", mm);
            // Only dash is told apart here; every other pen style is reported as solid unless an
            // override names one.
            base.set("line_style", object->pen_style == ScenePenStyle::Dash ? "dash" : "solid");
        }
    } catch (...) {
    }
    return overlaid(base, override_record);
}

std::vector<DataMap> EditSelectPropertiesDialog::style_maps(const QString& object_type) const
{
    std::vector<DataMap> maps;
    for (const PropertiesTarget& t : targets_) {
        if (t.object_type != object_type)
            continue;
        const DataMap* over = workbench_.project().scene_object_style_overrides.find(t.key);
        const DataMap override_record = over ? *over : DataMap();
        if (object_type == QLatin1String("linear")) {
            // A whole drawing element carries its line style in its own data, so the override map
            // is not consulted. Targets of type "draw" must have an element, as it is dereferenced
            // without a test.
            maps.push_back(t.target_type == QLatin1String("draw") ? t.element->data : scene_style_map(t));
        } else if (t.target_type == QLatin1String("draw")) {
            maps.push_back(draw_text_style_map(workbench_.project().scene_object_style_overrides, *t.element));
        } else if (t.key.kind == QLatin1String("point_label")) {
            const QString name = key_text(t.key, 0).value_or(QString());
            // A label key without a part is read as its name part.
            DataMap m = point_label_merged_style(workbench_.project().scene_object_style_overrides, name, key_text(t.key, 1).value_or(QStringLiteral("name")));
            // Missing entries are filled with the values for labels. Without this, init_values
            // would show its general text size of 2 mm instead of 1.6 mm.
            if (!m.contains("font_family"))
                m.set("font_family", "Arial Narrow");
            if (!m.contains("font_size_m"))
                m.set("font_size_m", 1.6 * k_);
            if (!m.contains("font_italic"))
                m.set("font_italic", true);
            maps.push_back(m);
        } else if (is_part_key(t.key) && t.element) {
            // The override of the part is laid over the element's text style last, so its entries
            // win.
            maps.push_back(overlaid(draw_text_style_map(workbench_.project().scene_object_style_overrides, *t.element, properties_draw_part(t.key)), override_record));
        } else {
            maps.push_back(override_record);
        }
    }
    return maps;
}

void EditSelectPropertiesDialog::init_values()
{
    const std::vector<DataMap> linear = style_maps(QStringLiteral("linear"));
    const std::vector<DataMap> texts = style_maps(QStringLiteral("text"));
    std::vector<double> widths, dashes, gaps, dots, sizes;
    std::vector<QString> styles, families;
    std::vector<int> flags[3];
    for (const DataMap& m : linear) {
        // A width in screen pixels becomes paper millimetres at this view and scale.
        const std::optional<double> px = number_in(m, "line_width_px");
        // A stored width in millimetres is preferred. Otherwise pixels are divided by both scales:
        // 4 px with k_ at 0.5 and a view scale of 8 give 4 / (0.5 * 8) = 1 mm. With neither, 1 mm
        // is shown.
        widths.push_back(number_in(m, "line_width_mm").value_or(px ? *px / (k_ * view_scale_) : 1.0));
        // The defaults are multiplied by k_ only to cancel the division, so a missing dash length
        // shows as 2 mm, and a missing gap or dot length as 1 mm, at any survey scale.
        dashes.push_back(number_in(m, "dash_length_m").value_or(2.0 * k_) / k_);
        gaps.push_back(number_in(m, "gap_length_m").value_or(1.0 * k_) / k_);
        dots.push_back(number_in(m, "dot_length_m").value_or(1.0 * k_) / k_);
        const DataValue* s = m.find("line_style");
        styles.push_back(s && s->is_text() && LINE_STYLE_CODES.contains(s->as_text()) ? s->as_text()
                                                                                       : QStringLiteral("solid"));
    }
    const char* flag_keys[] = {"font_bold", "font_italic", "font_underline"};
    const bool flag_defaults[] = {false, true, false};
    for (const DataMap& m : texts) {
        sizes.push_back(number_in(m, "font_size_m").value_or(2.0 * k_) / k_);
        const DataValue* f = m.find("font_family");
        families.push_back(f && f->is_text() && !f->as_text().isEmpty() ? f->as_text() : QStringLiteral("Arial Narrow"));
        for (int i = 0; i < 3; ++i) {
            const DataValue* v = m.find(QString::fromLatin1(flag_keys[i]));
            // Text without a stored flag counts as italic but not as bold or underlined.
            flags[i].push_back(v ? v->truthy() : flag_defaults[i]);
        }
    }
    set_spin_value_or_various(width_spin, same_value(widths));
    set_spin_value_or_various(dash_spin, same_value(dashes));
    set_spin_value_or_various(gap_spin, same_value(gaps));
    set_spin_value_or_various(dot_spin, same_value(dots));
    set_spin_value_or_various(size_spin, same_value(sizes));
    const std::optional<QString> style = same_of(styles);
    // Differing styles, and a selection without linear targets, both end up on the "mixed" entry.
    line_style_combo->setCurrentIndex(std::max(0, line_style_combo->findData(style.value_or("mixed"))));
    if (const std::optional<QString> family = same_of(families)) {
        // A family that is not among the offered fonts is added, so that the combo can show it and
        // does not fall back to another font.
        if (font_combo->findText(*family) < 0)
            font_combo->addItem(*family);
        font_combo->setCurrentIndex(font_combo->findText(*family));
    } else if (!families.empty()) {
        // The entry for differing fonts exists only when it is needed. edit_text recognises it by
        // its text and then writes no family.
        font_combo->insertItem(0, various_text());
        font_combo->setCurrentIndex(0);
    }
    QCheckBox* boxes[] = {bold_check, italic_check, underline_check};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> v = same_of(flags[i]);
        // The empty case is tested first, because same_of gives nothing for it too and the box
        // would otherwise appear partially checked.
        boxes[i]->setCheckState(flags[i].empty() ? Qt::Unchecked
                                : !v         ? Qt::PartiallyChecked
                                : *v         ? Qt::Checked
                                             : Qt::Unchecked);
    }
    std::vector<QString> kinds;
    for (const PropertiesTarget& t : targets_)
        kinds.push_back(t.object_type);
    const QString kind = same_of(kinds).value_or(QStringLiteral("mixed"));
    // This entry is added only when linear and text targets are mixed or there are none. While it
    // is selected, edit_target applies nothing but the colour. It must be inserted before findData
    // looks for it.
    if (kind == QLatin1String("mixed"))
        type_combo->insertItem(0, text("Различный", "Various", "不同"), QStringLiteral("mixed"));
    type_combo->setCurrentIndex(type_combo->findData(kind));
    // The opening values are read back from the widgets and not taken from the styles. A stored
    // 0.254 is shown as 0.25, and comparing with 0.254 later would look like an edit by the user.
    opening_.width = width_spin->value();
    opening_.dash = dash_spin->value();
    opening_.gap = gap_spin->value();
    opening_.dot = dot_spin->value();
    opening_.size = size_spin->value();
    opening_.line_style = line_style_combo->currentData().toString();
    opening_.font = font_combo->currentText();
    for (int i = 0; i < 3; ++i)
        opening_.checks[static_cast<std::size_t>(i)] = boxes[i]->checkState();
}

void EditSelectPropertiesDialog::init_color()
{
    std::vector<Rgb> colors;
    for (const PropertiesTarget& t : targets_) {
        const DataMap* over = workbench_.project().scene_object_style_overrides.find(t.key);
        // Colours follow the same split as the styles: a whole element is read from its own data,
        // a part from its merged text style and then its override, everything else from
        // scene_style_map.
        if (t.target_type == QLatin1String("draw")) {
            colors.push_back(normalize_color(t.element->data.find("color")));
        } else if (is_part_key(t.key) && t.element) {
            const DataMap m = draw_text_style_map(workbench_.project().scene_object_style_overrides, *t.element, properties_draw_part(t.key));
            colors.push_back(normalize_color(m.contains("color") ? m.find("color") : over ? over->find("color")
                                                                                          : nullptr));
        } else {
            const DataMap m = scene_style_map(t);
            colors.push_back(normalize_color(m.find("color")));
        }
    }
    // Without a common colour this stays empty, which the button shows as differing values.
    current_color = same_of(colors);
    opening_.color = current_color;
    refresh_color_button();
}

void EditSelectPropertiesDialog::refresh_color_button()
{
    if (current_color) {
        const Rgb& c = *current_color;
        color_button->setText(QStringLiteral("RGB(%1, %2, %3)").arg(c[0]).arg(c[1]).arg(c[2]));
        // The text colour keeps "RGB(0, 0, 0)" readable on its own background.
        color_button->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3); color: %4;")
                                        .arg(c[0])
                                        .arg(c[1])
                                        .arg(c[2])
                                        .arg(format_button_text_color(QColor(c[0], c[1], c[2]))));
    } else {
        color_button->setText(various_text());
        color_button->setStyleSheet(QStringLiteral("background-color: #e8e8e8; color: #666;"));
    }
}

void EditSelectPropertiesDialog::choose_color()
{
    // The picker starts at black when the targets differ, but that black is not taken over unless
    // the user confirms it.
    const Rgb start = current_color.value_or(Rgb{0, 0, 0});
    const QColor c = QColorDialog::getColor(QColor(start[0], start[1], start[2]), this,
                                            text("Выбор цвета", "Choose color", "選擇顏色"));
    // A cancelled picker returns an invalid colour, and the current one is kept.
    if (c.isValid())
        _set_current_color(c);
}

void EditSelectPropertiesDialog::_set_current_color(const QColor& color)
{
    // Only red, green and blue are kept; transparency is dropped.
    current_color = Rgb{color.red(), color.green(), color.blue()};
    refresh_color_button();
}

void EditSelectPropertiesDialog::_sync_ui_state()
{
    const QString type = type_combo->currentData().toString();
    const QString style = line_style_combo->currentData().toString();
    const bool linear = type == QLatin1String("linear");
    // Colour and width stay available for linear targets with a fixed pattern, but the style, dash
    // and dot fields do not.
    const bool styled = linear && !has_fixed_patterns_;
    const auto activate = [this](const std::vector<QWidget*>& widgets, bool on) {
        for (QWidget* w : widgets) {
            w->setEnabled(on);
            // An empty style sheet gives an active widget back its normal look; inactive labels
            // and inactive fields each have their own style.
            const bool is_label = std::find(labels_.begin(), labels_.end(), w) != labels_.end();
            w->setStyleSheet(on ? QString() : is_label ? INACTIVE_LABEL_STYLE : INACTIVE_FIELD_STYLE);
        }
    };
    activate(line_widgets_, linear);
    activate(style_widgets_, styled);
    activate(dash_widgets_, styled && (style == QLatin1String("dash") || style == QLatin1String("dash_dot")));
    // Dot fields need the "dash_dot" style, which also enables the dash group above.
    activate(dot_widgets_, styled && style == QLatin1String("dash_dot"));
    activate(text_widgets_, type == QLatin1String("text"));
    info_label->setText(text("Выбрано объектов: ", "Selected objects: ", "已選對象：")
                        + QString::number(targets_.size())
                        + text("; не поддерживается для изменения: ", "; unsupported for edit: ", "；不支援編輯：")
                        + QString::number(skipped_));
}

// ---- The changes ----------------------------------------------------------------------------

void EditSelectPropertiesDialog::edit_linear(const PropertiesTarget& t, DataMap& map) const
{
    // A width counts as changed only if it differs from the opening value and is not at the zero
    // marker. Setting the field back to zero therefore leaves each target its own width.
    const bool width_changed = width_spin->value() != opening_.width && !spin_various(width_spin);
    const QString style = line_style_combo->currentData().toString();
    const bool style_changed = style != opening_.line_style && style != QLatin1String("mixed");
    if (is_linear_pattern_key(t.key)) {
        // Line signs draw a fixed pattern: only colour and width apply.
        if (width_changed)
            map.set("line_width_mm", width_spin->value());
        // Keys that have no effect on a fixed pattern are cleaned out of the record on this
        // occasion; an untouched record keeps them.
        if (width_changed || style_changed)
            for (const char* k : {"line_style", "dash_length_m", "gap_length_m", "dot_length_m", "line_width_px"})
                map.remove(QString::fromLatin1(k));
        return;
    }
    if (width_changed) {
        map.set("line_width_mm", width_spin->value());
        // The pixel width is dropped so that the record holds only the width just entered.
        map.remove("line_width_px");
    }
    // Stores an edited length, or with force also one that still has its opening value. A field
    // showing differing values is skipped even then. With k_ at 0.5, an entry of 3 mm is stored as
    // 1.5.
    const auto length = [&](QDoubleSpinBox* spin, double opening, const char* key, bool force) {
        if (spin_various(spin) || (!force && spin->value() == opening))
            return;
        map.set(QString::fromLatin1(key), spin->value() * k_);
    };
    // While the combo shows "mixed", the style from the opening decides which lengths apply. If
    // that was "mixed" too, none of the branches below is taken and the lengths stay as they are.
    const QString active = style == QLatin1String("mixed") ? opening_.line_style : style;
    if (style_changed)
        map.set("line_style", style);
    // A newly chosen style takes its lengths from the fields; otherwise only edited ones.
    const bool uses_dash = active == QLatin1String("dash") || active == QLatin1String("dash_dot");
    if (uses_dash) {
        length(dash_spin, opening_.dash, "dash_length_m", style_changed);
        length(gap_spin, opening_.gap, "gap_length_m", style_changed);
    }
    if (active == QLatin1String("dash_dot"))
        length(dot_spin, opening_.dot, "dot_length_m", style_changed);
    // A dotted line uses the gap length only.
    if (active == QLatin1String("dotted"))
        length(gap_spin, opening_.gap, "gap_length_m", style_changed);
    // Lengths the new style does not use are removed: solid keeps none, dotted only the gap, dash
    // the dash and gap, and dash_dot all three. Without a change of style nothing is removed.
    if (style_changed) {
        if (style == QLatin1String("solid") || style == QLatin1String("dotted"))
            map.remove("dash_length_m");
        if (style != QLatin1String("dash_dot"))
            map.remove("dot_length_m");
        if (style == QLatin1String("solid"))
            map.remove("gap_length_m");
    }
}

void EditSelectPropertiesDialog::edit_text(DataMap& map) const
{
    // An empty entry stands for the first offered font; if no fonts were offered either, the name
    // stays empty.
    const QString font = font_combo->currentText().isEmpty() ? fonts_.value(0) : font_combo->currentText();
    if (font != opening_.font && font != various_text())
        map.set("font_family", font);
    if (size_spin->value() != opening_.size && !spin_various(size_spin))
        map.set("font_size_m", size_spin->value() * k_);
    const QCheckBox* boxes[] = {bold_check, italic_check, underline_check};
    const char* keys[] = {"font_bold", "font_italic", "font_underline"};
    for (int i = 0; i < 3; ++i) {
        const Qt::CheckState s = boxes[i]->checkState();
        // A box in the partial state writes nothing, so each target keeps its own flag.
        if (s != opening_.checks[static_cast<std::size_t>(i)] && s != Qt::PartiallyChecked)
            map.set(QString::fromLatin1(keys[i]), s == Qt::Checked);
    }
}

void EditSelectPropertiesDialog::edit_target(const PropertiesTarget& t, DataMap& map) const
{
    // The colour goes to every target whatever the type combo says. If the targets had no common
    // colour at the start, any confirmed choice counts as a change, black included.
    if (current_color && current_color != opening_.color)
        map.set("color", color_value(*current_color));
    const QString type = type_combo->currentData().toString();
    // The chosen type and the type of the target must agree. Choosing "text" in a mixed selection
    // edits the text targets and leaves the lines alone; it does not turn one into the other.
    if (type == QLatin1String("linear") && t.object_type == QLatin1String("linear"))
        edit_linear(t, map);
    else if (type == QLatin1String("text") && t.object_type == QLatin1String("text"))
        edit_text(map);
}

PropertiesChanges EditSelectPropertiesDialog::build_changes() const
{
    PropertiesChanges out;
    // The entries are copied deeply, so later edits in the project cannot reach into the before
    // and after maps.
    const std::vector<SceneStyleOverrideMap::Entry> entries = deep_entries(workbench_.project().scene_object_style_overrides);
    out.overrides_before = SceneStyleOverrideMap(entries);
    out.overrides_after = SceneStyleOverrideMap(entries);
    for (const PropertiesTarget& t : targets_) {
        if (t.target_type == QLatin1String("draw")) {
            // The edit works on a deep copy, so the element itself stays untouched, and a snapshot
            // pair is recorded only if the copy ends up different.
            DataMap after = deep(t.element->data);
            edit_target(t, after);
            if (after != t.element->data)
                out.snapshots.push_back({t.element, deep(t.element->data), after});
            // Whole elements never enter the override map, so the code below serves only the other
            // targets.
            continue;
        }
        const DataMap* before = out.overrides_before.find(t.key);
        // A target without a record starts from an empty map, so its new record will hold only
        // what the user changed and not the defaults shown in the dialog.
        DataMap after = before ? deep(*before) : DataMap();
        edit_target(t, after);
        // A target without an earlier record gets one only if something was set; otherwise merely
        // confirming the dialog would fill the map with empty records.
        if (!before ? !after.empty() : after != *before)
            out.overrides_after.set(t.key, after);
    }
    return out;
}
