/*
 * Looks up a key and gives its value as a finite double: numbers convert directly, text goes
 * through parse_real, and a missing key, other kinds, NaN and infinity give nothing.
 */
#include "model/data_numbers.h"

#include "model/data_value.h"
#include "model/numbers.h"

#include <cmath>

std::optional<double> finite_number_in(const DataMap& map, const char* key)
{
    const DataValue* v = map.find(QString::fromLatin1(key));
    if (!v)
        return std::nullopt;
    std::optional<double> d;
    if (v->is_number())
        d = v->to_double();
    else if (v->is_text())
        d = parse_real(v->as_text());
    if (d && !std::isfinite(*d))
        return std::nullopt;
    return d;
}
