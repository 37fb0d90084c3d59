// The surface-core self-check as a program of its own: one line per check, a summary,
// exit status 0 when every check passed.
#include "standalone/surface_regression.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return run_regression(surface_regression_checks(), std::cout);
}
