#pragma once
// A list of millions kept in blocks of a few thousand: taking a few items out of the
// middle, or putting a few in, moves only the blocks that hold them (and a prefix of block
// starts), so a small edit of a long list costs about the edit, not the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename T>
class BlockList {
public:
    static constexpr std::size_t kBlock = 4096;

    BlockList() = default;
    // The list of whole blocks (each kBlock items but the last, none empty).
    static BlockList of_blocks(std::vector<std::vector<T>> blocks)
    {
        BlockList l;
        l.blocks_ = std::move(blocks);
        l.stamps_.resize(l.blocks_.size());
        for (std::uint64_t& s : l.stamps_)
            s = ++l.last_stamp_;
        l.restart();
        return l;
    }

    std::size_t size() const { return starts_.empty() ? 0 : starts_.back(); }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const
    {
        const std::size_t b = block_of(i);
        return blocks_[b][i - starts_[b]];
    }
    T& operator[](std::size_t i)
    {
        const std::size_t b = block_of(i);
        stamps_[b] = ++last_stamp_;
        return blocks_[b][i - starts_[b]];
    }
    const std::vector<std::vector<T>>& blocks() const { return blocks_; }
    // Per block, a number that changes whenever the block does (and no other block of
    // the list ever had): what is worked out of a block's items can be kept under it.
    const std::vector<std::uint64_t>& stamps() const { return stamps_; }
    // The first position whose item fails `pred`, for a pred that holds for a prefix.
    template <typename Pred>
    std::size_t partition_point(const Pred& pred) const
    {
        const auto b = static_cast<std::size_t>(
            std::partition_point(blocks_.begin(), blocks_.end(), [&](const std::vector<T>& v) { return pred(v.back()); }) -
            blocks_.begin());
        if (b == blocks_.size())
            return size();
        const std::vector<T>& v = blocks_[b];
        return starts_[b] + static_cast<std::size_t>(std::partition_point(v.begin(), v.end(), pred) - v.begin());
    }
    std::vector<T> flat() const
    {
        std::vector<T> out;
        out.reserve(size());
        for (const auto& b : blocks_)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }

    // Takes out the items at the ascending, distinct positions.
    void erase_at(const std::vector<std::size_t>& positions)
    {
        std::size_t k = 0;
        while (k < positions.size()) {
            const std::size_t b = block_of(positions[k]);
            std::vector<T>& v = blocks_[b];
            stamps_[b] = ++last_stamp_;
            const std::size_t s = starts_[b];
            std::size_t w = positions[k] - s, r = w;
            for (; r < v.size(); ++r) {
                if (k < positions.size() && positions[k] == s + r) {
                    ++k;
                    continue;
                }
                v[w++] = std::move(v[r]);
            }
            v.resize(w);
        }
        std::size_t w = 0;
        for (std::size_t b = 0; b < blocks_.size(); ++b)
            if (!blocks_[b].empty()) {
                if (w != b) {
                    blocks_[w] = std::move(blocks_[b]);
                    stamps_[w] = stamps_[b];
                }
                ++w;
            }
        blocks_.resize(w);
        stamps_.resize(w);
        restart();
    }

    // Puts in values[k] at final position at[k] (ascending, distinct, each at most the
    // size of the list with the ones before it in).
    void insert_at(const std::vector<std::size_t>& at, std::vector<T> values)
    {
        for (std::size_t k = 0; k < at.size(); ++k) {
            const std::size_t p = at[k];
            if (blocks_.empty()) {
                blocks_.emplace_back();
                stamps_.push_back(0);
                restart();
            }
            // The block that holds position p, or the last one for the end.
            std::size_t b = p >= size() ? blocks_.size() - 1 : block_of(p);
            std::vector<T>& v = blocks_[b];
            stamps_[b] = ++last_stamp_;
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(p - starts_[b]), std::move(values[k]));
            if (v.size() >= 2 * kBlock) {
                std::vector<T> tail(std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(kBlock)),
                                    std::make_move_iterator(v.end()));
                v.resize(kBlock);
                blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
                stamps_.insert(stamps_.begin() + static_cast<std::ptrdiff_t>(b) + 1, ++last_stamp_);
                restart();
            } else {
                for (std::size_t c = b + 1; c < starts_.size(); ++c)
                    ++starts_[c];
            }
        }
    }

private:
    std::size_t block_of(std::size_t i) const
    {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    }
    void restart()
    {
        starts_.assign(blocks_.size() + 1, 0);
        for (std::size_t b = 0; b < blocks_.size(); ++b)
            starts_[b + 1] = starts_[b] + blocks_[b].size();
    }
    std::vector<std::vector<T>> blocks_;
    std::vector<std::uint64_t> stamps_;
    std::uint64_t last_stamp_ = 0;
    // starts_[b]: the position of block b's first item; starts_.back() the size.
    std::vector<std::size_t> starts_;
};

// The blocks of a list of n items while workers write it by position (each item by one
// of them), given up as the list once written. Each block is sized by a worker too
// (size_blocks_from), so the clearing of a list of millions is spread like its writing.
template <typename T>
class BlockFill {
public:
    static constexpr std::size_t kBlock = BlockList<T>::kBlock;
    explicit BlockFill(std::size_t n = 0) : n_(n), blocks_((n + kBlock - 1) / kBlock) {}
    std::size_t size() const { return n_; }
    // Sizes the blocks that start in items [begin, end): one worker's share.
    void size_blocks_from(std::size_t begin, std::size_t end)
    {
        for (std::size_t b = (begin + kBlock - 1) / kBlock; b * kBlock < end; ++b)
            blocks_[b].resize(std::min(kBlock, n_ - b * kBlock));
    }
    T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    BlockList<T> take() { return BlockList<T>::of_blocks(std::move(blocks_)); }

private:
    std::size_t n_ = 0;
    std::vector<std::vector<T>> blocks_;
};
