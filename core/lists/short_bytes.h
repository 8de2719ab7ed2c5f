// Copies of an element's few bytes without a call into the C library: most elements of the
// variable-size lists are a few bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Moves 4 to 16 bytes in two overlapping words, both loaded before either is stored, so that
// the two ranges may overlap too.
inline void MoveShortBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    }
}

// Copies an element's bytes: a short element (most are a few bytes) without a call into the C
// library.
inline void CopyElementBytes(uint8_t* to, const uint8_t* from, uint32_t size) {
    if (size >= 4 && size <= 16) {
        MoveShortBytes(to, from, size);
    } else if (size < 4) {
        for (uint32_t i = 0; i < size; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, size);
    }
}
