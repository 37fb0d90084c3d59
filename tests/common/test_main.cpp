// Shared test entry: one QApplication on the offscreen platform for every test binary,
// with the settings file in a temporary folder of its own so that no run writes beside
// the test binary or carries settings into the next run.
#include "app/settings_document.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QtGlobal>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings_dir;
    keep_run_files_in(settings_dir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
