// The platform file time: 100-nanosecond ticks since 1601-01-01, held as its low and high
// 32-bit words, the form in which file dates are exchanged.
#pragma once

#include <cstdint>

struct TPlfmFileTime {
    uint32_t low = 0;
    uint32_t high = 0;

    uint64_t Ticks() const { return static_cast<uint64_t>(high) << 32 | low; }
    static TPlfmFileTime FromTicks(uint64_t ticks) {
        return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
    }
    friend bool operator==(const TPlfmFileTime&, const TPlfmFileTime&) = default;
};

// Ticks from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeTicksTo1970 = 116444736000000000ull;
constexpr int64_t kNanosecondsPerFileTimeTick = 100;
constexpr int64_t kFileTimeTicksPerSecond = 10000000;

// Local file times from the system's UTC nanoseconds since 1970, and back. Times before 1601
// are not file times: they clamp to zero.
TPlfmFileTime LocalFileTime(int64_t systemNanoseconds);
int64_t SystemNanoseconds(TPlfmFileTime local);
