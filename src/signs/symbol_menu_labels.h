#pragma once
// The translation table of generated point-sign labels: an exact match of the whole
// Russian label, or the label itself when the table has no row for it.
#include <QString>

QString menu_label_en(const QString& menu_ru);
QString menu_label_zh(const QString& menu_ru);
// Number of rows in the table.
int symbol_menu_label_count();
