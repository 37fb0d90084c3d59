#pragma once
// The process's file-size limit lowered for a while: writes beyond it fail with EFBIG
// instead of raising SIGXFSZ. It holds for every thread of the process.
#include <csignal>
#include <sys/resource.h>

struct FileSizeLimit {
    rlimit previous{};
    void (*previous_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = previous;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previous_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
