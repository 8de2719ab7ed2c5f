// A 16-byte interface or class identifier.
#pragma once

#include <cstddef>
#include <cstdint>

struct TGUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    // Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hex digits of either case; anything after
    // the closing brace is ignored). Other text throws 0x8003B018 and leaves the GUID as it was.
    TGUID& operator=(const char* text);
    // Writes the lower-case text form, 38 characters and a terminating zero, into `buffer`.
    char* ToString(char* buffer) const;
    // Orders by the 32-bit part, the two 16-bit parts, then the eight bytes, all unsigned.
    bool operator<(const TGUID& o) const;

    friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
};
static_assert(sizeof(TGUID) == 16);

constexpr int kGUIDTextLength = 38;

// Hashes a GUID for unordered maps keyed by GUID.
struct TGUIDHash {
    size_t operator()(const TGUID& g) const noexcept;
};
