// Project lifecycle on the main window. Every box goes through the window's dialog
// service; Open reads into a new model and swaps it in only when the whole file was read.
#include "project/project_operations.h"

#include "app/feature_dispatch.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/tin_corner_places.h"
#include "input/view_math.h"
#include "model/numbers.h"
#include "project/project_merge.h"
#include "project/project_properties_dialog.h"
#include "surface/contour_generation.h"
#include "surface/contour_settings_command.h"
#include "selection/canvas_scene.h"
#include "selection/history_selection.h"
#include "selection/scene_state_io.h"
#include "selection/scene_style_overrides.h"
#include "surface/local_tin_updates.h"
#include "surface/main_window_surface_host.h"
#include "chrome/chrome_gui.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace project {

namespace {

const QString kPlaceholderRu = QStringLiteral("Новый проект");

QString now_text() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Save folder of the open project: the folder of the file it was opened from or last
// saved to, else the folder of its header.
QString save_folder(const Project& p)
{
    const QString own = p._project_file_path;
    if (!own.isEmpty())
        return QFileInfo(own).absolutePath();
    return p.project_folder;
}

void set_own_file(MainWindow& host, const QString& path)
{
    host.project()._project_file_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

#ifdef Q_OS_UNIX
// The file a save replaces, held open across the rename and let go on a thread of its
// own: the last close of a large file frees its cached pages, which for a 2 GB project
// takes about a second the save need not wait for.
class ReplacedFile {
public:
    explicit ReplacedFile(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t(64) << 20))
            fd_ = fd;
        else if (fd >= 0)
            ::close(fd);
    }
    ~ReplacedFile()
    {
        if (fd_ >= 0)
            std::thread([fd = fd_] { ::close(fd); }).detach();
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    int fd_ = -1;
};
#else
class ReplacedFile {
public:
    explicit ReplacedFile(const QString&) {}
};
#endif

std::unique_ptr<QSaveFile> open_save_file(const QString& path, QString* error)
{
    auto f = std::make_unique<QSaveFile>(path);
    if (!f->open(QIODevice::WriteOnly)) {
        *error = f->errorString();
        return nullptr;
    }
    return f;
}

// Writes the document into a new save file, left uncommitted; null when the write failed.
std::unique_ptr<QSaveFile> write_save_file(const QString& path, const ProjectModel& m, WriteForm form, QString* error)
{
    auto f = open_save_file(path, error);
    if (!f)
        return nullptr;
    bool written = false;
    try {
        written = write_project_document(m, form, now_text(), *f, error);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what()); // out of memory while laying out the file
    }
    if (!written) {
        f->cancelWriting();
        return nullptr;
    }
    return f;
}

// Syncs the written file and gives it its name.
bool commit_save_file(QSaveFile& f, QString* error)
{
    errno = 0;
    if (!f.commit()) {
        *error = write_failure_reason(f, errno);
        return false;
    }
    return true;
}

bool write_document_file(const QString& path, const ProjectModel& m, WriteForm form, QString* error)
{
    const ReplacedFile replaced(path);
    const std::unique_ptr<QSaveFile> f = write_save_file(path, m, form, error);
    return f && commit_save_file(*f, error);
}

// Files from this size on are committed in the background by File > Save: their sync
// waits for the disk (seconds for 2 GB on a virtual disk), smaller ones take no time.
constexpr qint64 kBackgroundCommitBytes = qint64(32) << 20;

const QString kPendingCommitName = QStringLiteral("project_pending_commit");

// The end of a large File > Save on a thread of its own: the window goes on once the
// document is laid out; the rest of its write and the commit go on, and the box and the
// file's new name come when the commit ends. The commit starts once the interface has
// had its turn (the frame after the save is drawn first); every project operation, and
// the exit, first waits for it.
class PendingCommit : public QObject {
public:
    PendingCommit(MainWindow& host, std::unique_ptr<QSaveFile> file, std::unique_ptr<BackgroundDocumentWrite> write,
                  std::unique_ptr<ReplacedFile> replaced, QString path)
        : QObject(&host), file_(std::move(file)), write_(std::move(write)), replaced_(std::move(replaced)),
          path_(std::move(path))
    {
        setObjectName(kPendingCommitName);
        QTimer::singleShot(0, this, [this] { start(); });
    }
    ~PendingCommit() override { wait(); }
    PendingCommit(const PendingCommit&) = delete;
    PendingCommit& operator=(const PendingCommit&) = delete;

    // Blocks until the commit has ended; the error text, empty when it succeeded.
    const QString& wait()
    {
        if (!started_)
            start();
        if (worker_.joinable())
            worker_.join();
        return error_;
    }
    const QString& path() const { return path_; }

private:
    void start()
    {
        if (started_)
            return;
        started_ = true;
        const QPointer<PendingCommit> self(this);
        worker_ = std::thread([this, self] {
            if (!write_->finish(&error_)) {
                file_->cancelWriting();
                if (error_.isEmpty())
                    error_ = QStringLiteral("write");
            } else if (commit_save_file(*file_, &error_)) {
                error_.clear();
            } else if (error_.isEmpty()) {
                error_ = QStringLiteral("commit");
            }
            // The outcome is shown on the interface thread, unless something waited for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { if (self) finish_pending_save(*static_cast<MainWindow*>(self->parent())); },
                Qt::QueuedConnection);
        });
    }

    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<BackgroundDocumentWrite> write_; // ends before the file is let go
    std::unique_ptr<ReplacedFile> replaced_;
    QString path_;
    QString error_;
    bool started_ = false;
    std::thread worker_;
};

void report_save_failure(MainWindow& host, const QString& error)
{
    host.dialogs().critical(&host, host._tr("Ошибка сохранения", "Save error", "保存錯誤"),
                            fmt_braces(host._tr("Не удалось сохранить проект:\n{}", "Failed to save project:\n{}",
                                                "無法保存項目：\n{}"),
                                       error));
}

void report_saved(MainWindow& host, const QString& path)
{
    set_own_file(host, path);
    host.last_used_directory = QFileInfo(path).absolutePath();
    host.dialogs().information(&host, host._tr("Сохранение завершено", "Save completed", "保存完成"),
                               fmt_braces(host._tr("Проект успешно сохранен:\n{}", "Project saved successfully:\n{}",
                                                   "項目已成功保存：\n{}"),
                                          path));
}

} // namespace

void finish_pending_save(MainWindow& host)
{
    auto* pending = dynamic_cast<PendingCommit*>(
        host.findChild<QObject*>(kPendingCommitName, Qt::FindDirectChildrenOnly));
    if (!pending)
        return;
    const QString error = pending->wait();
    const QString path = pending->path();
    delete pending;
    if (!error.isEmpty()) {
        // Nothing of the project reached the file: its changes are unsaved again.
        host.project().project_dirty = true;
        report_save_failure(host, error);
        return;
    }
    report_saved(host, path);
}

namespace {

void refresh_header_views(MainWindow& host)
{
    if (host.project_label)
        host.project_label->setText(is_named_project(host.project()) ? host.project().project_name
                                                           : host._tr("Название проекта", "Project name", "項目名稱"));
    // The header shows in the inputs block; writing it there records nothing.
    write_header_into_inputs(surface_host(host));
    host.update_window_title();
}

// New and Close empty the project; the canvas drops its selection and caches of it.
void clear_model(MainWindow& host)
{
    host.project().clear_model();
    if (!host.drawing_widget)
        return;
    try {
        host.drawing_widget->_invalidate_layer_caches(false);
    } catch (...) {
    }
    host.drawing_widget->scene()._clear_scene_keyed_state();
}

void reset_header(MainWindow& host, const QString& name) { host.project().reset_header(name); }

// The model is replaced: no history, a new model revision (caches keyed on it rebuild),
// and no profile settings of the old model.
void reset_history(MainWindow& host)
{
    host.project().reset_history();
    host._close_profile_settings_dialog();
}

// What New and Close share: every mode stopped (the boundary pick of a waiting scope
// dialog included), the model, header and history emptied, the views renewed.
void empty_project(MainWindow& host, const QString& name)
{
    if (host.drawing_widget)
        host.drawing_widget->_deactivate_all_modes();
    clear_model(host);
    reset_header(host, name);
    reset_history(host);
    refresh_header_views(host);
    try {
        host.update_statusbar_coords(0.0, 0.0);
    } catch (...) {
    }
    if (host.drawing_widget)
        host.drawing_widget->refresh_view();
    host.update_menu_state();
}

} // namespace

bool is_named_project(const Project& p)
{
    return !p.project_name.isEmpty() && p.project_name != kPlaceholderRu && !p.project_folder.isEmpty();
}

namespace {

// A new contour interval or index step regenerates the contours of an existing TIN as
// one undoable step; without a TIN only the texts change.
void apply_contour_settings(MainWindow& host, const QString& interval, const QString& index_step)
{
    if (interval == host.project().contour_height && index_step == host.project().thick_contour_step)
        return;
    if (host.project().tin_triangles.empty()) {
        host.project().contour_height = interval;
        host.project().thick_contour_step = index_step;
        return;
    }
    MainWindow* w = &host;
    host.execute_command(std::make_unique<ContourSettingsCommand>(
        &surface_host(host), host.project().contour_height, host.project().thick_contour_step, interval, index_step,
        [w](const QString& i, const QString& s) {
            w->project().contour_height = i;
            w->project().thick_contour_step = s;
        }));
}

} // namespace

void project_properties(MainWindow& host)
{
    // The dialog starts from what the inputs block shows, an edit still settling included.
    settle_inputs_block(surface_host(host));
    auto dlg = std::make_unique<ProjectPropertiesDialog>(&surface_host(host));
    const QStringList placeholders = {QStringLiteral("Новый проект"), QStringLiteral("New project"),
                                      QStringLiteral("新項目")};
    try {
        if (!host.project().project_name.trimmed().isEmpty() && !placeholders.contains(host.project().project_name))
            dlg->name_input->setText(host.project().project_name);
    } catch (...) {
    }
    if (!host.project().project_folder.trimmed().isEmpty())
        dlg->folder_input->setText(host.project().project_folder);
    dlg->scale_input->setText(host.project().survey_scale);
    dlg->height_input->setText(host.project().contour_height);
    dlg->step_input->setText(host.project().thick_contour_step);
    try {
        dlg->apply_msk_state(host.project().msk_name, host.project().msk_prj);
    } catch (...) {
    }
    if (host.dialogs().exec_dialog(dlg.get()) != QDialog::Accepted)
        return;
    const auto r = dlg->get_project_properties();
    const bool moved = QDir(r.value("folder")) != QDir(host.project().project_folder) || r.value("name") != host.project().project_name;
    host.project().project_name = r.value("name");
    host.project().project_folder = r.value("folder");
    host.project().survey_scale = r.value("scale");
    apply_contour_settings(host, r.value("contour_height"), r.value("thick_contour_step"));
    host.project().msk_name = r.value("msk_name");
    host.project().msk_prj = r.value("msk_prj");
    if (moved)
        set_own_file(host, QString()); // a new name or folder is a new file
    refresh_header_views(host);
    if (is_named_project(host.project()))
        host.save_settings();
    host.update_menu_state();
}

ProjectViewSettings collect_project_view_settings(const MainWindow& host)
{
    ProjectViewSettings v;
    auto checked = [](const QAction* a, bool def) { return a ? a->isChecked() : def; };
    v.show_points = checked(host.action_points, true);
    v.show_point_names = checked(host.action_point_name, true);
    v.show_point_heights = checked(host.action_point_height, false);
    v.show_point_descriptions = checked(host.action_point_desc, false);
    v.show_structure_lines = checked(host.action_structure_lines, true);
    v.show_surface_contours = checked(host.action_surface_contours, true);
    v.show_tin_surface = checked(host.action_tin_surface, true);
    v.show_contours = checked(host.action_contours, true);
    v.show_symbols = checked(host.action_symbols, true);
    v.show_grid = checked(host.action_grid, true);
    v.show_draw = checked(host.action_draw, true);
    if (host.drawing_widget)
        v.viewport = Viewport{host.drawing_widget->zoom_factor == 0.0 ? 1.0 : host.drawing_widget->zoom_factor,
                              host.drawing_widget->offset_x, host.drawing_widget->offset_y};
    return v;
}

void apply_project_view_settings(MainWindow& host, const ProjectViewSettings& v)
{
    const std::pair<QAction*, bool> switches[] = {
        {host.action_points, v.show_points},
        {host.action_point_name, v.show_point_names},
        {host.action_point_height, v.show_point_heights},
        {host.action_point_desc, v.show_point_descriptions},
        {host.action_structure_lines, v.show_structure_lines},
        {host.action_surface_contours, v.show_surface_contours},
        {host.action_tin_surface, v.show_tin_surface},
        {host.action_contours, v.show_contours},
        {host.action_symbols, v.show_symbols},
        {host.action_grid, v.show_grid},
        {host.action_draw, v.show_draw},
    };
    for (const auto& s : switches)
        if (s.first) {
            // Set quietly: opening a project does not re-open the View menu.
            const bool blocked = s.first->blockSignals(true);
            s.first->setChecked(s.second);
            s.first->blockSignals(blocked);
        }
    try {
        host.on_view_changed();
    } catch (...) {
    }
}

namespace {

// Whether the drawing's extent under the canvas's camera meets the widget (true where
// there is nothing to map).
bool extent_meets_widget(const DrawingWidget& w)
{
    const SceneState s = w._build_scene_state();
    if (!s.valid)
        return true;
    const QPointF a = s.to_screen_coords(s.min_east, s.max_north);
    const QPointF b = s.to_screen_coords(s.max_east, s.min_north);
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return false;
    const QRectF extent = QRectF(a, b).normalized().adjusted(-1.0, -1.0, 1.0, 1.0);
    return extent.intersects(QRectF(0.0, 0.0, std::max(1, s.width), std::max(1, s.height)));
}

} // namespace

bool restore_project_viewport(MainWindow& host, const ProjectViewSettings& vs)
{
    if (!vs.viewport || !host.drawing_widget)
        return false;
    DrawingWidget* w = host.drawing_widget;
    const Viewport& v = *vs.viewport;
    const double zoom = v.zoom_factor == 0.0 ? 1.0 : v.zoom_factor;
    // A camera of no use (a factor that is no positive number, offsets that are no
    // numbers) is not put on the canvas: the caller fits the drawing instead.
    if (!(zoom > 0.0) || !std::isfinite(zoom) || !std::isfinite(v.offset_x) || !std::isfinite(v.offset_y))
        return false;
    const double old_zoom = w->zoom_factor, old_x = w->offset_x, old_y = w->offset_y;
    w->zoom_factor = 1.0;
    const double base = zoom_base_scale(w->_build_scene_state());
    // Within the zoom bounds of the canvas, as the wheel and the zoom window keep it.
    w->zoom_factor = std::clamp(zoom, kMinPixelsPerMetre / base, kMaxPixelsPerMetre / base);
    w->offset_x = v.offset_x;
    w->offset_y = v.offset_y;
    if (!extent_meets_widget(*w)) {
        // Offsets that put the whole drawing off the widget: fit it instead.
        w->zoom_factor = old_zoom;
        w->offset_x = old_x;
        w->offset_y = old_y;
        return false;
    }
    w->_invalidate_layer_caches(true);
    w->update();
    return true;
}

ProjectModel collect_project_model(const MainWindow& host_c, bool lend)
{
    const MainWindow& host = host_c;
    ProjectModel m = host.project().to_model(lend);
    m.view = collect_project_view_settings(host);
    m.settings = {host.autosave_path, host.autosave_interval, host.cross_cursor_size, host.language};
    return m;
}

QString project_file_path(const Project& p)
{
    return QDir(save_folder(p)).filePath(safe_project_file_name(p.project_name) + QStringLiteral(".json"));
}

SaveOutcome save_project(MainWindow& host, bool background)
{
    finish_pending_save(host);
    if (host.project().points.empty() && !is_named_project(host.project())) {
        host.dialogs().information(
            &host, host._tr("Сохранение", "Save", "保存"),
            host._tr("Ни один проект еще не открыт.\nСначала создайте новый проект или откройте существующий.",
                     "No project is open yet.\nCreate a new project or open an existing one first.",
                     "尚未打開任何項目。\n請先創建新項目或打開現有項目。"));
        return {};
    }
    if (!is_named_project(host.project())) {
        project_properties(host);
        if (!is_named_project(host.project()))
            return {};
    }
    // A TIN without contours: the contours are generated with the current settings and
    // stay in the model.
    if (host.project().elevation_contours.empty() && !host.project().tin_triangles.empty()) {
        const double interval = contour_interval_from_text(host.project().contour_height, 0.5);
        const double step = index_step_from_text(host.project().thick_contour_step, interval);
        auto contours = generate_elevation_contours(host.project().tin_triangles.vec(), interval);
        apply_index_rule(contours, step);
        host.project().elevation_contours = std::move(contours);
    }
    const QString folder = save_folder(host.project());
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        const QString err = QStringLiteral("mkdir: ") + folder;
        host.dialogs().critical(&host, host._tr("Ошибка", "Error", "錯誤"),
                                fmt_braces(host._tr("Не удалось создать папку проекта:\n{}",
                                                    "Failed to create project folder:\n{}", "無法創建項目資料夾：\n{}"),
                                           err));
        return {false, err};
    }
    const QString path = project_file_path(host.project());
    const QString own = host.project()._project_file_path;
    if (QFileInfo::exists(path) && QFileInfo(path).absoluteFilePath() != own) {
        const auto answer = host.dialogs().question(
            &host, host._tr("Файл существует", "File exists", "文件已存在"),
            fmt_braces(host._tr("Файл '{}' уже существует.\nПерезаписать?", "File '{}' already exists.\nOverwrite?",
                                "文件 '{}' 已存在。\n是否覆蓋？"),
                       QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return {};
    }
    // A list the file held that Open could not read is written back as read, until the
    // project holds records of that list: then the user decides whether they replace it.
    const std::vector<QString> replaced = host.project().project_records_as_read.kept_lists.empty()
                                              ? std::vector<QString>{}
                                              : kept_lists_replaced(collect_project_model(host, true));
    if (!replaced.empty()) {
        QStringList keys;
        for (const QString& k : replaced)
            keys << k;
        const auto answer = host.dialogs().question(
            &host, host._tr("Нечитаемые списки", "Unreadable lists", "無法讀取的列表"),
            fmt_braces(host._tr("Списки файла, не прочитанные при открытии, будут заменены записями проекта:\n{}\n"
                                "Их прежнее содержимое будет потеряно. Сохранить?",
                                "Lists of the file that could not be read when it was opened will be replaced by "
                                "the project's records:\n{}\nWhat they held will be lost. Save?",
                                "打開時無法讀取的文件列表將被項目記錄替換：\n{}\n其原有內容將丟失。是否保存？"),
                       keys.join(QStringLiteral(", "))),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return {};
    }
    QString error;
    std::unique_ptr<QSaveFile> file;
    {
        auto replaced = std::make_unique<ReplacedFile>(path);
        // Collected after the questions: nothing can change the lent lists between here
        // and the end of the write.
        const ProjectModel m = collect_project_model(host, true);
        if (background) {
            std::unique_ptr<BackgroundDocumentWrite> write;
            file = open_save_file(path, &error);
            try {
                if (file)
                    write = std::make_unique<BackgroundDocumentWrite>(m, WriteForm::Save, now_text(), *file);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what()); // out of memory while laying out the file
            }
            if (write && write->size() >= kBackgroundCommitBytes) {
                new PendingCommit(host, std::move(file), std::move(write), std::move(replaced), path);
                host.project().project_dirty = false;
                return {true, QString()};
            }
            if (!write || !write->finish(&error)) {
                if (file)
                    file->cancelWriting();
                file.reset();
            }
        } else {
            file = write_save_file(path, m, WriteForm::Save, &error);
        }
        if (file && !commit_save_file(*file, &error))
            file.reset();
    }
    if (!file) {
        report_save_failure(host, error);
        return {false, error};
    }
    host.project().project_dirty = false;
    report_saved(host, path);
    return {true, QString()};
}

void save_project_as(MainWindow& host)
{
    const QString path = host.dialogs().get_save_file_name(
        &host, host._tr("Сохранить проект как", "Save project as", "項目另存為"),
        QDir(host.get_initial_directory()).filePath(safe_project_file_name(host.project().project_name) + ".json"),
        host._tr("JSON файлы (*.json);;Все файлы (*.*)", "JSON files (*.json);;All files (*.*)",
                 "JSON 文件 (*.json);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    const QString old_name = host.project().project_name, old_folder = host.project().project_folder;
    const QString old_own = host.project()._project_file_path;
    const QFileInfo fi(path);
    host.project().project_folder = fi.absolutePath();
    const int dot = fi.fileName().lastIndexOf(QLatin1Char('.'));
    host.project().project_name = dot > 0 ? fi.fileName().left(dot) : fi.fileName(); // without the last extension
    QString error;
    bool ok = false;
    try {
        const ProjectModel m = collect_project_model(host, true);
        ok = write_document_file(fi.absoluteFilePath(), m, WriteForm::SaveAs, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!ok) {
        host.project().project_name = old_name;
        host.project().project_folder = old_folder;
        host.project()._project_file_path = old_own;
        host.dialogs().critical(&host, host._tr("Ошибка сохранения", "Save error", "保存錯誤"),
                                fmt_braces(host._tr("Не удалось сохранить проект:\n{}", "Failed to save project:\n{}",
                                                    "無法保存項目：\n{}"),
                                           error));
        return;
    }
    set_own_file(host, fi.absoluteFilePath());
    host.last_used_directory = host.project().project_folder;
    host.project().project_dirty = false;
    host.dialogs().information(&host, host._tr("Сохранение завершено", "Save completed", "保存完成"),
                               fmt_braces(host._tr("Проект успешно сохранен как:\n{}", "Project saved as:\n{}",
                                                   "項目已另存為：\n{}"),
                                          path));
    refresh_header_views(host);
    host.update_menu_state();
}

bool close_project(MainWindow& host)
{
    if (is_named_project(host.project())) {
        SaveOutcome out;
        try {
            out = save_project(host);
        } catch (const std::exception& e) {
            out = {false, QString::fromUtf8(e.what())};
        }
        if (!out.written) {
            // A save that wrote nothing (declined, cancelled or failed) keeps the project
            // open unless the user says to close it without saving.
            const QString err = out.error.isEmpty() ? host._tr("Файл не записан", "The file was not written", "文件未寫入")
                                                    : out.error;
            const auto answer = host.dialogs().question(
                &host, host._tr("Ошибка сохранения", "Save error", "保存錯誤"),
                fmt_braces(host._tr("Не удалось сохранить проект:\n{}\n\nЗакрыть проект без сохранения?",
                                    "Failed to save project:\n{}\n\nClose project without saving?",
                                    "無法保存項目：\n{}\n\n是否在不保存的情況下關閉？"),
                           err),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return false;
        }
    }
    empty_project(host, kPlaceholderRu);
    host.save_settings();
    return true;
}

void new_project(MainWindow& host)
{
    if (is_named_project(host.project()) && !close_project(host))
        return;
    empty_project(host, host._tr("Новый проект", "New project", "新項目"));
    try {
        project_properties(host);
    } catch (...) {
    }
}

namespace {

// The progress dialog of Open; a dialog that cannot be made is done without.
class OpenProgress {
public:
    explicit OpenProgress(MainWindow& host) : host_(host)
    {
        try {
            dialog_ = std::make_unique<QProgressDialog>(
                host._tr("Открытие файла...", "Opening file...", "正在打開文件…"), QString(), 0, 0, &host);
            dialog_->setWindowTitle(host._tr("Открытие проекта", "Open project", "打開項目"));
            dialog_->setWindowModality(Qt::WindowModal);
            dialog_->setMinimumDuration(300);
            dialog_->setMinimumWidth(450);
            dialog_->setCancelButton(nullptr);
            dialog_->show();
            QApplication::processEvents();
        } catch (...) {
            dialog_.reset();
        }
    }
    void label(const char* ru, const char* en, const char* zh)
    {
        if (dialog_) {
            dialog_->setLabelText(host_._tr(ru, en, zh));
            QApplication::processEvents();
        }
    }
    // The busy indicator turns into a bar so that the share read shows.
    void percent(int value)
    {
        if (!dialog_)
            return;
        dialog_->setRange(0, 100);
        dialog_->setValue(value);
        QApplication::processEvents();
    }
    void close() { dialog_.reset(); }

private:
    MainWindow& host_;
    std::unique_ptr<QProgressDialog> dialog_;
};

// Reads and checks the whole file; nothing of the open project changes here. A file
// that cannot be used ends in the error box.
std::optional<ReadResult> read_for_open(MainWindow& host, const QString& path, OpenProgress& progress)
{
    progress.label("Чтение файла...", "Reading file...", "正在讀取文件…");
    bool points_label = false;
    auto show_points_label = [&] {
        if (points_label)
            return;
        points_label = true;
        progress.label("Загрузка данных...", "Loading data...", "正在加載數據…");
        progress.label("Загрузка точек...", "Loading points...", "正在加載點…");
    };
    try {
        ReadResult r = read_project_file(path, [&](int percent) {
            show_points_label();
            progress.percent(percent);
        });
        show_points_label();
        return r;
    } catch (const std::exception& e) {
        progress.close();
        host.dialogs().critical(&host, host._tr("Ошибка загрузки", "Load error", "加載錯誤"),
                                fmt_braces(host._tr("Не удалось загрузить проект:\n{}", "Failed to load project:\n{}",
                                                    "無法加載項目：\n{}"),
                                           QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// One line per list and reason: the list's key, how many records were left out and
// their positions in the file's list (from 1, as records are counted to the user).
QStringList skipped_lines(const MainWindow& host, const LoadReport& report)
{
    using Why = LoadReport::Why;
    const auto why_text = [&](Why why) {
        switch (why) {
        case Why::incomplete: return host._tr("неполные записи", "incomplete records", "不完整的記錄");
        case Why::out_of_range:
            return host._tr("координаты вне допустимого диапазона", "coordinates out of range", "坐標超出允許範圍");
        case Why::damaged: break;
        }
        return host._tr("повреждённые записи", "damaged records", "損壞的記錄");
    };
    struct Group {
        QString list;
        Why why;
        std::vector<std::size_t> at;
    };
    std::vector<Group> groups;
    for (const LoadReport::Skipped& s : report.skipped) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.list == s.list && g.why == s.why; });
        if (it == groups.end())
            it = groups.insert(groups.end(), Group{s.list, s.why, {}});
        it->at.push_back(s.index);
    }
    constexpr std::size_t kShown = 10;
    QStringList lines;
    for (const Group& g : groups) {
        QStringList numbers;
        for (std::size_t k = 0; k < g.at.size() && k < kShown; ++k)
            numbers << QString::number(static_cast<qint64>(g.at[k]) + 1);
        if (g.at.size() > kShown)
            numbers << QStringLiteral("…");
        lines << QStringLiteral("%1: %2 (%3 № %4)")
                     .arg(g.list)
                     .arg(static_cast<qint64>(g.at.size()))
                     .arg(why_text(g.why), numbers.join(QStringLiteral(", ")));
    }
    for (const QString& list : report.unreadable)
        lines << fmt_braces(host._tr("{}: список не прочитан; при сохранении он будет записан как был",
                                     "{}: the list could not be read; Save writes it back as it was",
                                     "{}：無法讀取此列表；保存時將按原樣寫回"),
                            list);
    if (report.points_rebuilt > 0)
        lines << fmt_braces(host._tr("Точек восстановлено по вершинам TIN: {}", "Points rebuilt from TIN vertices: {}",
                                     "由 TIN 頂點恢復的點：{}"),
                            static_cast<qint64>(report.points_rebuilt));
    return lines;
}

// The closing box: the counts, and what was skipped, list by list and record by record.
void show_load_box(MainWindow& host, const QString& path, const LoadReport& report)
{
    const std::size_t boundaries = host.drawing_widget ? host.drawing_widget->project().completed_contours.size() : 0;
    const QString title = host._tr("Загрузка завершена", "Load complete", "加載完成");
    const QString file = QFileInfo(path).fileName();
    const auto points = static_cast<qint64>(host.project().points.size());
    if (report.empty()) {
        host.dialogs().information(&host, title,
                                   fmt_braces(host._tr("Проект успешно загружен:\n{}\nТочек: {}\nКонтуров: {}",
                                                       "Project loaded successfully:\n{}\nPoints: {}\nContours: {}",
                                                       "項目已成功加載：\n{}\n點數：{}\n等高線：{}"),
                                              file, points, static_cast<qint64>(boundaries)));
        return;
    }
    host.dialogs().warning(
        &host, title,
        fmt_braces(host._tr("Проект загружен с пропусками:\n{}\nТочек: {}\nКонтуров: {}\n\n"
                            "Пропущено повреждённых записей: {}\n{}",
                            "Project loaded with omissions:\n{}\nPoints: {}\nContours: {}\n\n"
                            "Damaged records skipped: {}\n{}",
                            "項目已加載，但有遺漏：\n{}\n點數：{}\n等高線：{}\n\n已跳過的損壞記錄：{}\n{}"),
                   file, points, static_cast<qint64>(boundaries), static_cast<qint64>(report.skipped.size()),
                   skipped_lines(host, report).join(QLatin1Char('\n'))));
}

// A positional key naming nothing in the opened model (a damaged or hand-edited file):
// a negative position, or a boundary, structural line or contour piece past its list.
bool key_in_range(const MainWindow& host, const SceneObjectKey& k)
{
    for (const SceneObjectKey::Item& item : k.items)
        if (const qint64* i = std::get_if<qint64>(&item); i && *i < 0)
            return false;
    if (k.kind == QLatin1String("surface_contour") || k.kind == QLatin1String("struct_line") ||
        k.kind == QLatin1String("contour"))
        return scene_key_names_a_record(host.project(), k, host.drawing_widget != nullptr);
    return true;
}

// Such keys are dropped on Open: Save would write them again, and a record that later
// takes that place would take their style or hiding.
void drop_out_of_range_keys(MainWindow& host)
{
    DrawingWidget* w = host.drawing_widget;
    if (!w)
        return;
    std::vector<SceneStyleOverrideMap::Entry> entries = w->project().scene_object_style_overrides.entries();
    const std::size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const SceneStyleOverrideMap::Entry& e) { return !key_in_range(host, e.first); }),
                  entries.end());
    if (entries.size() != before)
        w->project().scene_object_style_overrides.assign(std::move(entries));
    QSet<SceneObjectKey> hidden;
    for (const SceneObjectKey& k : w->project().deleted_scene_object_keys)
        if (key_in_range(host, k))
            hidden.insert(k);
    if (hidden.size() != w->project().deleted_scene_object_keys.size()) {
        w->project().deleted_scene_object_keys = std::move(hidden);
        w->scene()._bump_hidden_scene_keys_revision();
    }
}

// The pick index of the view, made ahead of the first click.
void prepare_scene_pick_index(DrawingWidget& w)
{
    try {
        const SceneState state = w._build_scene_state();
        if (state.valid && w.workbench())
            w.scene()._scene_pick_index(w.scene()._selectable_scene_cache_handle(state));
    } catch (...) {
        // The first click makes it.
    }
}

// The read file replaces the open model: header, lists, view switches and camera.
void apply_read_project(MainWindow& host, const QString& path, ReadResult r, OpenProgress& progress)
{
    ProjectModel& m = r.model;
    DrawingWidget* w = host.drawing_widget;
    if (w)
        w->_deactivate_all_modes();
    host.project().replace_with(std::move(m), path);
    // The first frame's TIN edges are named by the corners' places the read resolved.
    offer_opened_tin_corners(host.project().tin_triangles, host.project().points, std::move(r.tin_corners));
    drop_out_of_range_keys(host);
    if (w) {
        w->selection().selected_scene_object_keys.clear();
        w->scene()._invalidate_selectable_scene_cache();
    }
    host._close_profile_settings_dialog();
    host.last_used_directory = QFileInfo(path).absolutePath();

    apply_project_view_settings(host, m.view);
    refresh_header_views(host);
    if (!host.project().points.empty()) {
        try {
            host.update_statusbar_coords(host.project().points[0]->north, host.project().points[0]->east);
        } catch (...) {
        }
    }
    progress.label("Обновление интерфейса...", "Updating interface...", "正在更新界面…");
    if (w) {
        w->_invalidate_layer_caches(false);
        w->refresh_view();
        if (!restore_project_viewport(host, m.view) && !host.project().points.empty())
            w->fit_to_content();
    }
    host.update_menu_state();
    host.project().project_dirty = false;
    // Once the first frame is drawn, the indexes the first local TIN edit and the first
    // click need are made.
    QTimer::singleShot(0, &host, [&host] {
        prepare_local_tin_indexes(host.project().tin_triangles);
        if (host.drawing_widget)
            prepare_scene_pick_index(*host.drawing_widget);
    });
    progress.close();
    show_load_box(host, path, m.load_report);
}

bool same_file(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

bool open_project_file(MainWindow& host, const QString& path)
{
    OpenProgress progress(host);
    std::optional<ReadResult> r = read_for_open(host, path, progress);
    if (!r)
        return false;
    apply_read_project(host, path, std::move(*r), progress);
    return true;
}

void open_project(MainWindow& host)
{
    const QString path = host.dialogs().get_open_file_name(
        &host, host._tr("Открыть проект", "Open project", "打開項目"), host.get_initial_directory(),
        host._tr("JSON файлы (*.json);;Все файлы (*.*)", "JSON files (*.json);;All files (*.*)",
                 "JSON 文件 (*.json);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    // The new file is read and checked first: a file that cannot be opened leaves the
    // open project, its history and its unsaved changes as they are.
    std::optional<ReadResult> r;
    {
        OpenProgress progress(host);
        r = read_for_open(host, path, progress);
    }
    if (!r)
        return;
    if (is_named_project(host.project())) {
        const QString own = project_file_path(host.project());
        close_project(host);
        if (is_named_project(host.project()))
            return;
        // The close saved the open project; when that is the chosen file, the saved
        // state is the one to open.
        if (same_file(own, path)) {
            OpenProgress again(host);
            r = read_for_open(host, path, again);
            if (!r)
                return;
        }
    }
    OpenProgress progress(host);
    apply_read_project(host, path, std::move(*r), progress);
}

} // namespace project

// The "project" feature's action table and File > Save.
features::FeatureUnit load_project_handlers_unit()
{
    using project::close_project;
    features::FeatureUnit unit;
    // Each first waits for the commit of a save still running in the background.
    auto after_pending_save = [](void (*op)(MainWindow&)) {
        return [op](MainWindow* w) {
            project::finish_pending_save(*w);
            op(*w);
        };
    };
    unit[QStringLiteral("run_new_project")] = after_pending_save(project::new_project);
    unit[QStringLiteral("run_open_project")] = after_pending_save(project::open_project);
    unit[QStringLiteral("run_merge_projects")] =
        after_pending_save([](MainWindow& w) { project::run_merge_projects(surface_host(w)); });
    unit[QStringLiteral("run_close_project")] = after_pending_save([](MainWindow& w) { close_project(w); });
    unit[QStringLiteral("run_save_project")] = [](MainWindow* w) { project::save_project(*w, true); };
    unit[QStringLiteral("run_save_project_as")] = after_pending_save(project::save_project_as);
    unit[QStringLiteral("run_project_properties")] = after_pending_save(project::project_properties);
    return unit;
}

void MainWindow::save_project()
{
    features::dispatch(QStringLiteral("project"), QStringLiteral("run_save_project"), this);
}
