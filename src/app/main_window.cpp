#include "app/main_window.h"

#include "canvas/drawing_widget.h"

#include <QStatusBar>

MainWindow::MainWindow()
{
    statusBar = QMainWindow::statusBar();
    drawing_widget = new DrawingWidget(this);
    setCentralWidget(drawing_widget);
}

MainWindow::~MainWindow() = default;
