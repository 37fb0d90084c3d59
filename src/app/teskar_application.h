#pragma once
// The application object. Its notify() is the last guard: no exception may leave an
// event handler, slot or timer; one that does is logged and shown, and the program
// goes on.
#include <QApplication>
#include <QString>

#include <functional>

class TeskarApplication : public QApplication {
public:
    TeskarApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Handler of every error no other code caught: writes "\n[UNCAUGHT] <kind: message>\n"
// to edgeflip_debug.log (diagnostics on) and shows the parentless critical box "Ошибка"
// / "Необработанная ошибка: <message>" through the main window's dialog service (a
// default one when no window exists). Never throws.
void _global_excepthook(const QString& description, const QString& message);
// Runs f; an exception that escapes it goes to _global_excepthook and false is returned.
bool run_guarded(const std::function<bool()>& f);
