#pragma once
// What the transform commands share: the record list of a kind tag and a key's index
// inside a list.
#include "model/model_list.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The list whose name stands at the kind's place in names, or nothing.
template <typename T, std::size_t N>
ModelList<T>* list_of_kind(const std::array<ModelList<T>*, N>& lists, const std::array<const char*, N>& names,
                           const QString& kind)
{
    for (std::size_t i = 0; i < N; ++i)
        if (kind == QLatin1String(names[i]))
            return lists[i];
    return nullptr;
}

// A position inside [0, size), or nothing.
inline std::optional<std::size_t> in_range(std::optional<qint64> i, std::size_t size)
{
    if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(*i);
}
