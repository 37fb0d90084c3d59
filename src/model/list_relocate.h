#pragma once
// Taking items out of a long list and putting them back where they stood, every other
// item keeping its order, for the lists of 10^6 points and 2 x 10^6 TIN triangles. With
// libstdc++ a shared_ptr is two plain pointers that point nowhere into itself, so its
// bytes can move: the list's tail then shifts as memory moves instead of pointer moves,
// split over a few threads when it is large (one core does not fill the memory bus).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

// Items whose bytes may be moved to another address (and zero bytes are an empty item).
template <typename T> struct bytes_relocatable : std::false_type {};
#if defined(__GLIBCXX__)
template <typename U>
struct bytes_relocatable<std::shared_ptr<U>> : std::bool_constant<sizeof(std::shared_ptr<U>) == 2 * sizeof(void*)> {};
#endif
// Three point references and nothing else (checked in list_relocate.cpp).
struct Point;
struct TinTriangle;
template <> struct bytes_relocatable<TinTriangle> : bytes_relocatable<std::shared_ptr<Point>> {};

// std::memmove (the ranges may overlap), in parts on up to four threads when large.
void move_bytes(void* dst, const void* src, std::size_t bytes);

// Takes the items at the ascending, distinct positions (each below the size) out of the
// list; the rest keep their order.
template <typename List> void take_out_positions(List& list, const std::vector<std::size_t>& pos)
{
    using T = std::decay_t<decltype(list[0])>;
    if (pos.empty())
        return;
    const std::size_t n = list.size();
    std::size_t w = pos[0];
    if constexpr (bytes_relocatable<T>::value) {
        T* base = &list[0];
        for (std::size_t p : pos)
            base[p] = T{};
        for (std::size_t k = 0; k < pos.size(); ++k) {
            const std::size_t from = pos[k] + 1, to = k + 1 < pos.size() ? pos[k + 1] : n;
            move_bytes(base + w, base + from, (to - from) * sizeof(T));
            w += to - from;
        }
        // The slots past the new end hold copies of bytes that live on below: emptied,
        // their destructors release nothing.
        std::memset(static_cast<void*>(base + w), 0, (n - w) * sizeof(T));
    } else {
        std::size_t k = 0;
        for (std::size_t r = w; r < n; ++r) {
            if (k < pos.size() && r == pos[k]) {
                ++k;
                continue;
            }
            list[w++] = std::move(list[r]);
        }
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(w), list.end());
}

// Puts the items back at the ascending positions take_out_positions took them from (as
// many as there are both). Positions out of turn or past the end put each item at the
// nearest place an item by item insertion gives.
template <typename List, typename T>
void put_in_positions(List& list, const std::vector<std::size_t>& pos, const std::vector<T>& items)
{
    const std::size_t m = std::min(pos.size(), items.size());
    if (m == 0)
        return;
    const std::size_t n = list.size() + m;
    bool in_turn = true;
    for (std::size_t k = 0; k < m && in_turn; ++k)
        in_turn = pos[k] < n && (k == 0 || pos[k] > pos[k - 1]);
    std::vector<T> room(m);
    list.insert(list.end(), std::make_move_iterator(room.begin()), std::make_move_iterator(room.end()));
    T* base = &list[0];
    for (std::size_t k = m; k-- > 0;) {
        // The final slots (pos[k], end of the block) take the items k + 1 below them.
        const std::size_t from = std::min(pos[k] + 1, n), to = k + 1 < m ? std::max(from, pos[k + 1]) : n;
        if constexpr (bytes_relocatable<T>::value) {
            if (in_turn) {
                move_bytes(base + from, base + from - (k + 1), (to - from) * sizeof(T));
                // The slot holds the bytes of an item that now lives above: emptied, not released.
                std::memset(static_cast<void*>(base + pos[k]), 0, sizeof(T));
                base[pos[k]] = items[k];
                continue;
            }
        }
        std::move_backward(base + from - (k + 1), base + to - (k + 1), base + to);
        base[std::min(pos[k], n - 1)] = items[k];
    }
}
