#pragma once
// TIN edge keys by their hash, each to the code of its first holder (the slot whose entry
// the edge list keeps). A table slot holds the hash and the code only: a match of the hash
// is confirmed by the caller, who reads the key back from the code. Split into parts by
// the hash as the workers of a build split the keys, so each builds its own part.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TinKeyTable {
public:
    explicit TinKeyTable(std::size_t expected = 0) { reset(expected); }
    void reset(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected + expected / 3 + 1)
            cap <<= 1;
        slots_.assign(cap, Slot{});
        mask_ = cap - 1;
        count_ = 0;
    }
    static std::uint64_t stored(std::uint64_t hash) { return hash == 0 ? 1 : hash; }
    // Asks for the cache line a find or insert of `hash` starts at.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[home(stored(hash))]); }
    // The code of the entry whose hash is `hash` and for which same(code) holds, or 0.
    template <typename Same>
    std::uint64_t find(std::uint64_t hash, const Same& same) const
    {
        const std::uint64_t h = stored(hash);
        for (std::size_t pos = home(h);; pos = (pos + 1) & mask_) {
            const Slot& s = slots_[pos];
            if (s.hash == 0)
                return 0;
            if (s.hash == h && same(s.code))
                return s.code;
        }
    }
    void insert(std::uint64_t hash, std::uint64_t code)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3)
            grow();
        place(stored(hash), code);
        ++count_;
    }
    // The entry of `hash` holding code `from` takes `to` (0: taken out).
    void replace(std::uint64_t hash, std::uint64_t from, std::uint64_t to)
    {
        const std::uint64_t h = stored(hash);
        std::size_t pos = home(h);
        for (;; pos = (pos + 1) & mask_) {
            if (slots_[pos].hash == 0)
                return;
            if (slots_[pos].hash == h && slots_[pos].code == from)
                break;
        }
        if (to != 0) {
            slots_[pos].code = to;
            return;
        }
        // Backward shift: the entries after the gap that may move into it do.
        slots_[pos] = Slot{};
        --count_;
        for (std::size_t next = (pos + 1) & mask_; slots_[next].hash != 0; next = (next + 1) & mask_) {
            const std::size_t want = home(slots_[next].hash);
            // Moves when its home is not in the cyclic range (pos, next].
            if (((next - want) & mask_) >= ((next - pos) & mask_)) {
                slots_[pos] = slots_[next];
                slots_[next] = Slot{};
                pos = next;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0, code = 0;
    };
    std::size_t home(std::uint64_t h) const { return static_cast<std::size_t>(h ^ (h >> 32)) & mask_; }
    void place(std::uint64_t h, std::uint64_t code)
    {
        std::size_t pos = home(h);
        while (slots_[pos].hash != 0)
            pos = (pos + 1) & mask_;
        slots_[pos] = Slot{h, code};
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& s : old)
            if (s.hash != 0)
                place(s.hash, s.code);
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0, count_ = 0;
};

class TinKeyIndex {
public:
    // The part of a hash among `parts` (the build's split of the keys among its workers).
    static std::size_t part_of(std::uint64_t hash, std::size_t parts) { return (hash >> 40) % parts; }
    // Empty parts; each is filled by its worker as a table of its own and moved in
    // (part_at(p) = ...), so that tables of millions are cleared and filled side by side.
    void reset(std::size_t parts) { parts_.assign(parts, TinKeyTable(0)); }
    TinKeyTable& part(std::uint64_t hash) { return parts_[part_of(hash, parts_.size())]; }
    const TinKeyTable& part(std::uint64_t hash) const { return parts_[part_of(hash, parts_.size())]; }
    TinKeyTable& part_at(std::size_t p) { return parts_[p]; }
    bool empty() const { return parts_.empty(); }
    void clear() { parts_.clear(); }

private:
    std::vector<TinKeyTable> parts_;
};
