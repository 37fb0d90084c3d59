#include "app/main_window.h"

#include "app/language.h"
#include "app/light_theme.h"
#include "app/runtime_bootstrap.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "project/project_operations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace {

MainWindow* g_instance = nullptr;

QIcon render_window_icon()
{
    const QString path = QStringLiteral("icons/logo.svg");
    if (!QFile::exists(path))
        return QIcon();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QIcon();
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    renderer.render(&painter);
    painter.end();
    return QIcon(pm);
}

} // namespace

MainWindow::MainWindow()
{
    g_instance = this;
    set_dialogs(std::make_unique<DialogService>());

    // Steps 2-3 (header, display values, lists, history) are the member initialisers.
    load_settings();
    last_used_directory = get_initial_directory();

    autosave_timer = new QTimer(this);
    setup_autosave_timer(autosave_interval);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        setGeometry(0, 0, desktop.width(), desktop.height());
    }
    menu_bar = menuBar();
    setWindowIcon(render_window_icon());

    toolbar = new QToolBar(QStringLiteral("Main Toolbar"), this);
    toolbar->setObjectName(QStringLiteral("toolbar_block_file"));
    toolbar->setMovable(true);
    toolbar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, toolbar);
    try {
        connect(toolbar, &QToolBar::topLevelChanged, this, [this](bool) {
            try {
                _on_toolbar_area_changed(toolbar);
            } catch (...) {
            }
        });
    } catch (...) {
    }

    if (is_dark_theme)
        set_dark_theme();
    else
        set_light_theme();
    try {
        install_dialog_theme_filter(this);
    } catch (...) {
    }

    statusBar = QMainWindow::statusBar();
    build_status_bar();
    build_menus();
    _apply_main_dropdown_menu_icons();
    init_toolbar();
    update_theme_icon(*this);

    drawing_widget = new DrawingWidget(this);
    setCentralWidget(drawing_widget);
    install_history_keys(*this);
    // The Map menu's zoom actions reach the canvas through drawing_widget when they run.

    update_menu_state();
    _refresh_menu_translations();
    try {
        update_statusbar_coords();
    } catch (...) {
    }
    try {
        update_ui_language();
    } catch (...) {
    }
}

MainWindow::~MainWindow()
{
    // No event processing here: the window is half gone.
    _stop_worker_threads(false);
    if (g_instance == this)
        g_instance = nullptr;
}

MainWindow* MainWindow::instance()
{
    return g_instance;
}

void MainWindow::set_dialogs(std::unique_ptr<DialogService> service)
{
    if (!service)
        service = std::make_unique<DialogService>();
    if (!service->translate)
        service->translate = [this](const QString& ru, const QString& en, const QString& zh) { return _tr(ru, en, zh); };
    _dialog_service = std::move(service);
}

QString MainWindow::_tr(const QString& ru, const QString& en, const QString& zh) const
{
    return choose_text(language, ru, en, zh);
}

QString MainWindow::_tr(const char* ru, const char* en, const char* zh) const
{
    return choose_text(language, QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(zh));
}

bool MainWindow::has_named_project() const { return project().has_named_project(); }

QString MainWindow::get_initial_directory()
{
    if (!project().project_folder.isEmpty() && QDir(project().project_folder).exists())
        return project().project_folder;
    const QString project_dir = QDir(program_folder()).filePath(QStringLiteral("Project"));
    if (QDir(project_dir).exists() || QDir().mkpath(project_dir))
        return project_dir;
    return QDir(QDir::homePath()).filePath(QStringLiteral("Documents"));
}

void MainWindow::update_window_title()
{
    QString title = QStringLiteral("Teskar - Gradivo v.2.02");
    if (has_named_project())
        title += QStringLiteral(" - ") + project().project_name;
    setWindowTitle(title);
}

void MainWindow::update_statusbar_coords(std::optional<double> north, std::optional<double> east)
{
    // While an edit transform or Offset runs (the strip stands in the labels' place), the
    // labels keep the position from before the command.
    if (drawing_widget
        && drawing_widget->tools().is_any({ToolId::edit_move, ToolId::edit_copy, ToolId::edit_rotate,
                                           ToolId::edit_scale, ToolId::edit_mirror, ToolId::edit_offset}))
        return;
    // Both or neither: one value alone shows 0.000 in both labels.
    const bool both = north && east;
    auto value = [both](std::optional<double> v) { return QString::number(both ? *v : 0.0, 'f', 3); };
    if (nord_label)
        nord_label->setText(_tr("Север:", "North:", "北:") + QLatin1Char(' ') + value(north));
    if (east_label) {
        east_label->setText(_tr("Восток:", "East:", "東:") + QLatin1Char(' ') + value(east));
        const QString sample = _tr("Восток: 9999999.999", "East: 9999999.999", "東: 9999999.999");
        east_label->setFixedWidth(QFontMetrics(east_label->font()).horizontalAdvance(sample) + 10);
    }
}

bool MainWindow::_confirm_exit()
{
    // A save whose commit still runs ends first: if it failed, its changes are unsaved.
    project::finish_pending_save(*this);
    // Any unsaved change of a named project with a folder is asked about, also when it
    // has no survey points (other model lists carry work too).
    if (!project().project_dirty || !has_named_project())
        return true;
    const QString text = _tr("Сохранить изменения в проекте '{name}' перед выходом?",
                             "Save changes to project '{name}' before exit?", "在退出前保存項目 '{name}' 的更改？")
                             .replace(QStringLiteral("{name}"), project().project_name);
    const auto answer =
        dialogs().question(this, _tr("Сохранить изменения?", "Save changes?", "保存更改？"), text,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton)
        return false;
    if (answer == QMessageBox::Yes) {
        save_project();
        project::finish_pending_save(*this);
        // The save failed or was declined: stay, so that the changes are not lost.
        if (project().project_dirty)
            return false;
    }
    return true;
}

void MainWindow::exit_application()
{
    if (!_confirm_exit())
        return;
    save_settings();
    _stop_worker_threads();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_confirm_exit()) {
        event->ignore();
        return;
    }
    try {
        save_settings();
    } catch (...) {
    }
    _stop_worker_threads();
    event->accept();
}

void MainWindow::_stop_worker_threads(bool process_events)
{
    try {
        QList<QThread*> threads;
        for (QThread* t : findChildren<QThread*>())
            if (t && !threads.contains(t))
                threads << t;
        if (drawing_widget && drawing_widget->_edge_pick.thread && !threads.contains(drawing_widget->_edge_pick.thread))
            threads << drawing_widget->_edge_pick.thread;
        // Ask each to finish its event loop and wait for it; terminate only a thread that
        // ignores the request for the whole wait.
        for (QThread* t : threads)
            if (t->isRunning())
                t->quit();
        // Deliver the workers' queued finished/failed signals before waiting.
        if (process_events)
            QCoreApplication::processEvents();
        for (QThread* t : threads) {
            if (t->isRunning() && !t->wait(2000)) {
                t->terminate();
                t->wait(1000);
            }
        }
        for (QThread* t : threads)
            if (t->isRunning())
                t->setParent(nullptr);
        if (process_events)
            QCoreApplication::processEvents();
    } catch (...) {
    }
    _worker_threads_stopped = true;
}
