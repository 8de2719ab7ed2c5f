// Pins the host's tick counter for one test and lets it go afterwards.
#pragma once

#include "host/kernel/tick_count.h"

#include <cstdint>

class PinnedTicks {
public:
    explicit PinnedTicks(uint32_t ticks) { PinHostTickCount(true, ticks); }
    ~PinnedTicks() { PinHostTickCount(false); }
    PinnedTicks(const PinnedTicks&) = delete;
    PinnedTicks& operator=(const PinnedTicks&) = delete;
};
