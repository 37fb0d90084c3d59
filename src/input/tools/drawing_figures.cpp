/*
 * Computes what the drawing tools need without touching a widget. Picks are reduced to (east,
 * north) pairs, which are compared, labelled and turned into element data. A side and a width give
 * a four-cornered figure, and the stairs lines are then laid across that figure. The text part
 * edits a buffer and caret in place, one key at a time, and turns a pointer position into a caret
 * index using widths supplied by the caller.
 */
#include "input/tools/drawing_figures.h"

#include "model/numbers.h"

#include <QStringList>
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

namespace drawing_figures {

QPointF pick_xy(const DrawingPick& p)
{
    // A null survey point yields (0, 0) instead of being dereferenced.
    if (const PointPtr* pt = std::get_if<PointPtr>(&p))
        return *pt ? QPointF((*pt)->east, (*pt)->north) : QPointF();
    return std::get<QPointF>(p);
}

bool picks_coincide(const QPointF& a, const QPointF& b, double tol)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol;
}

bool pick_in_list(const QPointF& pick, const std::vector<DrawingPick>& items, double tol)
{
    return std::any_of(items.begin(), items.end(),
                       [&](const DrawingPick& it) { return picks_coincide(pick, pick_xy(it), tol); });
}

QString pick_label(const DrawingPick& p)
{
    if (const PointPtr* pt = std::get_if<PointPtr>(&p))
        if (*pt && !(*pt)->name.trimmed().isEmpty())
            return (*pt)->name.trimmed();
    const QPointF xy = pick_xy(p);
    return fixed(xy.x(), 3) + QStringLiteral(", ") + fixed(xy.y(), 3);
}

DataValue xy_value(const QPointF& p) { return DataValue::pair(p.x(), p.y()); }

std::optional<SideFigure> side_figure(const QPointF& a, const QPointF& b, double width, bool right)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // Written as a negation so that a NaN length is refused as well as a short one; the division
    // below needs a real length.
    if (!(len >= 1e-9))
        return std::nullopt;
    const QPointF u = d / len;
    // For A (0, 0) and B (0, 10), u is (0, 1) and the right normal is (1, 0): east, when heading
    // north.
    const QPointF n = right ? QPointF(u.y(), -u.x()) : QPointF(-u.y(), u.x());
    return SideFigure{a, b, b + width * n, a + width * n, len};
}

bool pointer_right_of(const QPointF& a_screen, const QPointF& b_screen, const QPointF& pointer)
{
    const QPointF s = b_screen - a_screen;
    const QPointF m = pointer - (a_screen + b_screen) / 2.0;
    // With A (0, 0), B (10, 0) and the pointer at (5, 3), s is (10, 0), m is (0, 3) and the
    // product is 30, so below the side counts as right. A pointer exactly on the line gives 0 and
    // counts as left.
    return s.x() * m.y() - s.y() * m.x() > 0;
}

int stairs_step_count(double side_length, double step_width)
{
    // The negated test also refuses a NaN step, and the finite test stops an overflowing quotient
    // from reaching the cast to int.
    if (!(step_width > 0) || !std::isfinite(side_length / step_width))
        return 0;
    return static_cast<int>(std::floor(side_length / step_width + 1e-9));
}

std::vector<std::pair<QPointF, QPointF>> stairs_step_lines(const SideFigure& f, double step_width)
{
    const int n = stairs_step_count(f.side_length, step_width);
    std::vector<std::pair<QPointF, QPointF>> out;
    // Testing n inside the condition keeps a count of 0 away from the division. The steps are
    // stretched to fill the side: length 7.3 with step 2 gives n = 3 and four lines about 2.433
    // apart, both ends included.
    for (int i = 0; n >= 1 && i <= n; ++i) {
        const double t = double(i) / n;
        out.emplace_back(f.a + t * (f.b - f.a), f.d + t * (f.c - f.d));
    }
    return out;
}

QString next_free_point_name(const std::function<bool(const QString&)>& taken)
{
    // With P1 and P3 taken the result is P2. The loop ends only when the callback refuses a name.
    for (long long k = 1;; ++k) {
        const QString name = QStringLiteral("P") + QString::number(k);
        if (!taken(name))
            return name;
    }
}

namespace {

int line_start(const QString& t, int caret)
{
    // lastIndexOf counts a negative start from the end.
    return caret <= 0 ? 0 : t.lastIndexOf(QLatin1Char('\n'), caret - 1) + 1;
}

int line_end(const QString& t, int caret)
{
    const int nl = t.indexOf(QLatin1Char('\n'), caret);
    return nl < 0 ? t.size() : nl;
}

bool insertable(const QString& s)
{
    return !s.isEmpty() && (s == QStringLiteral(" ") || !s.trimmed().isEmpty());
}

} // namespace

TextKey apply_text_key(TextBuffer& buf, int key, const QString& key_text)
{
    QString& t = buf.text;
    int& c = buf.caret;
    // The caret is brought into the text first, since the branches below insert and remove at it
    // unchecked.
    c = std::clamp(c, 0, int(t.size()));
    switch (key) {
    case Qt::Key_Escape: return TextKey::stop;
    case Qt::Key_Return:
    case Qt::Key_Enter: t.insert(c++, QLatin1Char('\n')); break;
    case Qt::Key_Backspace:
        // At the start of the text nothing is removed, but the key still counts as consumed.
        if (c > 0)
            t.remove(--c, 1);
        break;
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        if (c < t.size())
            t.remove(c, 1);
        break;
    case Qt::Key_Left: c = std::max(0, c - 1); break;
    case Qt::Key_Right: c = std::min(int(t.size()), c + 1); break;
    case Qt::Key_Home: c = line_start(t, c); break;
    case Qt::Key_End: c = line_end(t, c); break;
    default:
        if (!insertable(key_text))
            return TextKey::pass;
        t.insert(c, key_text);
        c += key_text.size();
    }
    return TextKey::consumed;
}

int caret_index_at(const QString& text, double x, double y, double line_height,
                   const std::function<double(const QString& row, int chars)>& advance)
{
    const QStringList rows = text.split(QLatin1Char('\n'));
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    // A press above or below the text lands on the first or last row, and the floor of 1 keeps a
    // zero line height out of the division.
    const int row = std::clamp(int(y / std::max(1.0, line_height)), 0, int(rows.size()) - 1);
    const QString& r = rows[row];
    int column = r.size();
    for (int i = 0; i < r.size(); ++i) {
        // The caret goes to the nearer edge of a character: for one spanning 10 to 20, x = 15
        // lands before it and x = 16 moves on to the next.
        if (x <= (advance(r, i) + advance(r, i + 1)) / 2.0) {
            column = i;
            break;
        }
    }
    int index = column;
    for (int k = 0; k < row; ++k)
        index += rows[k].size() + 1;
    return std::clamp(index, 0, int(text.size()));
}

} // namespace drawing_figures
