/*
 * Answers the time from the system clock, or from a pinned UTC second and zone offset, which each
 * query checks for first.
 */
#include "host/kernel/clock.h"

#include <ctime>

namespace {
bool sPinned = false;
int64_t sPinnedUTC = 0;
int32_t sPinnedOffset = 0;
} // namespace

int64_t HostUTCSeconds() {
    if (sPinned) return sPinnedUTC;
    return static_cast<int64_t>(std::time(nullptr));
}

double HostUTCTime() {
    if (sPinned) return static_cast<double>(sPinnedUTC);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int64_t HostLocalSeconds() {
    // Pinned at 1000 with an offset of 3600, the local clock reads 4600.
    if (sPinned) return sPinnedUTC + sPinnedOffset;
    time_t now = std::time(nullptr);
    struct tm local {};
    // Without a zone conversion the UTC seconds stand in for local time.
    if (localtime_r(&now, &local) == nullptr) return static_cast<int64_t>(now);
    return static_cast<int64_t>(now) + local.tm_gmtoff;
}

void PinHostClock(bool pinned, int64_t utcSeconds, int32_t localOffset) {
    sPinned = pinned;
    sPinnedUTC = utcSeconds;
    sPinnedOffset = localOffset;
}
