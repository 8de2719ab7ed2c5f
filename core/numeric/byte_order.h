// Byte-order reversal and block exchange.
#pragma once

#include <cstdint>

int16_t ChangeSex16(int16_t v);
int32_t ChangeSex32(int32_t v);
// Reverses n bytes in place; n <= 1 does nothing.
void ChangeSex(void* p, int32_t n);
// Exchanges the contents of two blocks of n bytes; nothing for n <= 0.
void SwapBlocks(void* a, void* b, int16_t n);
