#pragma once
// The application object. Its notify() is the last guard: no exception may leave an
// event handler, slot or timer; one that does is logged and shown, and the program
// goes on.
#include "app/uncaught_errors.h"

#include <QApplication>
#include <QString>

#include <functional>

class TeskarApplication : public QApplication {
public:
    TeskarApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The handler of uncaught errors and run_guarded: app/uncaught_errors.h.
