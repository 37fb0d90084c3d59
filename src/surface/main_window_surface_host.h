#pragma once
// The main window and its canvas seen through the surface interfaces. One host per
// window, owned by the window (commands keep a pointer to it for undo and redo).
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"

#include <memory>
#include <optional>

class MainWindow;
class QWidget;

SurfaceHost& surface_host(MainWindow& window);
// The window as a widget, for the widgets it parents.
QWidget* window_widget(MainWindow& window);
// The window's project document, shared: its canvas keeps it while the window's own
// members are torn down before its child widgets.
std::shared_ptr<Project> shared_project_document(MainWindow& window);

// The interactive scope question: one boundary gives the whole project; several show
// the scope dialog without modality and wait for it in a local event loop. None when
// cancelled, when the dialog could not wait (a scope question already open), or when the
// boundaries changed while it was open.
std::optional<TinBuildScope> resolve_tin_build_scope(MainWindow& window);
