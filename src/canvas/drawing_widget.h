#pragma once
// The drawing canvas. Member functions are defined in one source file per owning
// subsystem (canvas/drawing_widget*.cpp, input/drawing_widget_input.cpp, ...). Each
// group below is owned by the subsystem named in its comment: add members inside
// your own group only.
#include <QWidget>

class MainWindow;

class DrawingWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawingWidget(MainWindow* parent_window = nullptr);
    ~DrawingWidget() override;

    MainWindow* parent_window = nullptr;
};
