#pragma once
// The branded start-up screen of the standalone shell: the banner at half the screen
// width above all windows, coloured status messages along its bottom edge, closed by
// its timer, by code or by a click.
#include "standalone/brand_colors.h"

#include <QColor>
#include <QSplashScreen>
#include <QString>

#include <vector>

class QTimer;

namespace standalone {
class SplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    // No path: "resources/assets/banner.png" of the program folder. A duration of 0 or
    // less never closes on its own.
    explicit SplashScreen(const QString& image_path = QString(), int duration = 3000);

    BrandColors brand_colors;
    QTimer* timer = nullptr;

    void show_message(const QString& message, const QString& message_type = QStringLiteral("info"));
    void show_progress(const QString& message, int progress = 0, const QString& message_type = QStringLiteral("info"));
    void show_startup_sequence();
    void close_after_delay(int delay);
    void close_immediately();

    // The text and colour last written.
    QString shown_text() const { return shown_text_; }
    QColor shown_color() const { return shown_color_; }

signals:
    // The screen was closed or hidden (its timer, code or a click).
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QString shown_text_;
    QColor shown_color_;
};

struct SplashMessage {
    QString message;
    QString type = QStringLiteral("info");
};

// Shows a new screen (the caller owns it) with "Запуск Teskar..." at once, then the
// messages every 500 ms, or the start-up sequence when there are none.
SplashScreen* show_splash_screen(const QString& image_path = QString(), int duration = 3000,
                                 const std::vector<SplashMessage>& messages = {});
// Shows the screen and waits until it has closed; false (with a printed line) on an
// error. Makes an application object when there is none.
bool show_splash_screen_legacy(const QString& image_path = QString(), int duration = 3000);

} // namespace standalone
