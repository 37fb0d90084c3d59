#pragma once
#include <QString>

// The font name as typed, trimmed ("Open Sans" when empty); when it names an installed
// family ignoring case, that family's own spelling.
QString normalize_text_font(const QString& value);
