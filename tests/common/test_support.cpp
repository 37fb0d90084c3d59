/*
 * Gives each test a throwaway set of folders and runs the Python helpers the tests check against.
 * TestFolders makes a run folder that lives as long as the object; a GoogleTest listener calls
 * enter_test before a test's fixture is built and leave_test after it is destroyed. Both go
 * through enter_folders, which changes process-wide state: the environment, the working directory
 * and where run files are kept. Code outside a test, such as a suite's static set-up, therefore
 * sees the run's folders.
 */
#include "common/test_support.h"

#include "app/runtime_bootstrap.h"
#include "app/settings_document.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace test_support {

namespace {

void put_env(const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); }

// Makes `folder` the home, working directory, settings folder and program folder.
void enter_folders(const QString& folder)
{
    const QDir f(folder);
    const QString home = f.filePath(QStringLiteral("home"));
    const QString work = f.filePath(QStringLiteral("work"));
    const QString run = f.filePath(QStringLiteral("run"));
    for (const QString& d : {home, work, run})
        QDir().mkpath(d);
    put_env("HOME", home);
    put_env("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral(".config")));
    put_env("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral(".local/share")));
    put_env("XDG_CACHE_HOME", QDir(home).filePath(QStringLiteral(".cache")));
    put_env("XDG_STATE_HOME", QDir(home).filePath(QStringLiteral(".local/state")));
    qunsetenv("APPDATA");
    QDir::setCurrent(work);
    keep_run_files_in(run);
}

// Holds only a reference, so the TestFolders object must outlive the test run.
class FreshFoldersPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshFoldersPerTest(TestFolders& folders) : folders_(folders) {}
    void OnTestStart(const ::testing::TestInfo&) override { folders_.enter_test(); }
    void OnTestEnd(const ::testing::TestInfo&) override { folders_.leave_test(); }

private:
    TestFolders& folders_;
};

} // namespace

TestFolders::TestFolders() : run_(QDir(QDir::tempPath()).filePath(QStringLiteral("teskar-test-XXXXXX")))
{
    if (!run_.isValid())
        qFatal("cannot create the test run folder");
    // Without a runtime folder Qt would make one of its own in the temporary folder and
    // leave it there.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir(run_.path()).filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The XDG convention wants this folder open to its owner alone (mode 0700), and Qt checks
        // for that.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        put_env("XDG_RUNTIME_DIR", runtime);
    }
    enter_folders(run_.path());
}

TestFolders::~TestFolders()
{
    // The test's folder lies inside run_, which is removed only after this body, when the members
    // are destroyed.
    test_.reset();
    settings_locations_override().reset();
}

void TestFolders::enter_test()
{
    test_ = std::make_unique<QTemporaryDir>(QDir(run_.path()).filePath(QStringLiteral("test-XXXXXX")));
    // If no test folder could be made, the test shares the run's folders.
    enter_folders(test_->isValid() ? test_->path() : run_.path());
}

void TestFolders::leave_test()
{
    // Moves out first, so the working directory and HOME never name a deleted folder.
    enter_folders(run_.path());
    test_.reset();
}

void install_test_folders(TestFolders& folders)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest(folders));
}

QString fixtures_dir() { return QStringLiteral(TESKAR_TEST_FIXTURES); }
QString scripts_dir() { return QStringLiteral(TESKAR_TEST_SCRIPTS); }

// Negative results are no exit codes: -1 not started within 10 s, -2 timed out and killed, -3
// crashed. With -1 and -2, out and err keep their old values.
int run_python(const QStringList& args, QString* out, QString* err, int timeout_ms)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

bool python_has_module(const QString& module)
{
    return run_python({QStringLiteral("-c"), QStringLiteral("import ") + module}) == 0;
}

QJsonObject check_dxf_with_ezdxf(const QString& path)
{
    QString out, err;
    const int rc = run_python({QDir(scripts_dir()).filePath(QStringLiteral("dxf/check_dxf.py")), path}, &out, &err);
    // A failed expectation does not stop here; output that is not a JSON object yields an empty
    // one.
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

void ship_sign_library()
{
    const QString folder = QDir(program_folder()).filePath(QString::fromUtf8("условные_знаки"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/Vallorin_lib.dxf");
    // QFile::copy refuses to overwrite, so a second call in one test needs the old copy gone.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"), target));
}

} // namespace test_support
