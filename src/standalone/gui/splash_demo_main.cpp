// splash_demo: shows the branded splash for four seconds with a few messages and ends
// when it has closed, for developers looking at the screen.
#include "standalone/gui/splash_screen.h"

#include <QApplication>

#include <memory>

using namespace standalone;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::unique_ptr<SplashScreen> splash(show_splash_screen(
        QString(), 4000,
        {{QString::fromUtf8("Инициализация..."), QStringLiteral("info")},
         {QString::fromUtf8("Загрузка модулей..."), QStringLiteral("info")},
         {QString::fromUtf8("Подготовка интерфейса..."), QStringLiteral("warning")},
         {QString::fromUtf8("Готово!"), QStringLiteral("success")}}));
    QObject::connect(splash.get(), &SplashScreen::closed, &app, &QApplication::quit);
    return app.exec();
}
