// The survey every run starts from, and the small import files the actions write.
#include "history_harness.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace undo_history {

QString grid_name(int i, int j) { return QStringLiteral("g%1_%2").arg(i).arg(j); }

namespace {

double terrain(double x, double y)
{
    return 100.0 + 4.0 * std::sin(x / 25.0) + 3.0 * std::cos(y / 18.0) + 0.03 * x;
}

QString txt_line(const QString& name, double north, double east, double height, const QString& note = QString())
{
    QString line = QStringLiteral("%1 %2 %3 %4").arg(name).arg(north, 0, 'f', 3).arg(east, 0, 'f', 3).arg(height, 0, 'f', 3);
    if (!note.isEmpty())
        line += QLatin1Char(' ') + note;
    return line;
}

} // namespace

Survey make_survey(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> jitter(-1.5, 1.5);
    Survey s;
    s.nx = 12;
    s.ny = 9;
    s.spacing = 8.0;
    s.east0 = 412000.0;
    s.north0 = 6172000.0;
    QStringList lines;
    std::vector<std::array<double, 3>> placed;
    const char* notes[] = {"бровка", "угол_забора_кирпичного_старого", "", "", ""};
    for (int j = 0; j < s.ny; ++j)
        for (int i = 0; i < s.nx; ++i) {
            // Row 4 lies exactly on one line; the others are jittered.
            const double dx = j == 4 ? 0.0 : jitter(rng), dy = j == 4 ? 0.0 : jitter(rng);
            const double x = i * s.spacing + dx, y = j * s.spacing + dy;
            double h = terrain(x, y);
            if (rng() % 4 == 0)
                h = std::nearbyint(h * 2.0) / 2.0; // exactly on a contour level
            placed.push_back({x, y, h});
            lines << txt_line(grid_name(i, j), s.north0 + y, s.east0 + x, h,
                              QString::fromUtf8(notes[rng() % 5]));
        }
    // Duplicates: the same position at another height under a new name, and two lines
    // repeated word for word.
    for (int k = 0; k < 4; ++k) {
        const auto& at = placed[rng() % placed.size()];
        lines << txt_line(QStringLiteral("d%1").arg(k), s.north0 + at[1], s.east0 + at[0], at[2] + 0.3);
    }
    lines << lines[17] << lines[40];
    lines << QStringLiteral("s0 0 0 0"); // the stray point at (0, 0)
    s.text = lines.join(QLatin1Char('\n'));
    return s;
}

} // namespace undo_history
