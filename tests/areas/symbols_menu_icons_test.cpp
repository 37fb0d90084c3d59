// The Symbols menu's icons: 18 x 18 on opaque white, drawn once per (name, height), SVG
// files fitted by their view box, a missing file a white square.
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "common/isolated_settings.h"
#include "symbol_modes/area_menu_icons_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

QImage image_of(const QIcon& icon) { return icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32); }

bool is_white(QRgb c) { return qAlpha(c) == 255 && qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }

void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(SymbolsMenuIcons, EveryAreaReliefAndDeleteIconIsEighteenPixelsOnWhiteInBothThemes)
{
    IsolatedSettings settings;
    // The program's own data files, icons included.
    keep_program_folder_in(QDir(QStringLiteral(TESKAR_TEST_SCRIPTS "/../resources")).absolutePath());
    for (const bool dark : {false, true}) {
        MainWindow w;
        w.is_dark_theme = dark;
        for (QAction* a : {w.stones_action, w.gravel_action, w.boulder_action, w.talus_action, w.bog_action,
                           w.cliff_action, w.rock_action, w.slope_unfort_action, w.slope_fort_action,
                           w.landslide_action, w.delete_symbol_action}) {
            ASSERT_TRUE(a);
            ASSERT_FALSE(a->icon().isNull()) << a->text().toStdString();
            const QList<QSize> sizes = a->icon().availableSizes();
            ASSERT_EQ(sizes.size(), 1);
            EXPECT_EQ(sizes[0], QSize(18, 18));
            const QImage img = image_of(a->icon());
            // Corners are untouched by every picture; the picture itself draws something.
            EXPECT_TRUE(is_white(img.pixel(0, 0)) && is_white(img.pixel(17, 17))) << a->text().toStdString();
            int drawn = 0;
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 18; ++x)
                    drawn += is_white(img.pixel(x, y)) ? 0 : 1;
            // The stone, gravel and boulder pictures come from data files and are kept for the
            // process, so an earlier window of the same run may have fixed them blank.
            const bool from_data = a == w.stones_action || a == w.gravel_action || a == w.boulder_action;
            if (!from_data)
                EXPECT_GT(drawn, 4) << a->text().toStdString();
        }
    }
    keep_program_folder_in(QString());
}

TEST(SymbolsMenuIcons, IconsAreDrawnOncePerNameAndHeight)
{
    const QIcon a = area_symbol_menu_icon(QStringLiteral("bog"));
    const int renders = menu_icon_renders();
    EXPECT_EQ(area_symbol_menu_icon(QStringLiteral("bog")).cacheKey(), a.cacheKey());
    EXPECT_EQ(menu_icon_renders(), renders);
    area_symbol_menu_icon(QStringLiteral("bog"), 24);
    EXPECT_EQ(menu_icon_renders(), renders + 1);
    EXPECT_EQ(area_symbol_menu_icon(QStringLiteral("bog"), 24).availableSizes().value(0), QSize(24, 24));
    // An id without a picture is a blank white square, cached as well.
    const QImage blank = image_of(area_symbol_menu_icon(QStringLiteral("no_such_symbol")));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_TRUE(is_white(blank.pixel(x, y)));
}

TEST(SymbolsMenuIcons, SvgIconsFitTheirViewBoxAndAMissingFileIsWhite)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.svg"));
    write(wide, "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50'>"
                "<rect x='0' y='0' width='100' height='50' fill='#000'/></svg>");
    // 100 x 50 scaled by 18/100 x 0.92: 16.56 x 8.28 px, centred (x 0.72..17.28, y 4.86..13.14).
    const QImage img = image_of(svg_file_menu_icon(wide));
    EXPECT_TRUE(is_white(img.pixel(9, 3)));
    EXPECT_TRUE(is_white(img.pixel(9, 14)));
    EXPECT_EQ(qRed(img.pixel(9, 9)), 0);
    EXPECT_EQ(qRed(img.pixel(1, 9)), 0);
    EXPECT_EQ(qRed(img.pixel(16, 9)), 0);
    EXPECT_GT(qRed(img.pixel(0, 9)), 0); // the 0.72 px margin is partly covered only
    EXPECT_LT(qRed(img.pixel(0, 9)), 255);
    EXPECT_LT(qRed(img.pixel(9, 4)), 255);
    EXPECT_GT(qRed(img.pixel(9, 4)), 150);

    // No file: a white square, not a null icon.
    const QIcon none = svg_file_menu_icon(dir.filePath(QStringLiteral("cliff.svg")));
    ASSERT_FALSE(none.isNull());
    const QImage white = image_of(none);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_TRUE(is_white(white.pixel(x, y)));
}

TEST(SymbolsMenuIcons, WithoutTheIconFolderTheReliefEntriesShowWhiteSquares)
{
    IsolatedSettings settings;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("условные_знаки"));
    keep_program_folder_in(dir.path());
    {
        MainWindow w;
        ASSERT_TRUE(w.cliff_action);
        ASSERT_FALSE(w.cliff_action->icon().isNull());
        const QImage img = image_of(w.cliff_action->icon());
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                ASSERT_TRUE(is_white(img.pixel(x, y)));
    }
    keep_program_folder_in(QString());
}

TEST(SymbolsMenuIcons, ReedShowsItsTuftAndNotTheGrassStrokes)
{
    const QImage reed = image_of(area_symbol_menu_icon(QStringLiteral("reed")));
    const QImage grass = image_of(area_symbol_menu_icon(QStringLiteral("grass")));
    EXPECT_NE(reed, grass);
    int filled = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            filled += qRed(reed.pixel(x, y)) < 128 ? 1 : 0;
    // Three filled outlines cover more than two 1 px strokes of 14 px.
    EXPECT_GT(filled, 28);
}
