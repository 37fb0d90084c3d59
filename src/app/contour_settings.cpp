/*
 * Supplies the default contour display map and reads a usable iteration count back from any such
 * map.
 */
#include "app/contour_settings.h"

#include <algorithm>
#include <cmath>

DataMap default_contour_display_settings()
{
    return DataMap{{QStringLiteral("chaikin_iterations"), DataValue(2)}};
}

int contour_chaikin_iterations(const DataMap* settings)
{
    double n = 2.0;
    if (settings) {
        const DataValue* v = settings->find(QStringLiteral("chaikin_iterations"));
        if (v && v->is_number() && std::isfinite(v->to_double()))
            n = std::trunc(v->to_double());
    }
    // Clamping before the cast keeps huge values in int range: 1e300 gives 6, and 0.9, truncated
    // to 0, gives 1.
    return static_cast<int>(std::clamp(n, 1.0, 6.0));
}
