#include "app/main_window.h"

#include "app/language.h"
#include "canvas/drawing_widget.h"

#include <QStatusBar>

namespace {
MainWindow* g_instance = nullptr;
}

MainWindow::MainWindow()
{
    g_instance = this;
    set_dialogs(std::make_unique<DialogService>());
    statusBar = QMainWindow::statusBar();
    drawing_widget = new DrawingWidget(this);
    setCentralWidget(drawing_widget);
}

MainWindow::~MainWindow()
{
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
