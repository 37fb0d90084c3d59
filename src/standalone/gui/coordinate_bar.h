#pragma once
// The status bar of the standalone shell in the brand colours: a message on the left,
// the cursor's north and east in the middle, a short project statistic on the right;
// a temporary message falls back to the ready message when its time runs out.
#include "standalone/brand_colors.h"

#include <QStatusBar>
#include <QString>

class QLabel;
class QTimer;

namespace standalone {
class CoordinateBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CoordinateBar(QWidget* parent = nullptr);

    BrandColors brand_colors;
    QLabel* message_label = nullptr;
    QLabel* coordinates_label = nullptr;
    QLabel* stats_label = nullptr;
    QTimer* message_timer = nullptr;

    void show_message(const QString& message, const QString& message_type = QStringLiteral("info"), int timeout = 0);
    void show_temporary_message(const QString& message, const QString& message_type = QStringLiteral("info"),
                                int timeout = 3000);
    void show_progress(const QString& message, int progress, const QString& message_type = QStringLiteral("info"));
    // x east, y north, metres.
    void update_coordinates(double x, double y);
    void clear_coordinates();
    void update_project_stats(int points_count = 0, int surfaces_count = 0, const QString& project_name = QString());
    void set_ready_state();
    void set_busy_state(const QString& operation);
    void set_error_state(const QString& error_message);

private:
    QString brand(const QString& name, const QString& fallback) const;
};

CoordinateBar* create_branded_status_bar(QWidget* parent = nullptr);

} // namespace standalone
