// Texts of the PDF canvas: whichever way a text is laid out, its glyphs stand where Qt's
// shaped text puts them in the same frame, and its width is the font metrics' width.
#include "print/pdf_canvas.h"
#include "print/pdf_styles.h"
#include "print/print_tiling.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Text {
    double x, y, size;
    QString text;
    double turn = 0.0; // degrees, about (tx, ty)
    double tx = 0.0, ty = 0.0;
    double shear = 0.0; // x += shear * y after the turn, as the index labels lean
};

// Kerning pairs, ligature candidates, every printable ASCII character, blanks at the
// ends, and texts that need shaping (Cyrillic, Chinese, a tab).
std::vector<Text> texts()
{
    QString ascii;
    for (char c = 0x20; c <= 0x7e; ++c)
        ascii += QLatin1Char(c);
    return {
        {20.5, 30.25, 4.54, QStringLiteral("P1")},
        {120.125, 30.0, 4.54, QStringLiteral("6172345.67")},
        {-3.0, 50.0, 4.25, QStringLiteral("-0.50")},
        {40.0, 70.75, 12.0, QStringLiteral("AVATAR To Wa Ty LT")},
        {40.0, 90.0, 11.0, QStringLiteral("fi fl ffi office waffle")},
        {10.0, 110.0, 8.0, ascii},
        {10.0, 125.0, 5.0, QStringLiteral("  Note 12  ")},
        {10.0, 140.0, 5.0, QStringLiteral("Лист 3 Sheet 3")},
        {10.0, 155.0, 5.0, QStringLiteral("圖幅 7")},
        {10.0, 170.0, 5.0, QStringLiteral("a\tb")},
        {200.0, 180.0, 3.0 * PT_PER_MM, QStringLiteral("1:1200")},
        // Centred on a turned anchor, as the line signs and index labels stand.
        {-6.1, -1.2, 4.2345, QStringLiteral("90"), 113.0, 150.0, 120.0},
        {-7.7, -1.6, 3.3, QStringLiteral("135.5"), -68.5, 100.0, 40.0},
        {-2.9, -1.4, 1.5 * PT_PER_MM, QStringLiteral("90"), 248.7, 229.6, 153.1, std::tan(10.0 * M_PI / 180.0)},
        {-4.4, -1.4, 1.5 * PT_PER_MM, QStringLiteral("-12.5"), 17.0, 40.0, 60.0, std::tan(10.0 * M_PI / 180.0)},
    };
}

// The text operators of every stream of a PDF that Qt's writer made: font, text matrix
// and each glyph's step and code, in order.
QByteArrayList text_operators(const QByteArray& pdf)
{
    QByteArrayList out;
    for (int at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        at += 7;
        const int end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        QByteArray z = pdf.mid(at, end - at);
        if (!z.startsWith('\x78'))
            continue; // not deflated
        z.prepend(QByteArray("\x00\x10\x00\x00", 4)); // qUncompress's size hint
        for (const QByteArray& line : qUncompress(z).split('\n'))
            if (line.endsWith(" Tj") || line.endsWith(" Tf") || line.endsWith(" Tm") || line.endsWith(" cm"))
                out << line;
        at = end;
    }
    return out;
}

// The texts as Qt shapes them, on the canvas's frames: y up, each text scaled from the
// canvas's reference size.
QByteArray shaped_reference(const QString& font_name, const std::vector<Text>& all)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter w(&buffer);
        w.setResolution(72);
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        w.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
        QPainter p(&w);
        const QTransform page(1, 0, 0, -1, 0, w.height());
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(*pdf_fonts::font_of(font_name));
        p.setPen(QPen(Qt::black));
        for (const Text& t : all) {
            const double k = t.size / 1000.0;
            QTransform turn;
            turn.rotate(t.turn);
            const QTransform frame = QTransform(1, 0, t.shear, 1, 0, 0) * turn;
            p.setWorldTransform(QTransform(k, 0, 0, -k, 0, 0) * frame * QTransform::fromTranslate(t.tx, t.ty) * page);
            p.drawText(QPointF(t.x / k, -t.y / k), t.text);
            const double centred = -PdfCanvas::string_width(t.text, font_name, t.size) / 2.0;
            p.drawText(QPointF(centred / k, -t.y / k), t.text);
        }
    }
    return buffer.data();
}

TEST(PdfCanvasText, GlyphsStandWhereShapedTextsDoAndWidthsAreTheMetrics)
{
    QTemporaryDir dir;
    const QString base = _register_pdf_font();
    for (const QString& font : {base, QStringLiteral("Helvetica")}) {
        SCOPED_TRACE(font.toStdString());
        const std::vector<Text> all = texts();
        const QString path = dir.filePath(font + QStringLiteral(".pdf"));
        {
            PdfCanvas c(QSizeF(300, 200));
            for (const Text& t : all) {
                c.save_state();
                c.translate(t.tx, t.ty);
                c.rotate(t.turn);
                c.transform(1, 0, t.shear, 1, 0, 0);
                ASSERT_TRUE(c.set_font(font, t.size));
                c.draw_string(t.x, t.y, t.text);
                c.restore_state();
                c.save_state();
                c.translate(t.tx, t.ty);
                c.rotate(t.turn);
                c.transform(1, 0, t.shear, 1, 0, 0);
                c.set_font(font, t.size);
                c.draw_string(-PdfCanvas::string_width(t.text, font, t.size) / 2.0, t.y, t.text);
                c.restore_state();
            }
            c.save(path);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArrayList ours = text_operators(f.readAll());
        const QByteArrayList shaped = text_operators(shaped_reference(font, all));
        ASSERT_GT(shaped.size(), 200);
        EXPECT_EQ(ours.size(), shaped.size());
        for (int i = 0; i < std::min(ours.size(), shaped.size()); ++i)
            if (ours[i] != shaped[i]) {
                ADD_FAILURE() << "operator " << i << ": " << ours[i].toStdString() << " against "
                              << shaped[i].toStdString();
                break;
            }
        const QFontMetricsF m(*pdf_fonts::font_of(font));
        for (const Text& t : all)
            EXPECT_EQ(PdfCanvas::string_width(t.text, font, t.size), m.horizontalAdvance(t.text) * t.size / 1000.0)
                << t.text.toStdString();
    }
}

} // namespace
