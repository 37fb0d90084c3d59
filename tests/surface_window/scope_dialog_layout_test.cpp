// The Build TIN scope dialog as a user sees it in each interface language: every text
// whole, the pick button beside its radio button, not over it.
#include "app/main_window.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_build_scope_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

namespace {

QRect in_dialog(const QWidget* w, const QWidget* dialog)
{
    return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
}

} // namespace

TEST(ScopeDialogLayout, EveryTextFitsInEachLanguage)
{
    for (const char* language : {"Русский", "English", "中國人"}) {
        SCOPED_TRACE(language);
        MainWindow mw;
        mw.language = QString::fromUtf8(language);
        TinBuildScopeDialog d(&surface_host(mw), 2);
        d.show();
        QApplication::processEvents();
        for (const QRadioButton* r : {d.radio_all, d.radio_selected})
            EXPECT_GE(r->width(), r->sizeHint().width()) << r->text().toStdString();
        const QRect pick = in_dialog(d.pick_button, &d);
        EXPECT_LE(in_dialog(d.radio_selected, &d).right(), pick.left()) << "the radio text runs under the pick button";
        EXPECT_LE(pick.right(), d.width()) << "the pick button is cut off";
        d.close();
    }
}

// The mark of the radio button that is not chosen must show, or the dialog reads as if
// there were one choice only.
TEST(ScopeDialogLayout, TheUncheckedRadioShowsItsMark)
{
    MainWindow mw;
    TinBuildScopeDialog d(&surface_host(mw), 2);
    d.show();
    QApplication::processEvents();
    for (QRadioButton* checked : {d.radio_selected, d.radio_all}) {
        checked->setChecked(true);
        QApplication::processEvents();
        const QRadioButton* other = checked == d.radio_all ? d.radio_selected : d.radio_all;
        SCOPED_TRACE(other->text().toStdString());
        const QImage img = d.grab().toImage();
        const QRect r = in_dialog(other, &d);
        const int mark = std::min(r.width(), r.height());
        int ink = 0;
        for (int y = r.top(); y < r.top() + r.height(); ++y)
            for (int x = r.left(); x < r.left() + mark; ++x)
                if (qGray(img.pixel(x, y)) < 225)
                    ++ink;
        EXPECT_GT(ink, 10);
    }
}
