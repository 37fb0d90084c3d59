#include "common/test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace test_support {

QString fixtures_dir() { return QStringLiteral(TESKAR_TEST_FIXTURES); }
QString scripts_dir() { return QStringLiteral(TESKAR_TEST_SCRIPTS); }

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
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

} // namespace test_support
