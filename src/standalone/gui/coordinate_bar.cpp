/*
 * Builds a status bar from three labels: a message, the cursor coordinates and a project summary.
 * Every change of message goes through show_message, which controls one single-shot timer; when
 * that fires, the ready text comes back. Brand colours are loaded once in the constructor and
 * looked up by name, with a fallback, whenever a style is built.
 */
#include "standalone/gui/coordinate_bar.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace standalone {

namespace {

QString ready_text() { return QString::fromUtf8("Готов к работе"); }

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CoordinateBar::CoordinateBar(QWidget* parent) : QStatusBar(parent)
{
    const BrandColorsResult colors = load_brand_colors();
    brand_colors = colors.colors;
    // A failed load is only reported; the bar is still built, and brand() supplies its fallback
    // for names it can't find.
    if (!colors.error.isEmpty()) {
        const QByteArray line = (QString::fromUtf8("Ошибка загрузки цветов бренда в CoordinateBar: ") + colors.error).toUtf8();
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
    QFont f = font();
    f.setPointSize(14);
    setFont(f);

    message_label = new QLabel(ready_text(), this);
    message_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stretch 1 gives the message the spare width, which keeps the other labels at the right.
    addWidget(message_label, 1);
    addWidget(separator(this));
    coordinates_label = new QLabel(QStringLiteral("N: -, E: -"), this);
    coordinates_label->setAlignment(Qt::AlignCenter);
    coordinates_label->setMinimumWidth(150);
    addWidget(coordinates_label);
    addWidget(separator(this));
    stats_label = new QLabel(QString::fromUtf8("Новый проект"), this);
    stats_label->setAlignment(Qt::AlignCenter);
    stats_label->setMinimumWidth(120);
    stats_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; padding: 1px 3px;").arg(brand(QString::fromUtf8("Серый"), "#666666")));
    addWidget(stats_label);

    // The timer must exist before the first show_message call, which stops it without a null
    // check.
    message_timer = new QTimer(this);
    message_timer->setSingleShot(true);
    connect(message_timer, &QTimer::timeout, this, [this] { show_message(ready_text(), QStringLiteral("info")); });
    show_message(ready_text(), QStringLiteral("success"));
}

QString CoordinateBar::brand(const QString& name, const QString& fallback) const
{
    // The first entry with a matching name wins.
    for (const auto& [n, hex] : brand_colors)
        if (n == name)
            return hex;
    return fallback;
}

void CoordinateBar::show_message(const QString& message, const QString& message_type, int timeout)
{
    Q_UNUSED(message_type) // every type has the same look
    message_timer->stop();
    message_label->setText(message);
    message_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; padding: 2px 5px;").arg(brand(QString::fromUtf8("Серый"), "#666666")));
    // With a timeout of 0 or less the message stays until another replaces it.
    if (timeout > 0)
        message_timer->start(timeout);
}

void CoordinateBar::show_temporary_message(const QString& message, const QString& message_type, int timeout)
{
    show_message(message, message_type, timeout);
}

void CoordinateBar::show_progress(const QString& message, int progress, const QString& message_type)
{
    // The last percent sign is literal: a progress of 45 ends the text with (45%).
    show_message(QStringLiteral("%1 (%2%)").arg(message).arg(progress), message_type);
}

void CoordinateBar::update_coordinates(double x, double y)
{
    // The C library rounds the binary value exactly (half to even on a tie); Qt's own
    // formatter rounds 6171234.125 up.
    char text[96];
    // Northing comes first, so y is passed before x: x = 500000.5, y = 6171234.125 gives "N:
    // 6171234.12, E: 500000.50". snprintf cuts a longer text to the buffer.
    std::snprintf(text, sizeof text, "N: %.2f, E: %.2f", y, x);
    coordinates_label->setText(QString::fromLatin1(text));
    const QString grey = brand(QString::fromUtf8("Серый"), "#666666");
    coordinates_label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; padding: 2px 5px; background-color: %2; "
                                                    "border: 1px solid %1; border-radius: 3px;")
                                         .arg(grey, brand(QString::fromUtf8("Светло-серый"), "#E7E4E3")));
}

void CoordinateBar::clear_coordinates()
{
    coordinates_label->setText(QStringLiteral("N: -, E: -"));
    // Dropping the style removes the border and background, so the box shows only while there is a
    // position.
    coordinates_label->setStyleSheet(QString());
}

void CoordinateBar::update_project_stats(int points_count, int surfaces_count, const QString& project_name)
{
    // An empty name means a new project whatever the counts. Otherwise the number of points alone
    // decides between the counts and the empty text.
    if (project_name.isEmpty())
        stats_label->setText(QString::fromUtf8("Новый проект"));
    else if (points_count > 0)
        stats_label->setText(QString::fromUtf8("%1: %2т, %3п").arg(project_name).arg(points_count).arg(surfaces_count));
    else
        stats_label->setText(QString::fromUtf8("%1: пустой").arg(project_name));
    stats_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; padding: 1px 3px;").arg(brand(QString::fromUtf8("Серый"), "#666666")));
}

void CoordinateBar::set_ready_state()
{
    // Unlike the timer's return to the ready text, this also resets the coordinates and the
    // summary.
    show_message(QString::fromUtf8("✅ Готов к работе"), QStringLiteral("success"));
    clear_coordinates();
    update_project_stats();
}

void CoordinateBar::set_busy_state(const QString& operation)
{
    show_message(QString::fromUtf8("🔄 %1...").arg(operation), QStringLiteral("info"));
}

void CoordinateBar::set_error_state(const QString& error_message)
{
    // After 5000 ms the timer brings back the ready text, unless another message comes first.
    show_temporary_message(QString::fromUtf8("❌ %1").arg(error_message), QStringLiteral("error"), 5000);
}

// A parent takes ownership as usual in Qt; with a null parent the caller must delete the bar.
CoordinateBar* create_branded_status_bar(QWidget* parent) { return new CoordinateBar(parent); }

} // namespace standalone
