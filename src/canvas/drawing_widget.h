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

    // --- Canvas view and rendering: view state, mapping, zoom, caches, timers, refresh
    //     (canvas/drawing_widget.cpp, canvas/drawing_widget_view.cpp) ---

    // --- Paint pipeline and layers (canvas/drawing_widget_paint.cpp) ---

    // --- Mode and tool fields of the other subsystems, with their start values ---

    // --- Canvas input: dispatch, modes, pan and zoom, cursor, snap, context menu
    //     (input/drawing_widget_input.cpp) ---
};
