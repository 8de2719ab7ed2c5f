// Byte-order reversal and block exchange.
#pragma once

#include <cstdint>
#include <cstring>

int16_t ChangeSex16(int16_t v);
int32_t ChangeSex32(int32_t v);
// Reverses n bytes in place; n <= 1 does nothing.
void ChangeSex(void* p, int32_t n);
// Exchanges the contents of two blocks of n bytes; nothing for n <= 0.
void SwapBlocks(void* a, void* b, int16_t n);

// Values of the machine's own byte order at any address of a stored record.
namespace unaligned {
inline uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void Put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
} // namespace unaligned
