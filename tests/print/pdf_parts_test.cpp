// Joining the documents of Qt's writer: pages in order with their own sizes, texts and
// fonts, blank pages at the ends left out, the first part's title kept, a damaged part
// refused; read back with poppler.
#include "print/pdf_parts.h"

#include "print/pdf_canvas.h"
#include "print/poppler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A part of pages, each with its text; blank pages closed after them when asked.
PdfPart part(const QString& title, const std::vector<std::pair<QSizeF, QString>>& pages, bool closed)
{
    PdfCanvas c(pages.front().first);
    c.set_title(title);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            c.set_page_size(pages[i].first);
            c.show_page();
        }
        c.set_font(QStringLiteral("Helvetica"), 12.0);
        c.draw_string(30, 40, pages[i].second);
        c.circle(60, 60, 20, true, true);
    }
    if (closed)
        c.close_page();
    return {c.finish(), closed ? 1 : 0};
}

TEST(PdfParts, PagesJoinInOrderWithTheirSizesAndTexts)
{
    QTemporaryDir dir;
    const QSizeF a4(595.275591, 841.889764), a3l(1190.551181, 841.889764), small(200, 100);
    const std::vector<PdfPart> parts = {
        part(QStringLiteral("Teskar Print PDF"), {{a3l, QStringLiteral("Layout")}}, false),
        part(QStringLiteral("other"), {{a4, QStringLiteral("Sheet 1")}}, true),
        part(QStringLiteral("other"), {{a4, QStringLiteral("Sheet 2")}, {small, QStringLiteral("Лист 3")}}, true),
        part(QStringLiteral("other"), {{small, QStringLiteral("Sheet 4")}}, false),
    };
    const QByteArray joined = join_pdf_parts(parts);
    ASSERT_FALSE(joined.isEmpty());
    const QString path = dir.filePath(QStringLiteral("joined.pdf"));
    PdfCanvas::write_file(path, joined);
    const poppler::Info info = poppler::info(path);
    EXPECT_EQ(info.pages, 5);
    EXPECT_EQ(info.title, QStringLiteral("Teskar Print PDF"));
    EXPECT_EQ(info.page_sizes, (QStringList{QStringLiteral("1190.55 x 841.89"), QStringLiteral("595.276 x 841.89"),
                                            QStringLiteral("595.276 x 841.89"), QStringLiteral("200 x 100"),
                                            QStringLiteral("200 x 100")}));
    const QStringList texts{QStringLiteral("Layout"), QStringLiteral("Sheet 1"), QStringLiteral("Sheet 2"),
                            QStringLiteral("Лист 3"), QStringLiteral("Sheet 4")};
    for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(poppler::page_text(path, p), texts[p - 1]) << p;
    EXPECT_EQ(poppler::render_errors(path, dir.filePath(QStringLiteral("r"))), QString());
    // Each page as its own part drew it: the filled circle at (60, 60) from the bottom.
    const QImage page4 = poppler::render(path, 4, dir.filePath(QStringLiteral("p4")), 72);
    ASSERT_EQ(page4.size(), QSize(200, 100));
    EXPECT_EQ(page4.pixelColor(60, 100 - 60), QColor(Qt::black));
    EXPECT_EQ(page4.pixelColor(150, 20), QColor(Qt::white));
}

TEST(PdfParts, DamagedOrForeignPartsAreRefused)
{
    const PdfPart good = part(QStringLiteral("t"), {{QSizeF(200, 100), QStringLiteral("a")}}, true);
    QByteArray no_xref = good.bytes;
    no_xref.replace("startxref", "startxxxx");
    QByteArray moved = good.bytes;
    moved.insert(moved.indexOf("2 0 obj"), "%");
    const std::vector<std::vector<PdfPart>> refused = {
        {},
        {{QByteArray("not a pdf"), 0}},
        {good, {no_xref, 1}},
        {{moved, 1}},
        {{good.bytes, 3}}, // more blank pages than it has
    };
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(join_pdf_parts(refused[i]).isEmpty()) << i;
    EXPECT_FALSE(join_pdf_parts({good}).isEmpty());
}

} // namespace
