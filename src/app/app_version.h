#pragma once
// Version shown by About > Help (the window titles carry their own text).
#include <QString>

inline const QString APP_VERSION = QStringLiteral("2.04");
inline const QString APP_RELEASE_DATE = QStringLiteral("26.05.2026");
