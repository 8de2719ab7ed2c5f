/*
 * Reads and writes single pixels of packed bitmap rows and builds row conversion out of the two.
 * ReadPixel turns the stored bits into a colour, WritePixel turns a colour into the bits of the
 * target format, and ConvertRow chains them along a row, with shortcuts for two cases. The format
 * number itself carries the depth and the indexed flag, so neither needs a table. The caller must
 * pass rows long enough for the pixels it names; no state is kept between calls.
 */
#include "host/graphics/pixel_format.h"

#include <initializer_list>
#include <limits>

namespace HostGraphics {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The top bits are repeated at the bottom so that both ends of the range are met: 31 becomes 248 |
// 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
uint32_t Widen5(uint32_t c) {
    return (c << 3) | (c >> 2);
}
uint32_t Widen6(uint32_t c) {
    return (c << 2) | (c >> 4);
}

// The bounds check lets pixel data hold indexes the palette lacks; an empty palette, whose colours
// may be null, is never dereferenced.
uint32_t FromPalette(TPalette palette, uint32_t index) {
    return index < palette.count ? palette.colours[index] : kOpaque;
}

// Takes the smallest sum of squared differences over all four channels, alpha weighing as much as
// a colour. An empty palette gives 0.
uint32_t NearestIndex(TPalette palette, uint32_t argb) {
    uint32_t best = 0;
    uint32_t bestDistance = std::numeric_limits<uint32_t>::max();
    for (uint32_t i = 0; i < palette.count; ++i) {
        uint32_t distance = 0;
        for (const int shift : {24, 16, 8, 0}) {
            const int d = static_cast<int>(Channel(palette.colours[i], shift)) -
                          static_cast<int>(Channel(argb, shift));
            // The sum is at most 4 * 255 * 255 = 260100, far from overflowing.
            distance += static_cast<uint32_t>(d * d);
        }
        // The strict comparison keeps the lowest index among equally near entries, so duplicate
        // colours in a palette always map to the first.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

// Assembles the bytes lowest first whatever the byte order of the machine, so rows need no
// alignment either. The top byte is widened before its shift because 0x80 << 24 does not fit a
// signed int.
uint32_t Load32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

bool IsKnownPixelFormat(TPixelFormat format) {
    switch (format) {
    case kPixelFormat1bppIndexed:
    case kPixelFormat4bppIndexed:
    case kPixelFormat8bppIndexed:
    case kPixelFormat16bppRGB555:
    case kPixelFormat16bppRGB565:
    case kPixelFormat24bppRGB:
    case kPixelFormat32bppRGB:
    case kPixelFormat32bppARGB:
    case kPixelFormat32bppPARGB:
        return true;
    default:
        return false;
    }
}

// Bit 16 marks the indexed formats: 0x30803 has it, 0x21808 does not.
bool IsIndexedPixelFormat(TPixelFormat format) {
    return (format & 0x10000) != 0;
}

bool PixelFormatHasAlpha(TPixelFormat format) {
    return format == kPixelFormat32bppARGB || format == kPixelFormat32bppPARGB;
}

// Bits 8 to 15 of the format number hold the depth: 0x21808 gives 0x18 = 24.
uint32_t BitsPerPixel(TPixelFormat format) {
    return (static_cast<uint32_t>(format) >> 8) & 0xFF;
}

size_t RowBytes(TPixelFormat format, uint32_t width) {
    // The product is formed in 64 bits, since a large width times 32 would wrap in 32.
    const uint64_t bits = static_cast<uint64_t>(width) * BitsPerPixel(format);
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const uint64_t bytes = (bits + 31) / 32 * 4;
    return bytes > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<size_t>(bytes);
}

// With alpha 128 a channel of 200 becomes (25600 + 127) / 255 = 100. Unpremultiply turns that into
// (25500 + 64) / 128 = 199, so a round trip can lose a step.
uint32_t Premultiply(uint32_t argb) {
    const uint32_t a = Channel(argb, 24);
    if (a == 255) return argb;
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    return Pack(a, scale(Channel(argb, 16)), scale(Channel(argb, 8)), scale(Channel(argb, 0)));
}

uint32_t Unpremultiply(uint32_t pargb) {
    const uint32_t a = Channel(pargb, 24);
    if (a == 255) return pargb;
    // Must come before the division by alpha; the colour of a fully transparent pixel is not
    // recoverable anyway.
    if (a == 0) return 0;
    auto scale = [a](uint32_t p) {
        const uint32_t c = (p * 255 + a / 2) / a;
        // A stored channel above its alpha would give more than 255 and spill into the
        // neighbouring channel in Pack.
        return c > 255 ? 255u : c;
    };
    return Pack(a, scale(Channel(pargb, 16)), scale(Channel(pargb, 8)), scale(Channel(pargb, 0)));
}

uint32_t ReadPixel(TPixelFormat format, const uint8_t* row, uint32_t x, TPalette palette) {
    switch (format) {
    case kPixelFormat1bppIndexed:
        // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 7 - 2 =
        // 5.
        return FromPalette(palette, (row[x / 8] >> (7 - x % 8)) & 1);
    case kPixelFormat4bppIndexed:
        // The even pixel of a pair is the high half of the byte: x = 5 is the low half of byte 2.
        return FromPalette(palette, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case kPixelFormat8bppIndexed:
        return FromPalette(palette, row[x]);
    case kPixelFormat16bppRGB555: {
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        // Bit 15 is left out of all three channels, so its value has no influence on the colour.
        return Pack(255, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
    case kPixelFormat16bppRGB565: {
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        return Pack(255, Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
    }
    case kPixelFormat24bppRGB: {
        const uint8_t* p = row + 3 * x;
        return Pack(255, p[2], p[1], p[0]);
    }
    case kPixelFormat32bppRGB:
        return Load32(row + 4 * x) | kOpaque;
    case kPixelFormat32bppARGB:
        return Load32(row + 4 * x);
    case kPixelFormat32bppPARGB: {
        // A colour above its alpha cannot be premultiplied: it reads as the alpha.
        uint32_t v = Load32(row + 4 * x);
        const uint32_t a = Channel(v, 24);
        auto clamp = [a](uint32_t c) { return c > a ? a : c; };
        v = Pack(a, clamp(Channel(v, 16)), clamp(Channel(v, 8)), clamp(Channel(v, 0)));
        return Unpremultiply(v);
    }
    default:
        return 0;
    }
}

void WritePixel(TPixelFormat format, uint8_t* row, uint32_t x, uint32_t argb, TPalette palette) {
    const uint32_t r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
    switch (format) {
    case kPixelFormat1bppIndexed: {
        const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        if (NearestIndex(palette, argb) & 1)
            row[x / 8] |= bit;
        else
            row[x / 8] &= static_cast<uint8_t>(~bit);
        break;
    }
    case kPixelFormat4bppIndexed: {
        const uint32_t index = NearestIndex(palette, argb) & 0xF;
        uint8_t& byte = row[x / 2];
        // Two pixels share the byte, so the half belonging to the neighbour is carried over
        // unchanged.
        byte = x % 2 ? static_cast<uint8_t>((byte & 0xF0) | index)
                     : static_cast<uint8_t>((byte & 0x0F) | (index << 4));
        break;
    }
    case kPixelFormat8bppIndexed:
        row[x] = static_cast<uint8_t>(NearestIndex(palette, argb));
        break;
    case kPixelFormat16bppRGB555:
    case kPixelFormat16bppRGB565: {
        const uint32_t v = format == kPixelFormat16bppRGB555
                               ? ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                               : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    case kPixelFormat24bppRGB:
        row[3 * x] = static_cast<uint8_t>(b);
        row[3 * x + 1] = static_cast<uint8_t>(g);
        row[3 * x + 2] = static_cast<uint8_t>(r);
        break;
    case kPixelFormat32bppRGB:
        Store32(row + 4 * x, argb | kOpaque);
        break;
    case kPixelFormat32bppARGB:
        Store32(row + 4 * x, argb);
        break;
    case kPixelFormat32bppPARGB:
        Store32(row + 4 * x, Premultiply(argb));
        break;
    default:
        break;
    }
}

void ConvertRow(TPixelFormat from, const uint8_t* source, TPalette fromPalette, TPixelFormat to,
                uint8_t* target, TPalette toPalette, uint32_t width) {
    // Equal indexed formats do not take this shortcut because their palettes may differ: the same
    // index could stand for another colour.
    if (from == to && !IsIndexedPixelFormat(from)) {
        // Copies pixel bytes only and leaves the row's padding alone: 3 pixels of 24 bits copy 9
        // bytes of a 12-byte row. Copying also spares premultiplied pixels the rounding of a round
        // trip.
        for (size_t i = 0, n = static_cast<size_t>(width) * BitsPerPixel(from) / 8; i < n; ++i)
            target[i] = source[i];
        return;
    }
    // Gives the same bytes as the general loop, since WritePixel stores straight ARGB unchanged;
    // only the second choice by format is saved.
    if (from == kPixelFormat32bppPARGB && to == kPixelFormat32bppARGB) {
        for (uint32_t x = 0; x < width; ++x)
            Store32(target + 4 * x, ReadPixel(from, source, x, fromPalette));
        return;
    }
    for (uint32_t x = 0; x < width; ++x)
        WritePixel(to, target, x, ReadPixel(from, source, x, fromPalette), toPalette);
}

} // namespace HostGraphics
