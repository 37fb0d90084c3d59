#pragma once
// Reading a whole file into memory with several threads at once: fresh memory is
// expensive to touch the first time, and the page faults then spread over the cores.
#include "surface/parallel_tasks.h"

#include <cerrno>
#include <cstddef>
#include <vector>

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
