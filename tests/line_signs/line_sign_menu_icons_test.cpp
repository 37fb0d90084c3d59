// Line-sign pictures of the Symbols menu, checked pixel by pixel at 18 px.
#include "symbol_modes/line_sign_menu_icons_gui.h"

#include <QAction>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Renders the menu pictures of the line-sign families at 18 px and checks single pixels, so a
// shifted line, gap or cross shows up as a wrong colour at a known spot. Each picture goes from a
// family's render function through img, which brings it to RGB32, to the white and dark checks or
// to a whole-picture comparison. A pixel can be neither white nor dark, so the two checks are not
// opposites. The last two tests go through the icon functions and the action setters instead,
// counting renders by difference.
QImage img(const QPixmap& pix) { return pix.toImage().convertToFormat(QImage::Format_RGB32); }

bool white(const QImage& i, int x, int y) { return (i.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; }
// qGray weighs the channels 11:16:5, so pure blue gives 255 * 5 / 32 = 39 and counts as dark,
// while a faint antialiased edge does not.
bool dark(const QImage& i, int x, int y) { return qGray(i.pixel(x, y)) < 160; }

const QString kWater = QStringLiteral("водопровод наземный");
const QString kStoneUnder1m = QStringLiteral("ограды каменные и железобетонные высотой менее 1м");

} // namespace

TEST(LineSignMenuIcons, EveryFamilyDrawsAnOpaqueWhiteSquare)
{
    // The unknown block has to stay last: all.back() below is taken as the blank tile.
    const std::vector<QPixmap> all = {
        render_lines_networks_menu_pixmap(kWater, 18),
        render_lines_fences_menu_pixmap(QStringLiteral("ограждения из колючей проволоки"), 18),
        render_lines_vegetation_menu_pixmap(QStringLiteral("полосы кустарников и живые изгороди"), 18),
        render_lines_walls_menu_pixmap(QStringLiteral("стенки подпорные каменные"), 18),
        render_lines_railways_menu_pixmap(QStringLiteral("железные дороги"), 18),
        render_line_dxf_menu_pixmap(QStringLiteral("нет такого блока"), 18),
    };
    for (const QPixmap& p : all) {
        const QImage i = img(p);
        EXPECT_EQ(i.size(), QSize(18, 18));
        EXPECT_TRUE(white(i, 0, 0) && white(i, 17, 17) && white(i, 0, 17) && white(i, 17, 0));
    }
    // A tile that cannot be found is a blank picture, not a missing one.
    const QImage blank = img(all.back());
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 18; ++y)
            ASSERT_TRUE(white(blank, x, y));
}

TEST(LineSignMenuIcons, NetworkLettersAndVariantsShareTheirPictures)
{
    EXPECT_EQ(lines_networks_menu_icon_letter(QStringLiteral("линии связи")), QStringLiteral("V"));
    EXPECT_EQ(lines_networks_menu_icon_letter(QStringLiteral("линии связи")).at(0).unicode(), 0x56);
    EXPECT_EQ(lines_networks_menu_icon_letter(QStringLiteral("ливневая канализация подземная")), QStringLiteral("Кл"));
    EXPECT_TRUE(lines_networks_menu_icon_letter(QStringLiteral("дорога")).isEmpty());
    // QImage compares size and content, so one differing pixel makes two names count as different
    // pictures.
    const auto same = [](const char* a, const char* b) {
        return img(render_lines_networks_menu_pixmap(QString::fromUtf8(a), 18)) ==
               img(render_lines_networks_menu_pixmap(QString::fromUtf8(b), 18));
    };
    EXPECT_TRUE(same("водопровод наземный", "водопровод подземный"));
    EXPECT_TRUE(same("теплотрасса наземная", "теплотрасса подземная"));
    EXPECT_TRUE(same("газопровод наземный", "газопровод подземный"));
    EXPECT_TRUE(same("кабели высокого напряжения подземный", "кабели низкого напряжения подземный"));
    EXPECT_TRUE(same("линии связи", "линии связи воздушные"));
    EXPECT_TRUE(same("линии связи", "линии связи подземные"));
    EXPECT_FALSE(same("ливневая канализация подземная", "напорная канализация"));
    // The communication line is green, the water pipeline pure blue on its line ends.
    const QImage comm = img(render_lines_networks_menu_pixmap(QStringLiteral("линии связи"), 18));
    // A green with equal red and blue keeps them equal when blended with white, so partly covered
    // pixels count too; green must also fall below 230, which rules out near-white pixels.
    bool green = false;
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 18; ++y) {
            const QRgb c = comm.pixel(x, y);
            green = green || (qGreen(c) < 230 && qRed(c) == qBlue(c) && qGreen(c) > qRed(c));
        }
    EXPECT_TRUE(green);
    const QImage water = img(render_lines_networks_menu_pixmap(kWater, 18));
    // Blue over white lowers red and green by the same amount and leaves blue at 255, so the check
    // holds at whatever coverage the pen has there.
    EXPECT_EQ(qRed(water.pixel(3, 8)), qGreen(water.pixel(3, 8)));
    EXPECT_LT(qRed(water.pixel(3, 8)), 255);
    EXPECT_EQ(qBlue(water.pixel(3, 8)), 255);
    // The line stops at the margins.
    EXPECT_TRUE(white(water, 1, 8) && white(water, 16, 8));
}

TEST(LineSignMenuIcons, HalfPixelPositionsRoundToEven)
{
    // The top line of the low stone fence lies at 6.5 px and is drawn on row 6 (not 7):
    // the 1.5 px pen then covers rows 5 and 6, leaving row 7 white between the connectors.
    const QImage stone = img(render_lines_fences_menu_pixmap(kStoneUnder1m, 18));
    // Row 5 is dark only if 6.5 went to 6; rounding up to 7 would put the pen on rows 6 and 7.
    EXPECT_TRUE(dark(stone, 4, 5));
    EXPECT_TRUE(white(stone, 4, 7));
    // Connector pairs at 2/3, 6/7, 10/11, 14/15: column 4 is free between the lines,
    // columns 2 and 3 are not.
    EXPECT_TRUE(dark(stone, 2, 7) && dark(stone, 3, 7));
    EXPECT_TRUE(white(stone, 4, 7) && white(stone, 8, 7) && white(stone, 12, 7));
    // Metal on a foundation: dashes 2-6, 7-11, 12-16 on row 8 between the lines at 9 and 6.
    const QImage metal = img(render_lines_fences_menu_pixmap(
        QStringLiteral("ограды металлические на каменном бетонном или кирпичном фундаменте"), 18));
    EXPECT_TRUE(dark(metal, 4, 7));
    // Columns 6 and 11 are the one-pixel gaps between the dashes, while 4 and 13 lie inside the
    // first and the third dash.
    EXPECT_TRUE(white(metal, 6, 7));
    EXPECT_TRUE(white(metal, 11, 7));
    EXPECT_TRUE(dark(metal, 13, 7));
}

TEST(LineSignMenuIcons, BarbedWireEndsAtTheLastCross)
{
    const QImage barbed = img(render_lines_fences_menu_pixmap(QStringLiteral("ограждения из колючей проволоки"), 18));
    // Crosses at 2, 9, 16 with arms 1-3 and rows 8-10, dashes 3-8 and 10-15, nothing after 17.
    EXPECT_TRUE(dark(barbed, 1, 8));
    EXPECT_TRUE(dark(barbed, 5, 8));
    EXPECT_TRUE(dark(barbed, 12, 8));
    EXPECT_TRUE(dark(barbed, 16, 8));
    EXPECT_TRUE(white(barbed, 0, 8));
    EXPECT_TRUE(white(barbed, 17, 8) && white(barbed, 17, 9));
    EXPECT_TRUE(white(barbed, 5, 7) && white(barbed, 5, 10));
}

TEST(LineSignMenuIcons, OwnNamesHaveNoLineAcrossTheMiddle)
{
    const QImage rail = img(render_lines_railways_menu_pixmap(QStringLiteral("железные дороги"), 18));
    const QImage rail_other = img(render_lines_railways_menu_pixmap(QStringLiteral("трамвай"), 18));
    // Row 9 lies between the rails; an unknown railway name gets a middle line there instead, so a
    // misspelt own name would fail this check.
    EXPECT_TRUE(white(rail, 5, 9));
    EXPECT_TRUE(dark(rail_other, 5, 9));
    EXPECT_TRUE(dark(rail, 5, 8) && dark(rail, 5, 11));  // the rails
    const QImage wall = img(render_lines_walls_menu_pixmap(QStringLiteral("стенки подпорные каменные"), 18));
    const QImage wall_other = img(render_lines_walls_menu_pixmap(QStringLiteral("забор"), 18));
    // Compared by brightness, as the strip need not be white here, only lighter than the line an
    // unknown wall name gets.
    EXPECT_GT(qGray(wall.pixel(4, 8)), qGray(wall_other.pixel(4, 8)));
    // Teeth hang below the strip at 2, 6, 10, 14, not between them.
    EXPECT_FALSE(white(wall, 6, 12));
    EXPECT_TRUE(white(wall, 8, 12));
    const QImage plain = img(render_lines_vegetation_menu_pixmap(QStringLiteral("аллея"), 18));
    EXPECT_TRUE(dark(plain, 8, 8) || dark(plain, 8, 9));
    EXPECT_TRUE(white(plain, 8, 6) && white(plain, 8, 11));
    const QImage tall = img(render_lines_vegetation_menu_pixmap(
        QStringLiteral("полосы древесных насаждений высотой более 4м шириной до 1м"), 18));
    EXPECT_TRUE(white(tall, 9, 9) && !white(tall, 9, 7));  // circle of radius 2 around (9.5, 9)
}

TEST(LineSignMenuIcons, UnknownFenceIsTheSquaresPictureEveryFivePixels)
{
    const QImage other = img(render_lines_fences_menu_pixmap(QStringLiteral("плетень"), 18));
    const QImage metal =
        img(render_lines_fences_menu_pixmap(QStringLiteral("ограды металлические высотой 1м и более"), 18));
    EXPECT_NE(other, metal);
    // Squares at 4.5, 9.5, 14.5: corners at x 4, 8, 14 (halves to even), interiors white.
    EXPECT_FALSE(white(other, 4, 8));
    EXPECT_FALSE(white(other, 8, 8));
    EXPECT_FALSE(white(other, 14, 8));
}

TEST(LineSignMenuIcons, IconsAreCachedPerNameAndHeightBlanksToo)
{
    // Only differences count here, so renders made earlier do not matter. But an earlier icon
    // request for the same name and height in this process would already have filled the cache,
    // and the expected before + 1 would not be reached.
    const int before = line_sign_menu_icon_renders();
    const QIcon a = lines_fences_menu_icon(kStoneUnder1m);
    const QIcon b = lines_fences_menu_icon(kStoneUnder1m);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(line_sign_menu_icon_renders(), before + 1);
    // The height belongs to the key: 24 px renders anew although the default-height picture is
    // cached.
    lines_fences_menu_icon(kStoneUnder1m, 24);
    EXPECT_EQ(line_sign_menu_icon_renders(), before + 2);
    const QIcon blank = line_dxf_block_menu_icon(QStringLiteral("нет такого блока"));
    EXPECT_FALSE(blank.isNull());
    // A second request for the unknown block must add nothing, so the five requests make 1 + 1 + 1
    // = 3 renders.
    line_dxf_block_menu_icon(QStringLiteral("нет такого блока"));
    EXPECT_EQ(line_sign_menu_icon_renders(), before + 3);
    EXPECT_EQ(blank.availableSizes().value(0), QSize(18, 18));
}

TEST(LineSignMenuIcons, SettersIgnoreMissingActionsAndEmptyNames)
{
    // No expectation follows: the call passes by returning without touching the null action.
    set_action_line_block_icon(nullptr, kWater);
    QAction action(QStringLiteral("x"));
    // An empty name must not even set a blank picture, so the icon stays null.
    set_action_lines_walls_icon(&action, QString());
    EXPECT_TRUE(action.icon().isNull());
    set_action_lines_railways_icon(&action, QStringLiteral("железные дороги"));
    EXPECT_FALSE(action.icon().isNull());
    EXPECT_EQ(action.icon().availableSizes().value(0), QSize(18, 18));
}
