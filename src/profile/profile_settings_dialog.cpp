/*
 * Collects the settings of a profile sheet, builds the sheet and shows it in preview windows or
 * writes it to DXF. Preview and export both get their drawing from _current_drawing, which reuses
 * the cached one until a field or the project's model revision changes and otherwise calls _build.
 * When a build yields no drawing, both actions stop. The dialog is modeless and follows its
 * previews through QPointers, since each can be closed and deleted on its own.
 */
#include "profile/profile_settings_dialog.h"

#include "app/light_theme.h"
#include "app/dialog_service.h"
#include "app/menu_texts.h"
#include "profile/profile_build.h"
#include "profile/profile_dxf.h"
#include "profile/profile_preview_gui.h"
#include "app/workbench.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const Tr3 kError{"Ошибка", "Error", "錯誤"};
const Tr3 kProfile{"Профиль", "Profile", "縱斷面"};

struct FailureText {
    ProfileBuildFailure failure;
    Tr3 title, text;
};

// Looked up by failure in _build. A failure value without a row here brings up no warning, so a
// new one needs its own entry.
const FailureText kFailures[] = {
    {ProfileBuildFailure::no_tin,
     {"Нет TIN", "No TIN", "沒有 TIN"},
     {"Сначала постройте TIN-поверхность (Поверхность → Построить/Перестроить TIN-поверхность).",
      "Build TIN surface first (Surface → Build/Rebuild TIN surface).", "請先構建 TIN 表面（表面 → 構建/重建 TIN 表面）。"}},
    {ProfileBuildFailure::no_index,
     kError,
     {"Не удалось построить индекс TIN.", "Failed to build TIN index.", "無法建立 TIN 索引。"}},
    {ProfileBuildFailure::bad_line, kError, {"Линия профиля некорректна.", "Invalid profile line.", "縱斷面線無效。"}},
    {ProfileBuildFailure::no_start,
     kError,
     {"Не удалось определить начальную точку на линии.", "Failed to find start point on line.", "無法在該線上確定起點。"}},
    {ProfileBuildFailure::too_short,
     kError,
     {"Линия профиля слишком короткая.", "Profile line is too short.", "縱斷面線太短。"}},
    {ProfileBuildFailure::outside_surface,
     kProfile,
     {"Начальная точка вне поверхности.\nВыберите ПК0 на пересечении линии и границы поверхности.",
      "Start point is outside the surface.\nChoose PK0 at the intersection of the line and the surface boundary.",
      "起點在表面之外。\n請在路線與表面邊界交點選擇 PK0。"}},
};

QString default_profile_name() { return QStringLiteral("Продольный профиль"); }

// Labels of at least 220 px; the form's label column takes the widest of them, so a
// long label in a wide font never runs under its field.
void field_row(QFormLayout* form, const QString& label_text, QWidget* field)
{
    auto* label = new QLabel(label_text);
    label->setMinimumWidth(220);
    form->addRow(label, field);
}

QSpinBox* whole_spin(int value)
{
    auto* s = new QSpinBox();
    // The range goes in before the value, because a fresh spin box stops at 99 and would clamp
    // 200. The lower bound of 1 keeps zero out of the scales and the ordinate step.
    s->setRange(1, 1000000);
    s->setValue(value);
    return s;
}

QDoubleSpinBox* level_spin(double value)
{
    auto* s = new QDoubleSpinBox();
    // Precision and range precede the value: by default the box rounds to two decimals and ends at
    // 99.99, so a level of 150.125 would be stored as 99.99.
    s->setDecimals(3);
    s->setRange(-99999.0, 99999.0);
    s->setValue(value);
    return s;
}

} // namespace

ProfileSettingsDialog::ProfileSettingsDialog(Workbench* bench, ProfileSelection selection)
    : QDialog(bench ? bench->dialog_parent() : nullptr), _bench(bench), _selection(std::move(selection))
{
    setWindowTitle(tr3("Настройки профиля", "Profile settings", "縱斷面設置"));
    // The project can change while the dialog is open, which is why the cached drawing carries a
    // model revision.
    setModal(false);
    setMinimumWidth(700);
    _build_layout();
    // Connected after _build_layout, which creates these widgets. Each field that _build reads
    // must be connected to _invalidate_cache, or an edit of it would leave an outdated drawing in
    // use.
    connect(name_edit, &QLineEdit::textChanged, this, &ProfileSettingsDialog::_invalidate_cache);
    for (QSpinBox* s : {h_scale_spin, v_scale_spin, step_spin})
        connect(s, qOverload<int>(&QSpinBox::valueChanged), this, &ProfileSettingsDialog::_invalidate_cache);
    for (QDoubleSpinBox* s : {bottom_spin, top_spin})
        connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ProfileSettingsDialog::_invalidate_cache);
    connect(preview_button, &QPushButton::clicked, this, &ProfileSettingsDialog::on_preview);
    connect(export_button, &QPushButton::clicked, this, &ProfileSettingsDialog::on_export);
    connect(exit_button, &QPushButton::clicked, this, &ProfileSettingsDialog::_on_exit);
    apply_light_theme(this, QStringLiteral("dialog"));
}

QString ProfileSettingsDialog::tr3(const char* ru, const char* en, const char* zh) const
{
    return _bench ? _bench->tr(QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(zh))
                  : QString::fromUtf8(ru);
}

void ProfileSettingsDialog::_build_layout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(8);
    const QString survey_scale = _bench ? _bench->project().survey_scale : QString();
    // Without a workbench the form still opens, with levels of 0 and 10 m and an empty survey
    // scale.
    const auto levels = _bench ? initial_levels(_bench->project().points.vec()) : std::pair<double, double>{0, 10};
    name_edit = new QLineEdit(default_profile_name());
    h_scale_spin = whole_spin(initial_horizontal_scale(survey_scale));
    v_scale_spin = whole_spin(200);
    bottom_spin = level_spin(levels.first);
    top_spin = level_spin(levels.second);
    step_spin = whole_spin(20);
    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    field_row(form, tr3("Название профиля", "Profile name", "縱斷面名稱"), name_edit);
    field_row(form, tr3("Горизонтальный масштаб 1:", "Horizontal scale 1:", "水平比例 1:"), h_scale_spin);
    field_row(form, tr3("Вертикальный масштаб 1:", "Vertical scale 1:", "垂直比例 1:"), v_scale_spin);
    field_row(form, tr3("Отметка нижнего уровня, м", "Bottom level, m", "底部標高, m"), bottom_spin);
    field_row(form, tr3("Отметка верхнего уровня, м", "Top level, m", "頂部標高, m"), top_spin);
    field_row(form, tr3("Шаг ординат, м", "Ordinate step, m", "縱坐標步長, m"), step_spin);
    // The buttons stand in the field column, lined up with the fields.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    preview_button = new QPushButton(tr3("Окно просмотра", "Preview window", "預覽窗口"));
    export_button = new QPushButton(tr3("Экспорт в DXF", "Export to DXF", "導出 DXF"));
    exit_button = new QPushButton(tr3("Выход", "Exit", "退出"));
    for (QPushButton* b : {preview_button, export_button, exit_button}) {
        // Auto-default buttons of a QDialog answer the Enter key, so confirming a field would
        // otherwise open a preview.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // rowCount() is the index just past the last row, so this appends a row with nothing in its
    // label column.
    form->setLayout(form->rowCount(), QFormLayout::FieldRole, buttons);
    outer->addLayout(form);
}

void ProfileSettingsDialog::_warn(const char* title_ru, const char* title_en, const char* title_zh, const char* ru,
                                  const char* en, const char* zh)
{
    // The message box comes from the workbench, so without one the warning is dropped.
    if (_bench)
        _bench->dialog_service()->warning(this, tr3(title_ru, title_en, title_zh), tr3(ru, en, zh));
}

// Reads the fields afresh on each call and builds from the project's current triangles. The cache
// is written only when a drawing came out.
std::optional<ProfileDrawing> ProfileSettingsDialog::_build()
{
    if (!_bench)
        return std::nullopt;
    ProfileDrawingSettings s;
    s.profile_name = name_edit->text();
    s.h_scale = h_scale_spin->value();
    s.v_scale = v_scale_spin->value();
    s.bottom_level_m = bottom_spin->value();
    s.top_level_m = top_spin->value();
    s.ordinate_step_m = step_spin->value();
    const ProfileBuildResult r = build_profile_sheet(_bench->project().tin_triangles.vec(), _selection, s);
    for (const FailureText& f : kFailures)
        if (f.failure == r.failure) {
            _warn(f.title.ru, f.title.en, f.title.zh, f.text.ru, f.text.en, f.text.zh);
            return std::nullopt;
        }
    if (!r.drawing)
        return std::nullopt;
    // Drawing and revision are stored as a pair: _current_drawing trusts the drawing only while
    // the project still has this revision.
    _cached_drawing = r.drawing;
    _cached_revision = _bench->project().model_revision;
    // A sheet cut short at the surface boundary still counts as a result. The user gets a status
    // line at build time, not again when the cache is reused, and an error while showing it
    // doesn't cost the drawing.
    if (!r.reached_end) {
        try {
            _bench->show_status(tr3("Профиль построен до выхода линии за границу поверхности.",
                                    "Profile was built until the line exited the surface boundary.",
                                    "縱斷面已構建到路線離開表面邊界的位置。"));
        } catch (...) {
        }
    }
    return r.drawing;
}

std::optional<ProfileDrawing> ProfileSettingsDialog::_current_drawing()
{
    if (_cached_drawing && _bench && _cached_revision == _bench->project().model_revision)
        return _cached_drawing;
    // Field edits have already emptied the cache; this drops a drawing made from an older model,
    // so a failed build leaves no stale one behind.
    _cached_drawing.reset();
    return _build();
}

void ProfileSettingsDialog::on_preview()
{
    const std::optional<ProfileDrawing> drawing = _current_drawing();
    if (!drawing)
        return;
    // No parent is passed, so the window opens over the main window and is not a child of this
    // dialog; _on_exit therefore has to close it.
    auto* win = new ProfilePreviewWindow(_bench, *drawing, tr3("Просмотр профиля", "Profile preview", "縱斷面預覽"));
    win->setAttribute(Qt::WA_DeleteOnClose);
    _preview_win = win;
    _previews.emplace_back(win);
    // The slot only compares the raw pointer with the list. With this dialog as context, the
    // connection ends when the dialog is destroyed.
    connect(win, &ProfilePreviewWindow::closed, this, [this, win] { _on_preview_closed(win); });
    win->show();
    win->raise();
    win->activateWindow();
}

void ProfileSettingsDialog::on_export()
{
    const std::optional<ProfileDrawing> drawing = _current_drawing();
    if (!drawing || !_bench)
        return;
    QString folder;
    // A failure here isn't fatal: the folder stays empty and the bare file name is proposed.
    try {
        folder = _bench->initial_directory();
    } catch (...) {
    }
    const QString name = suggested_profile_file_name(name_edit->text());
    const QString proposed = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    DialogService& d = *_bench->dialog_service();
    const QString path = d.get_save_file_name(this, tr3("Экспорт профиля в DXF", "Export profile to DXF", "導出縱斷面到 DXF"),
                                              proposed, tr3("DXF файлы (*.dxf)", "DXF files (*.dxf)", "DXF 文件 (*.dxf)"));
    // An empty path means that the user cancelled the save dialog.
    if (path.isEmpty())
        return;
    try {
        export_profile_drawing_to_dxf(*drawing, path, QStringLiteral("R2010"));
    } catch (const std::exception& e) {
        d.critical(this, tr3(kError.ru, kError.en, kError.zh),
                   tr3("Не удалось экспортировать DXF: {}", "Failed to export DXF: {}", "無法導出 DXF：{}")
                       .replace(QStringLiteral("{}"), QString::fromUtf8(e.what())));
        // Leaves before the success message, which would otherwise follow the error.
        return;
    }
    d.information(this, tr3("Готово", "Done", "完成"), tr3("DXF сохранён: ", "DXF saved: ", "DXF 已保存：") + path);
}

std::vector<ProfilePreviewWindow*> ProfileSettingsDialog::preview_windows() const
{
    std::vector<ProfilePreviewWindow*> out;
    for (const QPointer<ProfilePreviewWindow>& p : _previews)
        if (p)
            out.push_back(p.data());
    return out;
}

void ProfileSettingsDialog::_on_exit()
{
    // Every preview this dialog opened closes with it, not only the newest.
    for (ProfilePreviewWindow* w : preview_windows()) {
        // close() emits closed(), and _on_preview_closed then erases from _previews. The loop
        // therefore runs over the separate list that preview_windows() returned.
        try {
            w->close();
        } catch (...) {
        }
    }
    _previews.clear();
    _preview_win = nullptr;
    reject();
}

void ProfileSettingsDialog::_on_preview_closed(ProfilePreviewWindow* window)
{
    // The closing window still exists when the signal arrives, so its QPointer isn't null yet and
    // has to be matched by address. Entries of windows already deleted go at the same time.
    _previews.erase(std::remove_if(_previews.begin(), _previews.end(),
                                   [window](const QPointer<ProfilePreviewWindow>& p) { return !p || p == window; }),
                    _previews.end());
    // The newest window still open takes over: of previews A, B and C, closing C leaves B.
    _preview_win = _previews.empty() ? nullptr : _previews.back();
    try {
        raise();
        activateWindow();
    } catch (...) {
    }
}

// The stored revision can stay, because _current_drawing tests for a drawing first.
void ProfileSettingsDialog::_invalidate_cache() { _cached_drawing.reset(); }
