/*
 * Reads the kernel's memory report as one text and scans it line by line for the available figure,
 * which it turns from KiB into bytes. A file that does not open and an entry that is absent or
 * malformed both give the unknown value.
 */
#include "host/kernel/available_memory.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {
constexpr std::string_view kMemAvailableKey = "MemAvailable:";
constexpr const char* kMemInfoPath = "/proc/meminfo";
constexpr int64_t kMaxKiB = INT64_MAX / 1024;
} // namespace

int64_t ParseMemAvailable(std::string_view meminfo) {
    size_t at = 0;
    while (at < meminfo.size()) {
        size_t end = meminfo.find('\n', at);
        // A last line without a newline runs to the end of the text; `at` then passes the size and
        // the loop ends.
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kMemAvailableKey.size()) != kMemAvailableKey) continue;
        line.remove_prefix(kMemAvailableKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        int64_t kib = 0;
        size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
            if (kib > kMaxKiB / 10) return kAvailableMemoryUnknown;
            kib = kib * 10 + (line[digits] - '0');
            ++digits;
        }
        // The count tells a missing number from a real 0, which is a valid answer.
        if (digits == 0) return kAvailableMemoryUnknown;
        line.remove_prefix(digits);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (line.substr(0, 2) != "kB") return kAvailableMemoryUnknown;
        // The first matching line decides: "MemAvailable: 2048 kB" gives 2097152.
        return kib * 1024;
    }
    return kAvailableMemoryUnknown;
}

int64_t HostAvailableMemory() {
    std::ifstream in(kMemInfoPath);
    if (!in) return kAvailableMemoryUnknown;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMemAvailable(text.str());
}
