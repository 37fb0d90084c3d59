/*
 * Shows a fixed-size modal form for a project's name, folder, survey scale, contour settings and
 * local coordinate system, and hands the accepted values back as strings. The constructor fills
 * the fields with defaults and loads the coordinate systems; a caller may then preselect one
 * through apply_msk_state. OK runs the checks, and only when all of them pass are the widgets'
 * texts copied into the result members and the dialog accepted. get_project_properties reads those
 * members, not the widgets, so it has to be called after acceptance. The combo box and the
 * name-to-definition map are filled together and must stay in step.
 */
#include "project/project_properties_dialog.h"

#include "app/dialog_layout_gui.h"
#include "app/dialog_service.h"
#include "app/language.h"
#include "model/numbers.h"
#include "project/local_crs.h"
#include "app/workbench.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The window the dialog opens over.
QWidget* window_of(Workbench* bench) { return bench ? bench->dialog_parent() : nullptr; }

} // namespace

QString ProjectPropertiesDialog::_tr(const char* ru, const char* en, const char* zh) const
{
    // Works without a workbench too: the language passed is then an empty string, and the choice
    // is left to choose_dialog_text.
    return choose_dialog_text(host_ ? host_->settings().language : QString(), ru, en, zh);
}

DialogService& ProjectPropertiesDialog::dialogs() const
{
    return dialogs_of_parent(window_of(host_));
}

QString ProjectPropertiesDialog::default_project_folder()
{
    // Only builds a path and creates nothing; validate_and_accept offers to create the folder if
    // it is still absent on OK. The English folder name is tried before the Russian one, and a
    // plain file with either name does not count. With neither folder present, the path starts at
    // the home directory itself.
    const QDir home = QDir::home();
    QString docs = home.absolutePath();
    if (QFileInfo(home.filePath(QStringLiteral("Documents"))).isDir())
        docs = home.filePath(QStringLiteral("Documents"));
    else if (QFileInfo(home.filePath(QStringLiteral("Документы"))).isDir())
        docs = home.filePath(QStringLiteral("Документы"));
    return QDir(docs).filePath(QStringLiteral("Teskar/Project"));
}

QString ProjectPropertiesDialog::proposed_project_name(const QString& current)
{
    // A real name is kept, trimmed: "  Site 4 " gives "Site 4". An empty name, or a new project's
    // placeholder in one of the three languages, gives way to a generated one. The comparison is
    // exact, so "new project" in lower case counts as a real name.
    const QString name = current.trimmed();
    if (!name.isEmpty() && name != QStringLiteral("新項目") && name != QStringLiteral("Новый проект") &&
        name != QLatin1String("New project"))
        return name;
    // Local time down to the second, so proposals made in different seconds normally differ; the
    // pattern has no character that file names forbid.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return stamp.isEmpty() ? QStringLiteral("Project") : QStringLiteral("Project_") + stamp;
}

ProjectPropertiesDialog::ProjectPropertiesDialog(Workbench* bench) : QDialog(window_of(bench)), host_(bench)
{
    setWindowTitle(_tr("Свойства проекта", "Project Properties", "項目屬性"));
    setModal(true);
    setFixedSize(600, 300);
    QFont font(QStringLiteral("Arial"), 9);

    // host_ is already set by the initializer list, which the _tr calls in this body rely on; it
    // may be null, and the name field then starts from an empty name.
    const FormLayout form = make_form_layout(this);
    QVBoxLayout* layout = form.column;
    QGridLayout* grid = form.grid;

    auto label = [&](const QString& text, int row) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        grid->addWidget(l, row, 0);
    };
    auto line = [&](const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setFont(font);
        e->setMinimumHeight(24);
        return e;
    };

    label(_tr("Имя проекта:", "Project name:", "項目名稱:"), 0);
    name_input = line(proposed_project_name(host_ ? host_->project().project_name : QString()));
    // Fields span columns 1 and 2; only the folder row keeps to column 1, leaving column 2 for the
    // browse button.
    grid->addWidget(name_input, 0, 1, 1, 2);

    label(_tr("Папка проекта:", "Project folder:", "項目資料夾:"), 1);
    folder_input = line(default_project_folder());
    grid->addWidget(folder_input, 1, 1);
    auto* browse = new QPushButton(_tr("Обзор...", "Browse...", "瀏覽..."), this);
    browse->setFont(font);
    browse->setMinimumHeight(20);
    browse->setStyleSheet(QStringLiteral("min-height: 22px;"));
    grid->addWidget(browse, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] { browse_folder(); });

    label(_tr("Масштаб съемки:", "Survey scale:", "測量比例:"), 2);
    scale_input = line(QStringLiteral("1000"));
    grid->addWidget(scale_input, 2, 1, 1, 2);
    label(_tr("Высота сечения рельефа, м:", "Contour interval, m:", "等高距, 米:"), 3);
    height_input = line(QStringLiteral("0.5"));
    grid->addWidget(height_input, 3, 1, 1, 2);
    label(_tr("Шаг утолщенных горизонталей, м:", "Index contour step, m:", "加粗等高線步距, 米:"), 4);
    step_input = line(QStringLiteral("5"));
    grid->addWidget(step_input, 4, 1, 1, 2);
    label(_tr("МСК:", "Local CRS (MSK):", "地方座標系（MSK）:"), 5);
    msk_combo = new QComboBox(this);
    msk_combo->setFont(font);
    msk_combo->setMinimumHeight(24);
    msk_combo->setMaxVisibleItems(18);
    grid->addWidget(msk_combo, 5, 1, 1, 2);
    layout->addLayout(grid);

    const OkCancelButtons buttons =
        add_rule_and_ok_cancel(this, layout, _tr("OK", "OK", "確定"), _tr("Отмена", "Cancel", "取消"));
    ok_button = buttons.ok;
    cancel_button = buttons.cancel;
    ok_button->setFont(font);
    cancel_button->setFont(font);
    // OK goes through the checks instead of straight to accept, so a failed check leaves the
    // dialog open with the input intact.
    connect(ok_button, &QPushButton::clicked, this, [this] { validate_and_accept(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    fill_msk_list();
}

void ProjectPropertiesDialog::fill_msk_list()
{
    // List and map are emptied together, so a refill also drops an entry that apply_msk_state
    // added.
    msk_combo->clear();
    _msk_key_to_prj.clear();
    // Index 0 is reserved for this prompt and means "no system chosen"; apply_msk_state and
    // validate_and_accept both depend on it.
    msk_combo->addItem(_tr("Выберите систему координат", "Select coordinate system", "選擇座標系統"));
    for (const auto& crs : project::load_local_coordinate_systems(project::resolve_msk_prj_json_path())) {
        _msk_key_to_prj.insert(crs.first, crs.second);
        msk_combo->addItem(crs.first);
    }
}

void ProjectPropertiesDialog::apply_msk_state(const QString& name_in, const QString& prj)
{
    // Selects a system by name, adding it if the list lacks it. An empty name goes back to the
    // prompt.
    const QString name = name_in.trimmed();
    if (name.isEmpty()) {
        msk_combo->setCurrentIndex(0);
        return;
    }
    // Starts at 1 so that a name equal to the prompt's text cannot select the prompt. On a match
    // the prj argument is ignored and the map keeps the loaded definition.
    for (int i = 1; i < msk_combo->count(); ++i)
        if (msk_combo->itemText(i) == name) {
            msk_combo->setCurrentIndex(i); // the file's definition wins
            return;
        }
    // An unlisted system keeps the definition passed in. With the prompt and three systems the
    // count is 4; the new item makes it 5 and is selected at index 4.
    _msk_key_to_prj.insert(name, prj);
    msk_combo->addItem(name);
    msk_combo->setCurrentIndex(msk_combo->count() - 1);
}

void ProjectPropertiesDialog::browse_folder()
{
    const QString dir = dialogs().get_existing_directory(
        this, _tr("Выберите папку проекта", "Select project folder", "選擇項目資料夾"), folder_input->text());
    // An empty result means no folder was picked, and the typed text stays.
    if (!dir.isEmpty())
        folder_input->setText(dir);
}

void ProjectPropertiesDialog::validate_and_accept()
{
    // Checks run from top to bottom and stop at the first failure, so one message is shown at a
    // time. The result members are written only after the last check, so a failed attempt leaves
    // them as they were.
    const QString warn = _tr("Предупреждение", "Warning", "警告");
    const QString name = name_input->text().trimmed();
    const QString folder = folder_input->text().trimmed();
    if (name.isEmpty()) {
        dialogs().warning(this, warn, _tr("Введите имя проекта", "Enter project name", "請輸入項目名稱"));
        return;
    }
    if (folder.isEmpty()) {
        dialogs().warning(this, warn, _tr("Выберите папку проекта", "Select project folder", "選擇項目資料夾"));
        return;
    }
    if (!QFileInfo::exists(folder)) {
        const QString text = _tr("Папка '{folder_path}' не существует.\nСоздать новую папку?",
                                 "Folder '{folder_path}' does not exist.\nCreate a new folder?",
                                 "資料夾 '{folder_path}' 不存在。\n是否創建新資料夾？")
                                 .replace(QStringLiteral("{folder_path}"), folder);
        // Any answer but Yes returns to the form without a further message.
        const auto answer = dialogs().question(this, _tr("Создать папку?", "Create folder?", "創建資料夾？"), text,
                                               QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // mkpath also creates the missing parent folders, which the default path may need when its
        // last two levels do not exist yet.
        if (!QDir().mkpath(folder)) {
            dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                               fmt_braces(_tr("Не удалось создать папку:\n{}", "Failed to create folder:\n{}",
                                              "無法創建資料夾：\n{}"),
                                          QStringLiteral("mkpath failed: ") + folder));
            return;
        }
    }
    const QString scale = scale_input->text().trimmed();
    const QString height = height_input->text().trimmed();
    const QString step = step_input->text().trimmed();
    // The parsed number is used only for this test; the trimmed text is what gets stored, here and
    // for the two values below.
    if (!parse_real(scale)) {
        dialogs().warning(this, warn, _tr("Масштаб съемки должен быть числом", "Survey scale must be a number",
                                          "測量比例必須是數字"));
        return;
    }
    if (!parse_real(height)) {
        dialogs().warning(this, warn, _tr("Высота сечения должна быть числом", "Contour interval must be a number",
                                          "等高距必須是數字"));
        return;
    }
    if (!parse_real(step)) {
        dialogs().warning(this, warn,
                          _tr("Шаг утолщенных горизонталей должен быть числом", "Index contour step must be a number",
                              "加粗等高線步距必須是數字"));
        return;
    }
    project_name_ = name;
    project_folder_ = folder;
    survey_scale_ = scale;
    contour_height_ = height;
    thick_contour_step_ = step;
    const int idx = msk_combo->currentIndex();
    // Covers the prompt (0) and an empty selection (-1). Both strings are cleared so that a system
    // from an earlier acceptance does not linger.
    if (idx <= 0) {
        msk_name_.clear();
        msk_prj_.clear();
    } else {
        msk_name_ = msk_combo->itemText(idx).trimmed();
        msk_prj_ = _msk_key_to_prj.value(msk_name_);
    }
    accept();
}

QMap<QString, QString> ProjectPropertiesDialog::get_project_properties() const
{
    // The keys are the contract with the caller. Both msk values are empty when no system was
    // chosen.
    return {{QStringLiteral("name"), project_name_},
            {QStringLiteral("folder"), project_folder_},
            {QStringLiteral("scale"), survey_scale_},
            {QStringLiteral("contour_height"), contour_height_},
            {QStringLiteral("thick_contour_step"), thick_contour_step_},
            {QStringLiteral("msk_name"), msk_name_},
            {QStringLiteral("msk_prj"), msk_prj_}};
}
