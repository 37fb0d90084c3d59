#pragma once
// The surface-core self-check: thirty named checks of the TIN validation and its
// policies, the partial-build merge and seams, the local insert and removal, the
// routing of the automatic TIN upkeep after point commands, one undo step for a point
// deletion with its TIN update, the edge flip's contour redraw and View > Refresh, each
// on a plain host without a window. The program `regression` prints one line per check
// and a summary.
#include <QString>

#include <functional>
#include <ostream>
#include <vector>

struct RegressionCheck {
    QString name;
    // Passes when it returns; a failure throws (its text is printed).
    std::function<void()> run;
};

// The thirty checks in their order.
std::vector<RegressionCheck> surface_regression_checks();

// Runs the checks in order, printing "OK  <name>" or "FAIL <name>: <text>" for each,
// an empty line and the summary. 0 when every check passed, else 1.
int run_regression(const std::vector<RegressionCheck>& checks, std::ostream& out);
