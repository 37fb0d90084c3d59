/*
 * Joins PDF documents by moving their objects as text, without interpreting page content.
 * join_pdf_parts first has read_part turn each part's cross-reference table into byte ranges; only
 * when all parts are readable does it write, passing each kept object through renumbered. The
 * parts' own catalogues and page trees are replaced by a single new pair, and a new
 * cross-reference table is built from the offsets noted on the way. Any failure gives an empty
 * result, never a partial document.
 */
#include "print/pdf_parts.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Every byte as one character: a dictionary may hold a binary string (the title in
// UTF-16 has zero bytes, where the QByteArray overload would stop).
QString bytes_text(const QByteArray& b)
{
    return QString::fromLatin1(b.constData(), b.size());
}

// A part's objects as its cross-reference table places them.
struct Part {
    std::map<int, std::pair<int, int>> objects; // id -> [from, to) in the bytes
    int root = 0, info = 0, pages = 0;
    std::vector<int> kids;
};

// An id the table does not list gives empty bytes, in which reference() finds nothing, so a broken
// link ends as a refused part.
QByteArray object_text(const QByteArray& pdf, const Part& p, int id)
{
    const auto it = p.objects.find(id);
    return it == p.objects.end() ? QByteArray() : pdf.mid(it->second.first, it->second.second - it->second.first);
}

// Takes the first match and only generation 0: for "/Pages 3 0 R" the key "/Pages" gives 3. The
// key goes into the pattern unescaped, so it must hold no special characters.
std::optional<int> reference(const QByteArray& text, const char* key)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("%1 (\\d+) 0 R").arg(QLatin1String(key))).match(bytes_text(text));
    return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
}

std::optional<Part> read_part(const QByteArray& pdf)
{
    // The last occurrence is the one that counts, since stream data earlier in the file could
    // contain the same word. The 9 below is its length.
    const int sx = pdf.lastIndexOf("startxref");
    if (sx < 0)
        return std::nullopt;
    bool ok = false;
    const int xref = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toInt(&ok);
    if (!ok || xref <= 0 || xref >= sx || !pdf.mid(xref).startsWith("xref"))
        return std::nullopt;
    const int trailer = pdf.indexOf("trailer", xref);
    if (trailer < 0)
        return std::nullopt;
    const QList<QByteArray> lines = pdf.mid(xref, trailer - xref).split('\n');
    const QList<QByteArray> range = lines.value(1).trimmed().split(' ');
    if (range.size() != 2 || range[0] != "0")
        return std::nullopt;
    Part p;
    std::vector<std::pair<int, int>> starts; // offset, id
    for (int id = 1; id < range[1].toInt(); ++id) {
        const QList<QByteArray> e = lines.value(id + 2).trimmed().split(' ');
        if (e.size() != 3)
            return std::nullopt;
        if (e[2] == "n")
            starts.push_back({e[0].toInt(), id});
    }
    // The table gives only where objects start, so each is taken to end where the next begins, and
    // the last at the table itself. With starts 15 and 90 and the table at 200, the ranges are
    // [15, 90) and [90, 200).
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int to = i + 1 < starts.size() ? starts[i + 1].first : xref;
        p.objects[starts[i].second] = {starts[i].first, to};
        // Confirms that the offset really leads to this object before its range is relied on.
        if (!pdf.mid(starts[i].first, 24).startsWith(QByteArray::number(starts[i].second) + " 0 obj"))
            return std::nullopt;
    }
    const QByteArray tail = pdf.mid(trailer, sx - trailer);
    const std::optional<int> root = reference(tail, "/Root"), info = reference(tail, "/Info");
    const std::optional<int> pages = root ? reference(object_text(pdf, p, *root), "/Pages") : std::nullopt;
    if (!root || !info || !pages)
        return std::nullopt;
    p.root = *root, p.info = *info, p.pages = *pages;
    const QByteArray tree = object_text(pdf, p, p.pages);
    const int kids = tree.indexOf("/Kids"), open = tree.indexOf('[', kids), close = tree.indexOf(']', open);
    if (kids < 0 || open < 0 || close < 0)
        return std::nullopt;
    // Each entry of the list is counted as one page, which holds for a flat page tree without
    // intermediate nodes.
    static const QRegularExpression ref(QStringLiteral("(\\d+) 0 R"));
    for (auto it = ref.globalMatch(bytes_text(tree.mid(open, close - open))); it.hasNext();)
        p.kids.push_back(it.next().captured(1).toInt());
    return p;
}

// The object under its new number, the references of its dictionary renumbered (the
// stream after it is copied as it is). False when it names an object left out.
bool renumbered(const QByteArray& text, int id, const std::map<int, int>& to, QByteArray& out)
{
    const int header = text.indexOf("obj");
    if (header < 0)
        return false;
    // References are replaced only before this point: stream bytes could match the pattern by
    // chance, and changing them would damage the data and its stated length.
    int body_end = text.indexOf("stream\n", header);
    if (body_end < 0)
        body_end = text.size();
    static const QRegularExpression ref(QStringLiteral("(\\d+) 0 R\\b"));
    const QString body = bytes_text(text.mid(header + 3, body_end - header - 3));
    out += QByteArray::number(to.at(id)) + " 0 obj";
    int last = 0;
    for (auto it = ref.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto target = to.find(m.captured(1).toInt());
        if (target == to.end())
            return false;
        // Latin-1 maps each byte to one character and back, so binary strings pass unchanged.
        out += body.mid(last, m.capturedStart() - last).toLatin1() + QByteArray::number(target->second) + " 0 R";
        last = m.capturedEnd();
    }
    out += body.mid(last).toLatin1();
    out += text.mid(body_end);
    return true;
}

} // namespace

// Numbers 1 to 3 are reserved and the other objects count on from 4, across all parts. On a false
// from renumbered the half-written output is discarded.
QByteArray join_pdf_parts(const std::vector<PdfPart>& parts)
{
    std::vector<Part> read;
    qsizetype total = 0;
    for (const PdfPart& part : parts) {
        std::optional<Part> p = read_part(part.bytes);
        if (!p || part.dropped_last_pages < 0 || part.dropped_last_pages > static_cast<int>(p->kids.size()))
            return {};
        read.push_back(std::move(*p));
        total += part.bytes.size();
    }
    if (read.empty())
        return {};
    QByteArray out;
    out.reserve(total + 4096);
    // The header as the first part has it, up to its first object.
    int first = parts[0].bytes.size();
    for (const auto& [id, span] : read[0].objects)
        first = std::min(first, span.first);
    out += parts[0].bytes.left(first);
    // The size of this list is always the next free number; slot 0 stands for the free entry that
    // opens the table.
    std::vector<qsizetype> offsets(4, 0); // 1 information, 2 catalogue, 3 page tree
    QByteArray kids;
    int count = 0;
    for (std::size_t k = 0; k < read.size(); ++k) {
        const Part& p = read[k];
        const QByteArray& pdf = parts[k].bytes;
        // Only the page objects themselves are left out; what they refer to is still copied.
        const std::vector<int> dropped(p.kids.end() - parts[k].dropped_last_pages, p.kids.end());
        // Mapping the old page tree to 3 makes each page's parent reference point to the new tree.
        // The old catalogue is not mapped, nor is the information of later parts, so an object
        // referring to those makes the join fail.
        std::map<int, int> to{{p.pages, 3}};
        if (k == 0)
            to[p.info] = 1;
        for (const auto& [id, span] : p.objects)
            if (id != p.root && id != p.pages && id != p.info &&
                std::find(dropped.begin(), dropped.end(), id) == dropped.end()) {
                to[id] = static_cast<int>(offsets.size());
                offsets.push_back(0);
            }
        for (const auto& [id, n] : to) {
            if (n == 3)
                continue;
            offsets[static_cast<std::size_t>(n)] = out.size();
            if (!renumbered(object_text(pdf, p, id), id, to, out))
                return {};
        }
        // Written as a sum because subtracting unsigned sizes could wrap around.
        for (std::size_t i = 0; i + dropped.size() < p.kids.size(); ++i) {
            kids += QByteArray::number(to.at(p.kids[i])) + " 0 R\n";
            ++count;
        }
    }
    offsets[2] = out.size();
    out += "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n";
    offsets[3] = out.size();
    out += "3 0 obj\n<<\n/Type /Pages\n/Kids \n[\n" + kids + "]\n/Count " + QByteArray::number(count) +
           "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n";
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(static_cast<qulonglong>(offsets.size())) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes: ten digits of offset and the ten characters after them.
    for (std::size_t i = 1; i < offsets.size(); ++i)
        out += QByteArray::number(static_cast<qlonglong>(offsets[i])).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(static_cast<qulonglong>(offsets.size())) +
           "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(static_cast<qlonglong>(xref)) +
           "\n%%EOF\n";
    return out;
}
