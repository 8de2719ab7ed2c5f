/*
 * Converts one pixel at a time in integer arithmetic, keeping no state.
 */
#include "core/numeric/pixel.h"

namespace {
// The sum makes white 65535, which just fits 16 bits, and gives 257 * v >> 8 = v for greys.
constexpr uint16_t kRedWeight = 77, kGreenWeight = 151, kBlueWeight = 29; // sum 257
constexpr uint8_t kFull = 255;
} // namespace

uint8_t PixelLuminance(uint8_t red, uint8_t green, uint8_t blue) {
    const uint16_t sum =
        static_cast<uint16_t>(kRedWeight * red + kGreenWeight * green + kBlueWeight * blue);
    return static_cast<uint8_t>(sum >> 8);
}

void PixelRGBToCMYK(const uint8_t* src, uint8_t* dst) {
    const uint8_t r = src[0], g = src[1], b = src[2];
    uint8_t m = r > g ? r : g;
    if (b > m) m = b;
    // m is the largest channel, so no difference goes below 0: (200, 100, 50) gives 0, 100, 150
    // and 55.
    dst[0] = static_cast<uint8_t>(m - r);
    dst[1] = static_cast<uint8_t>(m - g);
    dst[2] = static_cast<uint8_t>(m - b);
    dst[3] = static_cast<uint8_t>(kFull - m);
}
