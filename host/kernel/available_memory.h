// How much memory the operating system can still give the program.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int64_t kAvailableMemoryUnknown = -1;

// Bytes available for new allocations without swapping (MemAvailable of /proc/meminfo), or
// kAvailableMemoryUnknown when the system does not say.
int64_t HostAvailableMemory();
// The MemAvailable figure of a /proc/meminfo text in bytes, or kAvailableMemoryUnknown.
int64_t ParseMemAvailable(std::string_view meminfo);
