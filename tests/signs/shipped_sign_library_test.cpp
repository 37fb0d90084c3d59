// The shipped block library against the shipped catalogs: every point sign has a drawing,
// no two drawings are alike (neither as geometry nor as 18 px menu pictures), and each
// has the size of a point sign with its survey point on it.
#include "app/runtime_bootstrap.h"
#include "common/test_support.h"
#include "signs/block_icons.h"
#include "signs/block_library.h"
#include "signs/sign_catalog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct Box {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(double x, double y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
    double side() const { return std::max(x1 - x0, y1 - y0); }
};

// The drawn extent (without the reader's padding).
Box drawn_box(const BlockGraphics& g)
{
    Box b;
    for (const LineSeg& l : g.lines)
        b.add(l.x0, l.y0), b.add(l.x1, l.y1);
    for (const ArcSeg& a : g.arcs)
        b.add(a.cx - a.r, a.cy - a.r), b.add(a.cx + a.r, a.cy + a.r);
    for (const auto* polys : {&g.strokes, &g.fills})
        for (const BlockPoly& p : *polys)
            for (const auto& [x, y] : p)
                b.add(x, y);
    return b;
}

// The geometry moved to its box centre and scaled to a unit box, rounded to a
// fiftieth, its primitives sorted: two drawings that differ only in size or
// position give the same text.
QString normalized(const BlockGraphics& g)
{
    const Box b = drawn_box(g);
    const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2, s = std::max(b.side(), 1e-9);
    auto n = [](double v) { return QString::number(std::nearbyint(v * 50.0) / 50.0); };
    auto pt = [&](double x, double y) { return n((x - cx) / s) + QLatin1Char(',') + n((y - cy) / s); };
    QStringList parts;
    for (const LineSeg& l : g.lines) {
        QStringList ends = {pt(l.x0, l.y0), pt(l.x1, l.y1)};
        ends.sort();
        parts << QStringLiteral("L ") + ends.join(QLatin1Char(' '));
    }
    for (const ArcSeg& a : g.arcs)
        parts << QStringLiteral("A ") + pt(a.cx, a.cy) + QLatin1Char(' ') + n(a.r / s) + QLatin1Char(' ')
                     + QString::number(a.start_deg) + QLatin1Char(' ') + QString::number(a.end_deg);
    for (const auto& [tag, polys] : {std::make_pair("S ", &g.strokes), std::make_pair("F ", &g.fills)})
        for (const BlockPoly& p : *polys) {
            QStringList pts;
            for (const auto& [x, y] : p)
                pts << pt(x, y);
            parts << QString::fromLatin1(tag) + pts.join(QLatin1Char(' '));
        }
    parts.sort();
    return parts.join(QLatin1Char('|'));
}

int differing_pixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96;
    return n;
}

} // namespace

TEST(ShippedSignLibrary, EverySignHasItsOwnDrawingAtItsSize)
{
    test_support::ship_sign_library();
    const QStringList names = point_sign_block_names(build_point_sign_catalogs(QStringLiteral(TESKAR_SOURCE_RESOURCES)));
    ASSERT_EQ(names.size(), 77);
    std::map<QString, QString> by_geometry;
    std::vector<std::pair<QString, QImage>> icons;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        std::shared_ptr<const BlockGraphics> g;
        ASSERT_NO_THROW(g = get_block_graphics(name));
        const Box b = drawn_box(*g);
        ASSERT_TRUE(b.x0 <= b.x1) << "nothing drawn";
        // A point sign is 1 to 6 mm on paper, and stands on its survey point.
        EXPECT_GE(b.side(), 1.0);
        EXPECT_LE(b.side(), 6.0);
        EXPECT_TRUE(b.x0 <= 1e-9 && b.x1 >= -1e-9 && b.y0 <= 1e-9 && b.y1 >= -1e-9)
            << "insertion point off the sign: " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
        const auto [it, fresh] = by_geometry.emplace(normalized(*g), name);
        EXPECT_TRUE(fresh) << "same drawing as " << it->second.toStdString();
        icons.emplace_back(name, block_menu_icon(name, 18).toImage());
    }
    if (qEnvironmentVariableIsSet("TESKAR_ICON_DUMP")) {
        // All pictures side by side, for a look: 11 a row, 2 px apart.
        QImage sheet(11 * 20, int(icons.size() + 10) / 11 * 20, QImage::Format_RGB32);
        sheet.fill(qRgb(200, 200, 200));
        for (std::size_t i = 0; i < icons.size(); ++i)
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 18; ++x)
                    sheet.setPixel(int(i % 11) * 20 + 1 + x, int(i / 11) * 20 + 1 + y, icons[i].second.pixel(x, y));
        sheet.save(qEnvironmentVariable("TESKAR_ICON_DUMP"));
    }
    // The menu pictures tell every two signs apart by a few pixels at least.
    for (std::size_t i = 0; i < icons.size(); ++i)
        for (std::size_t j = i + 1; j < icons.size(); ++j)
            EXPECT_GE(differing_pixels(icons[i].second, icons[j].second), 10)
                << icons[i].first.toStdString() << " / " << icons[j].first.toStdString();
}

// What the start-up box says about the library: the file it looked for, and what it
// could not read from it.
TEST(ShippedSignLibrary, MissingOrDamagedLibraryIsToldWithItsFileAndWhatIsMissing)
{
    const QStringList asked = {u("11_Реперы"), u("6_Пункт_астрономич"), u("1_Пункты_государственной_геодезической_сети"),
                               u("396_Кустарники_заросли")};
    QFile shipped(QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    // Cut inside the block before the thicket's definition (the last place its name is
    // written): the blocks before it stay, the thicket is lost.
    const int cut = whole.lastIndexOf(u("396_Кустарники_заросли").toUtf8()) - 120;
    ASSERT_GT(cut, 0);
    struct Case {
        const char* what;
        QByteArray bytes; // empty: no file at all
        QStringList expected;
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"no file", {}, {u("The symbol block library was not found"), u("Point signs will not be drawn")}, {}},
        {"not a drawing", "this is not a drawing\n",
         {u("The symbol block library could not be read"), u("not a DXF file"), u("Point signs will not be drawn")},
         {}},
        {"cut short", whole.left(cut),
         {u("lacks the drawings of 1 of 4 signs"), u("396_Кустарники_заросли"), u("The file is damaged"),
          u("These signs will not be drawn and cannot be placed")},
         {u("11_Реперы"), u("6_Пункт_астрономич")}},
        {"whole", whole, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        keep_program_folder_in(dir.path());
        const QString path = dir.filePath(u("условные_знаки/Vallorin_lib.dxf"));
        if (!c.bytes.isEmpty()) {
            QDir().mkpath(dir.filePath(u("условные_знаки")));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const QString text = block_library_problem(asked, u("English"));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
        for (const QString& part : c.expected)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    keep_program_folder_in(QString());
    // The Russian text of the same box.
    EXPECT_TRUE(block_library_problem(asked, u("Русский")).startsWith(u("Не найдена библиотека условных знаков")));
}
