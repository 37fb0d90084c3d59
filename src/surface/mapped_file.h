#pragma once
// A file's bytes mapped read-only, so that a large file is read straight from the page
// cache instead of being copied out of it first (on this kind of machine the copy of a
// 2 GB file costs about a second of CPU time).
#include <cstddef>
#include <memory>

class MappedFile {
public:
    // The first n bytes of the open file fd mapped, or null where the system cannot map
    // it (no mapping on this platform, a pipe, a special file, n == 0).
    static std::unique_ptr<MappedFile> map(int fd, std::size_t n);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Whether pages of the mapping went away while it was read (another program cut the
    // file short meanwhile). Such a page reads as zeros instead of stopping the program,
    // so what was read from it must be refused.
    bool changed() const;

private:
    MappedFile(const char* data, std::size_t size, int slot) : data_(data), size_(size), slot_(slot) {}
    const char* data_;
    std::size_t size_;
    int slot_;
};
