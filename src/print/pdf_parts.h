#pragma once
// One PDF from several that Qt's writer made: their pages in order under one page tree,
// every object renumbered, the first part's document information kept. The parts are
// read as Qt writes them (one cross-reference table, no object streams); a part that
// is not laid out so is refused with an empty result.
#include <QByteArray>

#include <vector>

struct PdfPart {
    QByteArray bytes;
    int dropped_last_pages = 0; // blank pages at the end, left out
};

QByteArray join_pdf_parts(const std::vector<PdfPart>& parts);
