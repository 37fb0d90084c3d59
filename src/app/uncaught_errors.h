#pragma once
// The last guard of event handlers, slots and timers, defined with the application object
// (app/teskar_application_gui.cpp); the canvas and the tools call it without seeing the
// window.
#include <QString>

#include <functional>

// Handler of every error no other code caught: writes "\n[UNCAUGHT] <kind: message>\n"
// to edgeflip_debug.log (diagnostics on) and shows the parentless critical box "Ошибка"
// / "Необработанная ошибка: <message>" through the main window's dialog service (a
// default one when no window exists). Never throws.
void _global_excepthook(const QString& description, const QString& message);
// Runs f; an exception that escapes it goes to _global_excepthook and false is returned.
bool run_guarded(const std::function<bool()>& f);
