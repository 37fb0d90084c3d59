#include "surface/mapped_file.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#define TESKAR_MAPPED_FILES 1
#endif

#ifdef TESKAR_MAPPED_FILES
namespace {

// The mappings being read. A page of a mapped file that is cut short under it raises
// SIGBUS on its next touch; the handler then puts a page of zeros there, notes it in the
// mapping's slot and lets the touch go on, so a reader sees bytes that no parser takes
// and the caller refuses the file instead of the program stopping.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> lost{false};
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];
std::uintptr_t g_page = 4096;
struct sigaction g_before; // the handler in place before ours

void on_bus_error(int sig, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) { // raised by the fault itself, not sent
        for (Slot& s : g_slots) {
            const std::uintptr_t b = s.begin.load(std::memory_order_acquire);
            if (b == 0 || at < b || at >= s.end.load(std::memory_order_acquire))
                continue;
            void* page = reinterpret_cast<void*>(at & ~(g_page - 1));
            if (::mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                s.lost.store(true, std::memory_order_release);
                return; // the touch is made again and reads zeros
            }
        }
    }
    // Not ours: as the handler before would have it.
    if ((g_before.sa_flags & SA_SIGINFO) && g_before.sa_sigaction) {
        g_before.sa_sigaction(sig, info, context);
        return;
    }
    if (g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN && g_before.sa_handler) {
        g_before.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    if (info->si_code <= 0)
        ::raise(sig); // a fault repeats itself on return
}

void install_handler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            g_page = static_cast<std::uintptr_t>(page);
        struct sigaction sa = {};
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_before);
    });
}

int claim_slot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (g_slots[i].taken.compare_exchange_strong(free, true)) {
            g_slots[i].lost.store(false);
            return i;
        }
    }
    return -1;
}

} // namespace
#endif

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::size_t n)
{
#ifdef TESKAR_MAPPED_FILES
    if (fd < 0 || n == 0)
        return nullptr;
    install_handler();
    const int slot = claim_slot();
    if (slot < 0)
        return nullptr; // so many mapped at once: the caller reads the file instead
    void* p = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        g_slots[slot].taken.store(false);
        return nullptr;
    }
    const auto b = reinterpret_cast<std::uintptr_t>(p);
    g_slots[slot].end.store(b + ((n + g_page - 1) & ~(g_page - 1)), std::memory_order_release);
    g_slots[slot].begin.store(b, std::memory_order_release);
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const char*>(p), n, slot));
#else
    (void)fd;
    (void)n;
    return nullptr;
#endif
}

MappedFile::~MappedFile()
{
#ifdef TESKAR_MAPPED_FILES
    g_slots[slot_].begin.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(data_), size_);
    g_slots[slot_].taken.store(false, std::memory_order_release);
#endif
}

bool MappedFile::changed() const
{
#ifdef TESKAR_MAPPED_FILES
    return g_slots[slot_].lost.load(std::memory_order_acquire);
#else
    return false;
#endif
}
