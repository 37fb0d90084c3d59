// Fonts and drawing styles of the PDF drawers: colour and point normalisers, style codes,
// dash patterns in points, the hand-laid dash walk (read back with poppler), override
// merging and the font search.
#include "print/pdf_canvas.h"
#include "print/pdf_styles.h"
#include "print/print_tiling.h"

#include "print/poppler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const PageMapping k1000{PT_PER_MM, 0, 0, 0, 0}; // 1:1000

DataMap data(std::initializer_list<DataMap::Entry> e)
{
    return DataMap(e);
}

DataValue rgb(int r, int g, int b)
{
    return DataValue(DataList{DataValue(r), DataValue(g), DataValue(b)});
}

TEST(PdfStyles, ColoursAndPointFormats)
{
    EXPECT_EQ(_normalize_point_color_rgb(DataValue("ff0000")), (Rgb01{1, 0, 0}));
    EXPECT_EQ(_normalize_point_color_rgb(DataValue(" #00ff00 ")), (Rgb01{0, 1, 0}));
    for (const char* bad : {"#fff", "red", "#gg0000", "#+f0000"})
        EXPECT_EQ(_normalize_point_color_rgb(DataValue(bad)), (Rgb01{0, 0, 0})) << bad;
    EXPECT_EQ(_normalize_point_color_rgb(DataValue()), (Rgb01{0, 0, 0}));
    EXPECT_EQ(_draw_color_rgb01(data({{"color", rgb(255, 0, 0)}, {"line_color", "#0000ff"}})), (Rgb01{1, 0, 0}));
    EXPECT_EQ(_draw_color_rgb01(data({{"color", rgb(300, -5, 0)}})), (Rgb01{1, 0, 0}));
    EXPECT_EQ(_draw_color_rgb01(data({{"color", "x"}, {"line_color", "0000ff"}})), (Rgb01{0, 0, 1}));
    EXPECT_EQ(_draw_color_rgb01(data({{"line_color", "#00f"}})), (Rgb01{0, 0, 0}));
    EXPECT_EQ(_normalize_point_format(DataValue("circle")), "circle");
    EXPECT_EQ(_normalize_point_format(DataValue("filled-circle")), "filled-circle");
    EXPECT_EQ(_normalize_point_format(DataValue("square")), "point");
    EXPECT_EQ(_normalize_point_format(DataValue()), "point");
}

TEST(PdfStyles, StyleCodesAndPatterns)
{
    struct Case {
        DataMap d;
        const char* code;
    };
    const Case codes[] = {
        {data({{"line_style", "dashed"}}), "dash"},
        {data({{"line_style", " dash_dot "}}), "dash_dot"},
        {data({{"line_style", "wavy"}, {"line_type", "dotted"}}), "dotted"},
        {data({{"line_type", "dashed"}}), "dash"},
        {data({{"line_type", "dash"}}), "solid"},
        {data({}), "solid"},
    };
    for (const Case& c : codes)
        EXPECT_EQ(_draw_style_code(c.d), QString::fromLatin1(c.code)) << c.code;

    const auto dash = _draw_style_page_pattern(
        data({{"line_style", "dash"}, {"dash_length_m", 5.0}, {"gap_length_m", 1.0}}), k1000);
    EXPECT_EQ(dash.first, "dash");
    ASSERT_EQ(dash.second.size(), 2u);
    EXPECT_NEAR(dash.second[0], 14.1732, 1e-4);
    EXPECT_NEAR(dash.second[1], 2.83465, 1e-4);
    // Dotted: the dot is a fifth of the dash, whatever dot_length_m says.
    const auto dotted = _draw_style_page_pattern(
        data({{"line_style", "dotted"}, {"dash_length_m", 5.0}, {"dot_length_m", 3.0}}), k1000);
    EXPECT_NEAR(dotted.second[0], PT_PER_MM, 1e-9);
    EXPECT_NEAR(dotted.second[1], PT_PER_MM, 1e-9);
    const auto dd = _draw_style_page_pattern(data({{"line_style", "dash_dot"}, {"gap_length_m", 0}}), k1000);
    ASSERT_EQ(dd.second.size(), 4u);
    EXPECT_NEAR(dd.second[0], PT_PER_MM, 1e-9);      // dash 1 m by default
    EXPECT_NEAR(dd.second[1], PT_PER_MM, 1e-9);      // a zero gap counts as missing
    EXPECT_NEAR(dd.second[2], 0.2 * PT_PER_MM, 1e-9); // dot 0.2 x dash
    EXPECT_DOUBLE_EQ(_page_len_from_world(k1000, 1e-6), 0.1);
    EXPECT_TRUE(_draw_style_page_pattern(data({}), k1000).second.empty());
}

TEST(PdfStyles, OverridesMergeWithoutTouchingTheElement)
{
    DrawElement e(QStringLiteral("line"), data({{"line_width_mm", 0.3}, {"line_style", "solid"}}));
    PdfStyleOverrides o;
    o.entries.push_back({DataList{DataValue("draw"), DataValue(static_cast<std::int64_t>(e.uid))},
                         data({{"line_style", "dash"}, {"color", rgb(0, 255, 0)}})});
    o.entries.push_back({DataList{DataValue("draw"), DataValue(static_cast<std::int64_t>(e.uid)), DataValue("hatch"),
                                  DataValue(2)},
                         data({{"line_width_mm", 0.5}})});
    const DataMap m = _merged_draw_export_data(o, e);
    EXPECT_EQ(m.value("line_style", {}).as_text(), "dash");
    EXPECT_EQ(m.value("line_width_mm", {}).to_double(), 0.3);
    const DataMap sub = _merged_draw_export_data(o, e, DataList{DataValue("hatch"), DataValue(2)});
    EXPECT_EQ(sub.value("line_width_mm", {}).to_double(), 0.5);
    EXPECT_EQ(sub.value("line_style", {}).as_text(), "dash");
    EXPECT_EQ(e.data.value("line_style", {}).as_text(), "solid");
    EXPECT_FALSE(e.data.contains("color"));
}

// Segments of a page drawn with the styled polyline, read back from the rendered page:
// a dash that starts on a short first segment goes on round the corner.
TEST(PdfStyles, DashWalkContinuesAcrossVertices)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("dash.pdf");
    {
        PdfCanvas c(QSizeF(200, 200));
        // Dash 40 pt, gap 20 pt; the first segment is 10 pt long.
        const PageMapping unit{1.0, 0, 0, 0, 0};
        const DataMap d = data({{"line_style", "dash"}, {"dash_length_m", 40.0}, {"gap_length_m", 20.0},
                                {"line_width_mm", 1.0}});
        _draw_styled_page_polyline(c, QPolygonF({QPointF(20, 100), QPointF(30, 100), QPointF(30, 190)}), d, unit);
        // A polyline of one point draws nothing; a closed triangle strokes three sides.
        _draw_styled_page_polyline(c, QPolygonF({QPointF(5, 5)}), d, unit);
        _draw_styled_page_polyline(c, QPolygonF({QPointF(100, 20), QPointF(180, 20), QPointF(140, 80)}),
                                   data({{"line_width_mm", 1.0}}), unit, true);
        c.save(pdf);
    }
    const QImage img = poppler::render(pdf, 1, dir.filePath("dash"), 72);
    ASSERT_EQ(img.width(), 200);
    auto ink = [&](int x, int y_up) { return qGray(img.pixel(x, 199 - y_up)) < 128; };
    EXPECT_TRUE(ink(25, 100));  // first segment, inside the dash
    EXPECT_TRUE(ink(30, 125));  // the same dash after the corner (10 + 25 < 40)
    EXPECT_FALSE(ink(30, 140)); // gap: 40..60 along the line = 30..50 up the second segment
    EXPECT_TRUE(ink(30, 160));  // next dash
    EXPECT_TRUE(ink(140, 20));  // triangle base
    EXPECT_TRUE(ink(120, 50));  // closing side from (140, 80) back to (100, 20)
}

// Runs a test in its own working folder and Windows folder, without platform fonts, and
// puts everything back afterwards.
struct FontSandbox {
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    QByteArray windir = qgetenv("WINDIR");
    FontSandbox()
    {
        QDir::setCurrent(dir.path());
        qputenv("WINDIR", dir.filePath("windows").toUtf8());
        set_pdf_platform_font_folders(QStringList());
    }
    ~FontSandbox()
    {
        QDir::setCurrent(old);
        if (windir.isNull())
            qunsetenv("WINDIR");
        else
            qputenv("WINDIR", windir);
        set_pdf_platform_font_folders(std::nullopt);
    }
};

TEST(PdfFonts, SearchAndNames)
{
    FontSandbox box;
    QTemporaryDir& dir = box.dir;
    ASSERT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    // Nothing anywhere: the standard font.
    EXPECT_EQ(_register_pdf_font(), "Helvetica");
    EXPECT_EQ(_register_pdf_text_font("Courier New", true, false, "Base"), "Base");
    const QStringList times = _pdf_font_paths_for_family("Times New Roman", true, true);
    EXPECT_EQ(times.value(0), "timesbi.ttf");
    EXPECT_TRUE(_pdf_font_paths_for_family("", false, false).value(0) == "arial.ttf");
    EXPECT_TRUE(times.contains(QDir(dir.filePath("windows")).filePath("Fonts/timesbi.ttf")));

    // A TrueType file under the searched name registers; a file that is no font does not.
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(dejavu))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    ASSERT_TRUE(QFile::copy(dejavu, dir.filePath("timesbi.ttf")));
    EXPECT_EQ(_register_pdf_text_font("Times New Roman", true, true), "Teskar_Times_New_Roman_BI");
    QFile::remove(dir.filePath("timesbi.ttf"));
    EXPECT_EQ(_register_pdf_text_font("Times New Roman", true, true), "Teskar_Times_New_Roman_BI"); // cached
    {
        QFile junk(dir.filePath("arial.ttf"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a font");
    }
    EXPECT_EQ(_register_pdf_text_font("", false, false, "Helvetica"), "Helvetica");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("windows/Fonts")));
    ASSERT_TRUE(QFile::copy(dejavu, dir.filePath("windows/Fonts/DejaVuSans.ttf")));
    EXPECT_EQ(_register_pdf_font(), "DejaVuSans");
    EXPECT_EQ(_register_pdf_text_font("###", false, true, "DejaVuSans"), "DejaVuSans");
    // A bold italic file is used as such, also beside the regular face of its family.
    const QString bold_italic = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf");
    if (QFile::exists(bold_italic)) {
        ASSERT_TRUE(QFile::copy(bold_italic, dir.filePath("courbi.ttf")));
        const QString name = _register_pdf_text_font("Courier New", true, true, "DejaVuSans");
        EXPECT_EQ(name, "Teskar_Courier_New_BI");
        const QString pdf = dir.filePath("faces.pdf");
        {
            PdfCanvas c(QSizeF(300, 100));
            ASSERT_TRUE(c.set_font(name, 12));
            c.draw_string(10, 50, "Bold italic");
            ASSERT_TRUE(c.set_font("DejaVuSans", 12));
            c.draw_string(10, 20, "Regular");
            c.save(pdf);
        }
        const QString fonts = poppler::run(QStringLiteral("pdffonts"), {pdf});
        EXPECT_TRUE(fonts.contains("DejaVuSans-BoldOblique")) << fonts.toStdString();
        EXPECT_TRUE(fonts.contains(QRegularExpression("DejaVuSans\\s"))) << fonts.toStdString();
        EXPECT_EQ(poppler::page_text(pdf, 1), "Bold italic Regular");
    }
    // The platform folders stand in for a bare name the working folder lacks.
    set_pdf_platform_font_folders(QStringList{QStringLiteral("/usr/share/fonts")});
    QFile::remove(dir.filePath("windows/Fonts/DejaVuSans.ttf"));
    EXPECT_EQ(_register_pdf_font(), "DejaVuSans");
}

} // namespace
