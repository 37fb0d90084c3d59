// Shared test entry: one QApplication on the offscreen platform for every test binary,
// every test in folders of its own (see test_support::install_test_folders).
#include "common/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QtGlobal>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application object: what Qt and fontconfig keep per user at start
    // goes to the run's own home too.
    test_support::TestFolders folders;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_support::install_test_folders(folders);
    return RUN_ALL_TESTS();
}
