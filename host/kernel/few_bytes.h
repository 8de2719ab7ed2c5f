// Copies of a few bytes without a call into the C library: a stored value's bytes and most
// elements of the variable-size lists are a few bytes long, and a copy of a length not known
// at the call makes the call (and the C library's own choice of a way). Header-only and
// depending on nothing, so that the container library, which links alone, shares it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `n` bytes. Up to 32 are moved by loads and stores of eight, four or one byte inline,
// every load before any store, so that the two ranges may overlap for those lengths; longer
// ones are copied by the C library and must not overlap.
[[gnu::always_inline]] inline void CopyFewBytes(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        uint64_t a, b, y, z;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        std::memcpy(&y, s + n - 16, 8);
        std::memcpy(&z, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + 8, &b, 8);
        std::memcpy(d + n - 16, &y, 8);
        std::memcpy(d + n - 8, &z, 8);
    } else if (n >= 8) {
        uint64_t a, z;
        std::memcpy(&a, s, 8);
        std::memcpy(&z, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &z, 8);
    } else if (n >= 4) {
        uint32_t a, z;
        std::memcpy(&a, s, 4);
        std::memcpy(&z, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &z, 4);
    } else if (n != 0) {
        const unsigned char a = s[0], m = s[n / 2], z = s[n - 1];
        d[0] = a;
        d[n / 2] = m;
        d[n - 1] = z;
    }
}
