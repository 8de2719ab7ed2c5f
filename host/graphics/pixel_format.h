// The pixel formats of bitmaps and the conversion of one pixel or one row between them. Every
// conversion goes through straight 32-bit ARGB (0xAARRGGBB). Rounding, stated once:
//   premultiply    p = (c * a + 127) / 255          (so a colour is never above its alpha)
//   unpremultiply  c = (p * 255 + a / 2) / a, at most 255; 0 where a is 0
//   5-bit widen    (c << 3) | (c >> 2); 6-bit widen (c << 2) | (c >> 4); narrowing truncates
// Formats without alpha drop it (the straight colour is kept) and read back as opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HostGraphics {

using TPixelFormat = int32_t;

constexpr TPixelFormat kPixelFormat1bppIndexed = 0x30101;
constexpr TPixelFormat kPixelFormat4bppIndexed = 0x30402;
constexpr TPixelFormat kPixelFormat8bppIndexed = 0x30803;
constexpr TPixelFormat kPixelFormat16bppRGB555 = 0x21005;
constexpr TPixelFormat kPixelFormat16bppRGB565 = 0x21006;
constexpr TPixelFormat kPixelFormat24bppRGB = 0x21808;
constexpr TPixelFormat kPixelFormat32bppRGB = 0x22009;
constexpr TPixelFormat kPixelFormat32bppARGB = 0x26200A;
constexpr TPixelFormat kPixelFormat32bppPARGB = 0xE200B;

bool IsKnownPixelFormat(TPixelFormat format);
bool IsIndexedPixelFormat(TPixelFormat format);
bool PixelFormatHasAlpha(TPixelFormat format);
uint32_t BitsPerPixel(TPixelFormat format);
// Bytes of a row of `width` pixels padded to 4 bytes; 0 when it would overflow.
size_t RowBytes(TPixelFormat format, uint32_t width);

uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t pargb);

// A palette of straight ARGB colours for the indexed formats.
struct TPalette {
    const uint32_t* colours = nullptr;
    uint32_t count = 0;
};

// The straight ARGB of pixel x of a row; an index past the palette reads as opaque black.
uint32_t ReadPixel(TPixelFormat format, const uint8_t* row, uint32_t x, TPalette palette);
// Writes straight ARGB as pixel x of a row; indexed formats take the nearest palette entry.
void WritePixel(TPixelFormat format, uint8_t* row, uint32_t x, uint32_t argb, TPalette palette);
// Converts `width` pixels between rows of two formats.
void ConvertRow(TPixelFormat from, const uint8_t* source, TPalette fromPalette, TPixelFormat to,
                uint8_t* target, TPalette toPalette, uint32_t width);

} // namespace HostGraphics
