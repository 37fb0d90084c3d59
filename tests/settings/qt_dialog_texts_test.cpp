// Qt's own dialog texts (standard buttons, the file dialog) follow the language chosen in
// File > Settings, as the program's own texts do.
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/settings_dialog.h"
#include "app/settings_document.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Checks that choosing a language in the settings dialog also changes the texts Qt itself puts on
// its widgets. Each fixture test keeps its settings in a temporary folder and drives a real
// MainWindow through a scripted dialog service. After each choice texts_now() builds fresh Qt
// dialogs and reads their labels, which are then compared with the expected words. The
// translations and the settings location are shared by the whole process, so TearDown has to put
// both back.
class QtDialogTexts : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    ScriptedDialogService* dialogs = nullptr;

    void SetUp() override
    {
        SettingsLocations l;
        l.candidate_folders = QStringList{tmp.filePath("exe"), tmp.filePath("user/Teskar")};
        l.per_user_folder = tmp.filePath("user/Teskar");
        settings_locations_override() = l;
    }
    void TearDown() override
    {
        settings_locations_override().reset();
        // Installed translations act on the whole application, so a test that ended in another
        // language would otherwise change the texts seen by later tests in the same process.
        install_qt_translations(QStringLiteral("Русский"));
    }
    std::unique_ptr<MainWindow> make_window()
    {
        auto w = std::make_unique<MainWindow>();
        auto service = std::make_unique<ScriptedDialogService>();
        // The raw pointer has to be taken before the move, which leaves service empty;
        // choose_language() later queues its answers through it.
        dialogs = service.get();
        w->set_dialogs(std::move(service));
        return w;
    }
    // The user's path: File > Settings, the language chosen in its list, OK.
    void choose_language(MainWindow& w, const char* language)
    {
        // The answer is queued before open_settings(), which is the call that consumes it. The
        // cast relies on the next dialog shown being the SettingsDialog.
        dialogs->dialog_answers.push_back([language](QDialog* widget) {
            auto* d = static_cast<SettingsDialog*>(widget);
            d->language_combo->setCurrentText(QString::fromUtf8(language));
            d->accept_dialog();
            return d->result();
        });
        w.open_settings();
    }
};

QString plain(const QAbstractButton* b)
{
    return b ? b->text().remove(QLatin1Char('&')) : QStringLiteral("<none>");
}

struct Texts {
    QString yes, no, cancel, box_ok, box_cancel, look_in;
};

Texts texts_now()
{
    Texts t;
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    t.yes = plain(box.button(QMessageBox::Yes));
    t.no = plain(box.button(QMessageBox::No));
    t.cancel = plain(box.button(QMessageBox::Cancel));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    t.box_ok = plain(buttons.button(QDialogButtonBox::Ok));
    t.box_cancel = plain(buttons.button(QDialogButtonBox::Cancel));
    QFileDialog files;
    // The label named lookInLabel belongs to Qt's own widget dialog; with a native dialog there
    // may be no such child to find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel* look_in = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    t.look_in = look_in ? look_in->text().remove(QLatin1Char('&')) : QStringLiteral("<none>");
    return t;
}

TEST_F(QtDialogTexts, StandardButtonsAndFileDialogFollowTheLanguageSetting)
{
    auto w = make_window();
    // A first start is Russian.
    Texts t = texts_now();
    EXPECT_EQ(t.yes, QStringLiteral("Да"));
    EXPECT_EQ(t.no, QStringLiteral("Нет"));
    EXPECT_EQ(t.cancel, QStringLiteral("Отмена"));
    EXPECT_EQ(t.box_cancel, QStringLiteral("Отмена"));
    EXPECT_EQ(t.look_in, QStringLiteral("Перейти к:"));

    struct Case {
        const char* language;
        const char* yes;
        const char* cancel;
        const char* look_in;
    } cases[] = {{"English", "Yes", "Cancel", "Look in:"},
                 {"中國人", "是(Y)", "取消", "尋找於："},
                 {"Русский", "Да", "Отмена", "Перейти к:"}};
    for (const Case& c : cases) {
        choose_language(*w, c.language);
        // Stops here if the choice did not reach the window, since the text comparisons below
        // would then only mislead.
        ASSERT_EQ(w->language, QString::fromUtf8(c.language));
        t = texts_now();
        EXPECT_EQ(t.yes, QString::fromUtf8(c.yes)) << c.language;
        EXPECT_EQ(t.cancel, QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(t.box_cancel, QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(t.look_in, QString::fromUtf8(c.look_in)) << c.language;
        EXPECT_NE(t.box_ok, QString()) << c.language;
    }
}

TEST(QtTranslationCatalogue, OneCatalogueForEachLanguageRule)
{
    EXPECT_EQ(qt_translation_catalogue(QStringLiteral("Русский")), QStringLiteral("qtbase_ru"));
    EXPECT_EQ(qt_translation_catalogue(QStringLiteral("")), QStringLiteral("qtbase_ru"));
    EXPECT_EQ(qt_translation_catalogue(QStringLiteral("中國人")), QStringLiteral("qtbase_zh_TW"));
    EXPECT_EQ(qt_translation_catalogue(QStringLiteral("Китайский")), QStringLiteral("qtbase_zh_TW"));
    // English needs no catalogue because the source texts inside Qt are already English.
    EXPECT_EQ(qt_translation_catalogue(QStringLiteral("English")), QString());
}

} // namespace
