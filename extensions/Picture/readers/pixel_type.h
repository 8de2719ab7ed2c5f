// TPixelType: the four-byte description of a bitmap's pixels that the readers and the bitmap
// conversion share (flags, kind, bits per channel, bits per pixel), with the channel count and
// the colour-space codes derived from it.
#pragma once

#include <cstdint>

// Flags.
constexpr uint8_t kPixelIndexed = 0x01;
constexpr uint8_t kPixelColor = 0x08;
constexpr uint8_t kPixelUnset = 0x80;
// Indexed colour images carry both.
constexpr uint8_t kPixelIndexedColor = kPixelIndexed | kPixelColor;
// Kinds: plain samples, the framework's direct screen pixels.
constexpr uint8_t kPixelKindSamples = 0;
constexpr uint8_t kPixelKindDirect = 1;

// Colour-space codes of pixel types (value types).
constexpr uint32_t kCPColorSpaceBilevel = 0x170C047;
constexpr uint32_t kCPColorSpaceGrey = 0x170C057;
constexpr uint32_t kCPColorSpaceRGB = 0x170C067; // also indexed colour
constexpr uint32_t kCPColorSpaceCMYK = 0x170C097;
// The framework's colour-space codes.
constexpr uint16_t kSorvexSpaceRGB32 = 0x0801;
constexpr uint16_t kSorvexSpaceRGB24 = 0x0601;
constexpr uint16_t kSorvexSpaceRGB16 = 0x0501;
constexpr uint16_t kSorvexSpaceOther = 11;

// The persistent structure and its element tags, in field order.
constexpr uint32_t kTPixelTypeStructTag = 0x171E840;

struct TPixelType {
    uint8_t flags = 0;
    uint8_t kind = 0;
    uint8_t bitsPerChannel = 0;
    uint8_t bitsPerPixel = 0;

    // Direct screen pixels (or no channel size): 3 for 8-in-32 or 5-in-16 colour, else 0.
    // Samples: bits per pixel over bits per channel, 1 with no pixel size.
    uint16_t ChannelCount() const;
    uint16_t SorvexColorSpace() const;
    // kCPColorSpace... by the channel count; 0 for counts without one.
    uint32_t CPColorSpace() const;
    // Fills a missing size from the other and marks three or more channels as colour.
    void Validate();
    bool IsEmpty() const { return !flags && !kind && !bitsPerChannel && !bitsPerPixel; }
    // A colour type: the colour flag with three or more channels.
    bool IsColor() const { return (flags & kPixelColor) && ChannelCount() >= 3; }
    // The four bytes as the readers' 32-bit word, the first field lowest.
    uint32_t Word() const {
        return uint32_t(flags) | uint32_t(kind) << 8 | uint32_t(bitsPerChannel) << 16 |
               uint32_t(bitsPerPixel) << 24;
    }
    static TPixelType FromWord(uint32_t word) {
        return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    }
    friend bool operator==(const TPixelType&, const TPixelType&) = default;
};
static_assert(sizeof(TPixelType) == 4, "a pixel type is stored as four bytes");
