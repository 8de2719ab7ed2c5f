/*
 * Reads the monotonic clock and cuts its milliseconds to 32 bits, which makes them wrap.
 */
#include "platform/host/tick_count.h"

#include <ctime>

uint32_t HostTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
