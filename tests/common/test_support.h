#pragma once
// Small helpers shared by the test binaries.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace test_support {

// Folder of the authored fixture files (tests/fixtures).
QString fixtures_dir();
// Folder of the test scripts (tests/).
QString scripts_dir();
// Runs Debian's /usr/bin/python3 with the given arguments; returns the exit code and
// fills out/err with what the program printed.
int run_python(const QStringList& args, QString* out = nullptr, QString* err = nullptr,
               int timeout_ms = 120000);
// True when /usr/bin/python3 can import the named module.
bool python_has_module(const QString& module);
// What ezdxf finds in a DXF file (tests/dxf/check_dxf.py): the strict and recovering
// loads, the audit, the tables and the model-space entities. Fails the test when the
// script does not run.
QJsonObject check_dxf_with_ezdxf(const QString& path);

} // namespace test_support
