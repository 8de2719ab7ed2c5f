// Whether ranges of the program's own memory can be read, without touching them.
#pragma once

#include <cstddef>

struct TMemoryRange {
    const void* address;
    size_t length;
};

// All of the ranges are readable (an empty range always is; a null address with a length never).
bool HostRangesReadable(const TMemoryRange* ranges, size_t count);
bool HostIsReadable(const void* address, size_t length);
