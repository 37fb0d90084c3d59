#pragma once
// Small helpers shared by the test binaries.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace test_support {

// The folders a test binary runs in, made below a temporary folder of the run and
// removed with it. While a test runs it has a fresh empty HOME (with the per-user XDG
// folders inside it and no APPDATA), a fresh working directory, and the settings file
// and the program's folder (its "Project" start folder) in a fresh folder of its own;
// between tests they point at folders of the run. So no test reads or writes the
// user's home, the folder it was started from or the folder beside the test binary,
// and no test sees what an earlier one left.
class TestFolders {
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    // Fresh folders for the next test.
    void enter_test();
    // Back to the run's folders; the test's folders are removed.
    void leave_test();

    QString run_folder() const { return run_.path(); }
    // The current test's folder (holding home/, work/ and run/); the run's folder
    // between tests.
    QString current_folder() const { return test_ ? test_->path() : run_.path(); }

private:
    QTemporaryDir run_;
    std::unique_ptr<QTemporaryDir> test_;
};

// Registers the folders with GoogleTest so that every test enters fresh ones.
void install_test_folders(TestFolders& folders);

// Folder of the authored fixture files (tests/fixtures).
QString fixtures_dir();
// Folder of the test scripts (tests/).
QString scripts_dir();
// Runs Debian's /usr/bin/python3 with the given arguments; returns the exit code and
// fills out/err with what the program printed.
int run_python(const QStringList& args, QString* out = nullptr, QString* err = nullptr,
               int timeout_ms = 120000);
// Copies the shipped symbol block library into the current test's program folder: a
// sign can be placed only when the library has its drawing.
void ship_sign_library();
// True when /usr/bin/python3 can import the named module.
bool python_has_module(const QString& module);
// What ezdxf finds in a DXF file (tests/dxf/check_dxf.py): the strict and recovering
// loads, the audit, the tables and the model-space entities. Fails the test when the
// script does not run.
QJsonObject check_dxf_with_ezdxf(const QString& path);

} // namespace test_support
