// Single-pixel conversions of 8-bit channels for the pixel-format converters.
#pragma once

#include <cstdint>

// Grey value of an RGB triple: (77 r + 151 g + 29 b) >> 8; greys keep their value.
uint8_t PixelLuminance(uint8_t red, uint8_t green, uint8_t blue);
// Writes cyan, magenta, yellow, black of the RGB pixel at src into dst[0..3]. Black takes the
// whole grey component; reads three bytes and writes four, nothing more.
void PixelRGBToCMYK(const uint8_t* src, uint8_t* dst);
