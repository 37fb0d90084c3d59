#pragma once
// Shared by the print tests.
#include "app/errors.h"

#include <QString>

#include <functional>

// The message of the program's error that f throws, "<no error>" when it throws none.
inline QString error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TeskarError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
