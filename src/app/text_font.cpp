#include "app/text_font.h"

#include <QFontDatabase>
#include <QGuiApplication>

QString normalize_text_font(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return QStringLiteral("Open Sans");
    if (!QGuiApplication::instance())
        return v;
    const QStringList families = QFontDatabase().families();
    for (const QString& f : families)
        if (f.compare(v, Qt::CaseInsensitive) == 0)
            return f;
    return v;
}
