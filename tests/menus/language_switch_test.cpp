/*
 * Changes the language of a running main window and checks that the File menu's title follows:
 * Russian at first, then English, then a third text that differs from both.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QMenu>

TEST(LanguageSwitch, InterfaceTextsFollowTheLanguageAtRunTime)
{
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_NE(w.file_menu, nullptr);
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("Файл"));
    w.language = QStringLiteral("English");
    w.update_ui_language();
    EXPECT_EQ(w.file_menu->title(), QStringLiteral("File"));
    w.language = QStringLiteral("中國人");
    w.update_ui_language();
    EXPECT_NE(w.file_menu->title(), QStringLiteral("File"));
    EXPECT_NE(w.file_menu->title(), QStringLiteral("Файл"));
}
