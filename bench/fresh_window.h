#pragma once
// A main window as the window benchmarks open a saved site in: 2000 x 1100 with a
// 1920 x 992 canvas, every layer shown, scripted dialogs, its first events handled.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"

#include <QApplication>

#include <memory>
#include <optional>

inline std::unique_ptr<MainWindow> fresh_bench_window()
{
    auto mw = std::make_unique<MainWindow>();
    mw->set_dialogs(std::make_unique<ScriptedDialogService>());
    mw->resize(2000, 1100);
    mw->show();
    mw->drawing_widget->resize(1920, 992);
    mw->drawing_widget->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
    QApplication::processEvents();
    return mw;
}
