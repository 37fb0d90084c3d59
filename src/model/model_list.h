#pragma once
// A model list: a vector with a generation counter. Render caches key on
// (generation, size) because a vector keeps its address for ever, so an undo that
// puts back a list of the same length must still be seen as a new list.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

template <typename T>
class ModelList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    ModelList() = default;
    ModelList(std::initializer_list<T> init) : items_(init) {}
    explicit ModelList(std::vector<T> items) : items_(std::move(items)) {}
    ModelList(const ModelList& o) : items_(o.items_), generation_(next_generation()) {}
    ModelList(ModelList&& o) noexcept : items_(std::move(o.items_)), generation_(next_generation()) {}
    ModelList& operator=(const ModelList& o) { items_ = o.items_; bump(); return *this; }
    ModelList& operator=(ModelList&& o) noexcept { items_ = std::move(o.items_); bump(); return *this; }
    ModelList& operator=(std::vector<T> v) { items_ = std::move(v); bump(); return *this; }

    // Replacing the whole list gives it a new identity.
    void assign(std::vector<T> v) { items_ = std::move(v); bump(); }
    void push_back(const T& v) { items_.push_back(v); bump(); }
    void push_back(T&& v) { items_.push_back(std::move(v)); bump(); }
    template <typename... A> T& emplace_back(A&&... a) { bump(); return items_.emplace_back(std::forward<A>(a)...); }
    iterator insert(const_iterator pos, const T& v) { bump(); return items_.insert(pos, v); }
    template <typename It> iterator insert(const_iterator pos, It first, It last) { bump(); return items_.insert(pos, first, last); }
    iterator erase(const_iterator pos) { bump(); return items_.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { bump(); return items_.erase(first, last); }
    void pop_back() { items_.pop_back(); bump(); }
    void clear() { items_.clear(); bump(); }
    void reserve(std::size_t n) { items_.reserve(n); }

    // Element access does not change the generation: in-place edits of elements need the
    // explicit cache invalidations.
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& at(std::size_t i) { return items_.at(i); }
    const T& at(std::size_t i) const { return items_.at(i); }
    T& front() { return items_.front(); }
    const T& front() const { return items_.front(); }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    const std::vector<T>& vec() const { return items_; }
    std::uint64_t generation() const { return generation_; }

private:
    static std::uint64_t next_generation()
    {
        static std::uint64_t counter = 0; // touched on the interface thread only
        return ++counter;
    }
    void bump() { generation_ = next_generation(); }

    std::vector<T> items_;
    std::uint64_t generation_ = next_generation();
};
