/*
 * Reverses the byte order of numbers and buffers and exchanges equal-sized blocks, working in
 * place on the caller's memory.
 */
#include "core/numeric/byte_order.h"

#include <algorithm>
#include <cstring>

int16_t ChangeSex16(int16_t v) {
    // Unsigned, so that the right shift brings in zeros, not copies of the sign: 0x8001 gives
    // 0x0180.
    const uint16_t u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

int32_t ChangeSex32(int32_t v) {
    return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
}

void ChangeSex(void* p, int32_t n) {
    if (n <= 1) return;
    auto* b = static_cast<unsigned char*>(p);
    std::reverse(b, b + n);
}

void SwapBlocks(void* a, void* b, int16_t n) {
    if (n <= 0 || a == b) return;
    auto* x = static_cast<unsigned char*>(a);
    auto* y = static_cast<unsigned char*>(b);
    std::swap_ranges(x, x + n, y);
}
