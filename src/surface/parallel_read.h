#pragma once
// Reading a whole file into memory with several threads at once: fresh memory is
// expensive to touch the first time, and the page faults then spread over the cores.
#include "surface/parallel_tasks.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

// Room for a whole file's text (n bytes and a final zero), not initialised. A large one
// is asked for in huge pages where the system gives them on request: its first touch
// then costs some 500 times fewer page faults, which on this kind of machine take as
// long as the read itself.
class FileTextBuffer {
public:
    explicit FileTextBuffer(std::size_t n)
    {
#ifdef __linux__
        if (n >= (64u << 20)) {
            void* p = ::mmap(nullptr, n + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                ::madvise(p, n + 1, MADV_HUGEPAGE);
                mapped_ = n + 1;
                data_ = static_cast<char*>(p);
                return;
            }
        }
#endif
        owned_.reset(new char[n + 1]);
        data_ = owned_.get();
    }
    ~FileTextBuffer()
    {
#ifdef __linux__
        if (mapped_)
            ::munmap(data_, mapped_);
#endif
    }
    FileTextBuffer(const FileTextBuffer&) = delete;
    FileTextBuffer& operator=(const FileTextBuffer&) = delete;

    char* get() const { return data_; }
    char& operator[](std::size_t i) const { return data_[i]; }

private:
    std::unique_ptr<char[]> owned_;
    char* data_ = nullptr;
    std::size_t mapped_ = 0;
};

// A zeroed table of n 64-bit words for lookups that land anywhere in it. A large one is
// asked for in huge pages: with small pages nearly every lookup in a table of megabytes
// also missed the address cache, and on a virtual machine that walk costs more than the
// lookup's own miss.
class WordTable {
public:
    WordTable() = default;
    explicit WordTable(std::size_t n) : n_(n)
    {
#ifdef __linux__
        constexpr std::size_t kHuge = 2u << 20;
        if (n * sizeof(std::uint64_t) >= kHuge) {
            const std::size_t bytes = n * sizeof(std::uint64_t) + kHuge; // room to align
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                mapped_ = p;
                mapped_bytes_ = bytes;
                const auto at = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
                data_ = reinterpret_cast<std::uint64_t*>(at);
                ::madvise(data_, n * sizeof(std::uint64_t), MADV_HUGEPAGE);
                return;
            }
        }
#endif
        owned_.assign(n, 0);
        data_ = owned_.data();
    }
    ~WordTable() { release(); }
    WordTable(const WordTable&) = delete;
    WordTable& operator=(const WordTable&) = delete;
    WordTable& operator=(WordTable&& o) noexcept
    {
        if (this != &o) {
            release();
            owned_ = std::move(o.owned_);
            data_ = o.mapped_ ? o.data_ : owned_.data();
            n_ = o.n_;
            mapped_ = o.mapped_;
            mapped_bytes_ = o.mapped_bytes_;
            o.data_ = nullptr;
            o.n_ = 0;
            o.mapped_ = nullptr;
            o.mapped_bytes_ = 0;
        }
        return *this;
    }

    std::uint64_t* data() const { return data_; }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }

private:
    void release()
    {
#ifdef __linux__
        if (mapped_)
            ::munmap(mapped_, mapped_bytes_);
#endif
        mapped_ = nullptr;
    }
    std::vector<std::uint64_t> owned_;
    std::uint64_t* data_ = nullptr;
    std::size_t n_ = 0;
    void* mapped_ = nullptr;
    std::size_t mapped_bytes_ = 0;
};

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>

// Reads n bytes of the open file fd into buf in `parts` ranges on up to `threads`
// threads; returns how many bytes were read (less than n when the file is shorter or a
// read fails).
inline std::size_t pread_in_parts(int fd, char* buf, std::size_t n, std::size_t parts, unsigned threads)
{
    std::vector<std::size_t> got(parts, 0);
    parallel_tasks(parts, threads, [&](std::size_t k) {
        const std::size_t b = n * k / parts, e = n * (k + 1) / parts;
        std::size_t at = b;
        while (at < e) {
            const ssize_t r = ::pread(fd, buf + at, e - at, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            at += static_cast<std::size_t>(r);
        }
        got[k] = at - b;
    });
    std::size_t total = 0;
    for (std::size_t g : got)
        total += g;
    return total;
}

#endif
