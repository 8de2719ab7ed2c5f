/*
 * Answers the tick count from the monotonic clock or, when pinned, from a stored value that moves
 * only by call. A wait that blocks on the pinned value registers an eventfd through
 * THostTickWatch, and each pin or advance writes to all registered descriptors. The list of
 * descriptors is shared and used only under WatchLock.
 */
#include "host/kernel/tick_count.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> sPinned{false};
std::atomic<uint32_t> sPinnedTicks{0};

// The descriptors of the waits that watch the pinned counter.
std::mutex& WatchLock() {
    static std::mutex lock;
    return lock;
}
std::vector<int>& Watches() {
    static std::vector<int> watches;
    return watches;
}

void Wake(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace

uint32_t HostTickCount() {
    if (sPinned.load(std::memory_order_acquire))
        return sPinnedTicks.load(std::memory_order_acquire);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967301 ms reads as 5.
    return static_cast<uint32_t>(ms);
}

void PinHostTickCount(bool pinned, uint32_t ticks) {
    // The value is stored before the flag, so a reader that sees the counter pinned also sees
    // these ticks.
    sPinnedTicks.store(ticks, std::memory_order_release);
    sPinned.store(pinned, std::memory_order_release);
    // Waits that computed their time-out on the other clock look again.
    std::lock_guard<std::mutex> hold(WatchLock());
    for (int fd : Watches())
        Wake(fd);
}

bool HostTickCountPinned() {
    return sPinned.load(std::memory_order_acquire);
}

void AdvanceHostTickCount(uint32_t ms) {
    if (!HostTickCountPinned()) return;
    // Moved before the wake-ups, so a woken wait reads the new value. The sum wraps: 0xFFFFFFFE
    // advanced by 5 gives 3.
    sPinnedTicks.fetch_add(ms, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> hold(WatchLock());
    for (int fd : Watches())
        Wake(fd);
}

THostTickWatch::THostTickWatch() {
    if (!HostTickCountPinned()) return;
    fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return;
    std::lock_guard<std::mutex> hold(WatchLock());
    Watches().push_back(fd);
}

THostTickWatch::~THostTickWatch() {
    if (fd < 0) return;
    {
        // Taken off the list before the close, so that Wake cannot write to a number the system
        // has since given to another descriptor.
        std::lock_guard<std::mutex> hold(WatchLock());
        auto& watches = Watches();
        watches.erase(std::remove(watches.begin(), watches.end(), fd), watches.end());
    }
    ::close(fd);
}

void THostTickWatch::Drain() {
    if (fd < 0) return;
    uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

int HostTickWatchCount() {
    std::lock_guard<std::mutex> hold(WatchLock());
    return static_cast<int>(Watches().size());
}
