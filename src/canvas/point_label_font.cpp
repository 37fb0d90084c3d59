/*
 * Turns a merged label style, a text height in metres and the view's pixels per metre into the
 * QFont of a label. A font_size_m in the style replaces the caller's height, and either goes
 * through the same rounding and clamp. A separate start-up step maps a missing family to an
 * installed one.
 */
#include "canvas/point_label_font.h"

#include "model/data_numbers.h"
#include "model/numbers.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

bool style_flag(const DataMap& style, const char* key, bool def)
{
    // A key holding null counts as absent and takes the default.
    const DataValue* v = style.find(QString::fromLatin1(key));
    return v && !v->is_null() ? v->truthy() : def;
}

} // namespace

int point_label_pixel_size(double text_height_m, double pixels_per_meter)
{
    const double px = text_height_m * pixels_per_meter;
    // Infinity takes the top of the range; NaN fails the comparison and takes 4, as minus infinity
    // does.
    if (!std::isfinite(px))
        return px > 0 ? 64 : 4;
    return static_cast<int>(std::clamp(round_half_even(px), 4.0, 64.0));
}

QFont _point_label_font_from_merged_style(const DataMap& merged_style, double text_height_m,
                                          double pixels_per_meter, const QString& default_family)
{
    const DataValue* fam = merged_style.find(QStringLiteral("font_family"));
    QString family = fam && fam->is_text() ? fam->as_text().trimmed() : QString();
    if (family.isEmpty())
        family = default_family;
    const double h = finite_number_in(merged_style, "font_size_m").value_or(text_height_m);
    QFont f(family);
    f.setPixelSize(point_label_pixel_size(h, pixels_per_meter));
    f.setBold(style_flag(merged_style, "font_bold", false));
    f.setItalic(style_flag(merged_style, "font_italic", true));
    f.setUnderline(style_flag(merged_style, "font_underline", false));
    return f;
}

void install_label_font_substitutions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A call before the application exists uses up the single run: later calls then install
        // nothing.
        if (!QGuiApplication::instance())
            return;
        const QStringList families = QFontDatabase().families();
        const QString arial_narrow = QStringLiteral("Arial Narrow");
        const QString liberation = QStringLiteral("Liberation Sans Narrow");
        if (!families.contains(arial_narrow, Qt::CaseInsensitive) &&
            families.contains(liberation, Qt::CaseInsensitive))
            QFont::insertSubstitution(arial_narrow, liberation);
    });
}
