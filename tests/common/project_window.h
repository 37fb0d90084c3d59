#pragma once
// A main window with a named project in its own temporary folder, boxes answered by the
// scripted dialog service, and the canvas at a fixed size: the fixture of the window
// tests that need an open project.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"

#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

struct ProjectWindow {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    ScriptedDialogService* dialogs = nullptr;

    ProjectWindow()
    {
        auto s = std::make_unique<ScriptedDialogService>();
        dialogs = s.get();
        mw.set_dialogs(std::move(s));
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        mw.resize(1200, 800);
        w->resize(1000, 700);
    }
    QPoint at(double e, double n) const { return canvas_pos_of(w, e, n); }
    QString status() const { return mw.statusBar->currentMessage(); }
};
