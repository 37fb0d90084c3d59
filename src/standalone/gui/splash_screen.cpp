/*
 * Builds a splash window from a banner image, shows timed status messages on it and reports when
 * it has gone. The constructor loads the colours, sets the picture and starts the closing timer;
 * messages are then queued as single-shot timers, so they need a running event loop to appear on
 * schedule. Closing by timer or by call ends in the hide event, which emits the signal that
 * waiting code listens for. Failures to load colours or picture are printed and replaced by
 * defaults, so the splash still appears.
 */
#include "standalone/gui/splash_screen.h"

#include "app/runtime_bootstrap.h"
#include "standalone/standalone_io.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace standalone {

namespace {

void print_line(const QString& text)
{
    // The named byte array keeps the UTF-8 bytes alive while printf reads them.
    const QByteArray line = text.toUtf8();
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QString banner_relative() { return QStringLiteral("resources/assets/banner.png"); }

QString default_banner_path()
{
    // When the lookup finds nothing, the path under the program folder is returned unchecked;
    // banner_picture copes with a missing file and names this path in its message.
    const QString found = standalone_resource_file(banner_relative());
    return found.isEmpty() ? QDir(program_folder()).filePath(banner_relative()) : found;
}

QString brand_of(const BrandColors& colors, const QString& name)
{
    for (const auto& [n, hex] : colors)
        if (n == name)
            return hex;
    // White doubles as the "not found" answer, which banner_picture tests for.
    return QStringLiteral("#FFFFFF");
}

// The banner scaled to half the primary screen's width, or a plain picture of the
// brand colour when it cannot be had.
QPixmap banner_picture(const QString& path, const BrandColors& colors)
{
    try {
        if (!QFileInfo(path).isFile())
            throw std::runtime_error((QString::fromUtf8("Файл изображения не найден: ") + path).toStdString());
        QImage image(path);
        if (image.isNull())
            throw std::runtime_error((QString::fromUtf8("Не удалось загрузить изображение: ") + path).toStdString());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The height follows in proportion: on a 1920 pixel wide screen a 1000 x 500 image becomes
        // 960 x 480. Without a screen the image keeps its own width.
        const int width = screen ? screen->geometry().width() / 2 : image.width();
        if (width > 0)
            image = image.scaledToWidth(width, Qt::SmoothTransformation);
        return QPixmap::fromImage(image);
    } catch (const std::exception& e) {
        print_line(QString::fromUtf8("Ошибка при загрузке изображения: ") + QString::fromUtf8(e.what()));
        QPixmap fallback(400, 300);
        QString hex = brand_of(colors, QString::fromUtf8("Зеленый"));
        // A brand colour that is itself #FFFFFF is also replaced by the green here.
        fallback.fill(QColor(hex == QLatin1String("#FFFFFF") ? QStringLiteral("#48CC00") : hex));
        return fallback;
    }
}

// An empty prefix means the message is shown as it is, with no leading space.
struct Look {
    QString color, prefix;
};

Look look_of(const QString& type, const BrandColors& colors)
{
    if (type == QLatin1String("success"))
        return {brand_of(colors, QString::fromUtf8("Зеленый")), QString::fromUtf8("✅")};
    if (type == QLatin1String("warning"))
        return {brand_of(colors, QString::fromUtf8("Серый")), QString::fromUtf8("⚠\xEF\xB8\x8F")};
    if (type == QLatin1String("error"))
        return {QStringLiteral("#000000"), QString::fromUtf8("❌")};
    if (type == QLatin1String("info"))
        return {QStringLiteral("#FFFFFF"), QString::fromUtf8("ℹ\xEF\xB8\x8F")};
    return {QStringLiteral("#FFFFFF"), QString()};
}

BrandColors read_colors()
{
    const BrandColorsResult r = load_brand_colors();
    // An error is only reported; whatever colours came with it are still used.
    if (!r.error.isEmpty())
        print_line(QString::fromUtf8("Ошибка загрузки цветов бренда: ") + r.error);
    return r.colors;
}

} // namespace

SplashScreen::SplashScreen(const QString& image_path, int duration)
    : QSplashScreen(QPixmap(), Qt::WindowStaysOnTopHint)
{
    // The colours must be read first, since the fallback picture takes its fill from them.
    brand_colors = read_colors();
    setPixmap(banner_picture(image_path.isEmpty() ? default_banner_path() : image_path, brand_colors));
    QFont f = font();
    f.setPointSize(12);
    f.setBold(true);
    setFont(f);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may close 5 % early
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    // The time runs from construction, not from show(). With zero or less the splash stays until
    // something else closes it.
    if (duration > 0)
        timer->start(duration);
}

void SplashScreen::show_message(const QString& message, const QString& message_type)
{
    // The event processing at the end may run the closing timer or other queued messages, so the
    // splash can already be hidden when this returns.
    const Look look = look_of(message_type, brand_colors);
    shown_text_ = look.prefix.isEmpty() ? message : look.prefix + QLatin1Char(' ') + message;
    shown_color_ = QColor(look.color);
    showMessage(shown_text_, Qt::AlignBottom | Qt::AlignHCenter, shown_color_);
    // The message shows even while the caller keeps the interface thread busy.
    QCoreApplication::processEvents();
}

void SplashScreen::show_progress(const QString& message, int progress, const QString& message_type)
{
    // Progress 40 gives "message (40%)"; zero or less leaves the percentage out.
    show_message(progress > 0 ? QStringLiteral("%1 (%2%)").arg(message).arg(progress) : message, message_type);
}

void SplashScreen::show_startup_sequence()
{
    const SplashMessage steps[] = {{QString::fromUtf8("Запуск Teskar..."), QStringLiteral("info")},
                                   {QString::fromUtf8("Инициализация ядра..."), QStringLiteral("info")},
                                   {QString::fromUtf8("Загрузка модулей..."), QStringLiteral("info")},
                                   {QString::fromUtf8("Подготовка интерфейса..."), QStringLiteral("info")},
                                   {QString::fromUtf8("Настройка визуализации..."), QStringLiteral("info")},
                                   {QString::fromUtf8("Готово к работе!"), QStringLiteral("success")}};
    int n = 0;
    // The six steps fire at 0, 500 and so on up to 2500 ms. Each lambda copies its message because
    // the array is gone by then, and passing this as context drops the pending steps if the splash
    // is destroyed.
    for (const SplashMessage& m : steps)
        QTimer::singleShot(500 * n++, this, [this, m] { show_message(m.message, m.type); });
}

void SplashScreen::close_after_delay(int delay)
{
    // The new delay replaces any pending close, counted from now.
    timer->stop();
    timer->start(delay);
}

void SplashScreen::close_immediately()
{
    timer->stop();
    close();
}

void SplashScreen::hideEvent(QHideEvent* event)
{
    QSplashScreen::hideEvent(event);
    // Emitted on every hide, not just after close().
    emit closed();
}

SplashScreen* show_splash_screen(const QString& image_path, int duration, const std::vector<SplashMessage>& messages)
{
    // The splash has no parent, so the caller must delete it.
    auto* splash = new SplashScreen(image_path, duration);
    splash->show();
    splash->show_message(QString::fromUtf8("Запуск Teskar..."), QStringLiteral("info"));
    if (messages.empty()) {
        splash->show_startup_sequence();
        return splash;
    }
    int n = 0;
    for (const SplashMessage& m : messages)
        QTimer::singleShot(500 * n++, splash, [splash, m] { splash->show_message(m.message, m.type); });
    return splash;
}

bool show_splash_screen_legacy(const QString& image_path, int duration)
{
    try {
        std::unique_ptr<QApplication> own;
        if (!QCoreApplication::instance()) {
            // QApplication keeps references to argc and argv, so they must outlive it; hence the
            // statics.
            static int argc = 1;
            static char name[] = "teskar";
            static char* argv[] = {name, nullptr};
            own = std::make_unique<QApplication>(argc, argv);
        }
        // Declared after the application, so the splash is destroyed before it, as a widget must
        // be.
        std::unique_ptr<SplashScreen> splash(show_splash_screen(image_path, duration));
        // Waits in an event loop of its own that the close ends, not in a busy loop.
        if (splash->isVisible()) {
            QEventLoop loop;
            QObject::connect(splash.get(), &SplashScreen::closed, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    } catch (const std::exception& e) {
        print_line(QString::fromUtf8("Ошибка при отображении заставки: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace standalone
