// A millisecond tick counter: monotonic (never set back with the wall clock), wrapping modulo
// 2^32 like the system tick count it stands for. Compare ticks only through TicksElapsed.
#pragma once

#include <cstdint>

uint32_t HostTickCount();
// Milliseconds from `earlier` to `later`, correct across a wrap of the counter for spans
// below about 49.7 days.
constexpr uint32_t TicksElapsed(uint32_t earlier, uint32_t later) {
    return later - earlier;
}
