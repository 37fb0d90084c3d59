/*
 * Runs poppler's command-line tools on a finished PDF and turns what they give back into values a
 * test can compare. The readers of page data, text and word boxes go through run and parse its
 * standard output, while render loads the PNG that pdftoppm wrote and render_errors reads standard
 * error. No state is kept between calls, so a fresh process reads the file as it is on disk at
 * that moment.
 */
#pragma once
// Reading the printed PDFs back with poppler (pdfinfo, pdftotext, pdftoppm).
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace poppler {

// Blocks until the tool ends or 60 seconds pass. Standard error is not returned, which is why
// render_errors starts its own process.
inline QString run(const QString& tool, const QStringList& args, int* rc = nullptr)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    if (rc)
        *rc = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Info {
    int pages = 0;
    QString title;
    QStringList page_sizes; // "595.276 x 841.89" per page
};

inline Info info(const QString& pdf)
{
    Info i;
    // With a page range pdfinfo prints one size line per page instead of a single "Page size:"
    // line. A last page beyond the end is cut to the page count.
    const QString out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                         QStringLiteral("-l"), QStringLiteral("2000"), pdf});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            i.pages = line.mid(6).trimmed().toInt();
        else if (line.startsWith(QLatin1String("Title:")))
            i.title = line.mid(6).trimmed();
        // "Page    1 size: 595.276 x 841.89 pts (A4)" yields "595.276 x 841.89".
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+ x [0-9.]+) pts")).match(line);
        if (m.hasMatch())
            i.page_sizes << m.captured(1);
    }
    return i;
}

// Text of one page (from 1), words joined by single blanks.
inline QString page_text(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    QString t = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf,
                                                  QStringLiteral("-")});
    return t.simplified();
}

struct Word {
    QString text;
    double x0, y0, x1, y1; // points, y from the top of the page
};

inline std::vector<Word> words(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), n,
                                                           QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
    std::vector<Word> out;
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text is the fifth capture but the first field of Word.
        out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble()});
    }
    return out;
}

// What poppler complains about while rendering every page (empty for a sound file).
inline QString render_errors(const QString& pdf, const QString& out_stem)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-png"), pdf,
                                         out_stem});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// One page rendered at the resolution, as an image.
inline QImage render(const QString& pdf, int page, const QString& out_stem, int dpi = 30)
{
    const QString n = QString::number(page);
    // With -singlefile the output is the stem plus ".png", without a page number, and the load
    // below relies on that name. The image is null if that file can't be read.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n,
                                     QStringLiteral("-l"), n, QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     pdf, out_stem});
    return QImage(out_stem + QStringLiteral(".png"));
}

} // namespace poppler
