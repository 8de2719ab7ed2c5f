// BMP: the file header, a core (12-byte) or info (40 to 124-byte) header, a palette, and
// uncompressed or bit-field rows, bottom-up or top-down, or run-length compressed indexed rows
// (8 or 4 bits a pixel, bottom-up).
#include <cstring>

#include "host/graphics/image_codec.h"

namespace HostGraphics {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kLargestHeaderBytes = 124;
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;

uint32_t U16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // Only the top byte is cast: shifted by 24 as a signed int it could overflow, while the lower
    // three cannot.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One component of a pixel by its mask, widened to 8 bits.
uint32_t Component(uint32_t pixel, uint32_t mask) {
    // An empty mask has no set bit to find, and the loop below would run past bit 31.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
        ++bits;
    const uint32_t value = (pixel & mask) >> shift;
    // A mask of all 32 bits gets its own case because shifting a 32-bit number by 32 is undefined.
    const uint32_t largest = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Scales with rounding to nearest. Mask 0x7C00 gives shift 10, 5 bits and largest 31, so a
    // value of 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255. The product needs 64
    // bits for wide masks.
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * 255 + largest / 2) / largest);
}

// Run-length compressed pixels, 8 or 4 bits each, into an indexed bitmap of the same depth
// whose rows are still bottom-up (row 0 is the file's first). Runs are pairs (count, value);
// a zero count escapes: 0 ends the row, 1 the image, 2 moves by (dx, dy), 3 and more give that
// many pixels as they are, padded to a 16-bit boundary. Pixels the stream never sets keep
// index 0; runs past the row's end are cut there, rows past the last ignored. Each input byte
// sets at most 255 pixels, so the work is bounded by the input and the image.
bool DecodeRunLengths(const uint8_t* at, const uint8_t* end, bool fourBits, TBitmap* bitmap) {
    const uint32_t width = bitmap->Width(), height = bitmap->Height();
    uint32_t x = 0, y = 0;
    auto put = [&](uint32_t index) {
        if (x < width && y < height) {
            uint8_t* row = bitmap->Row(y);
            if (fourBits) {
                // Two pixels share a byte, the even x in the high half; the other half must be
                // kept, since its pixel may have been set already.
                uint8_t& b = row[x / 2];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
                            : static_cast<uint8_t>((b & 0x0F) | (index << 4));
            } else {
                row[x] = static_cast<uint8_t>(index);
            }
        }
        ++x;
    };
    // Ending the last row is enough to finish: y then equals height, and the end-of-image code is
    // not required.
    while (y < height) {
        if (end - at < 2) return false; // the image must say where it ends
        const uint32_t count = at[0], value = at[1];
        at += 2;
        if (count > 0) {
            // With 4 bits the two halves of the value alternate: count 5 and value 0x1A give 1, A,
            // 1, A, 1. A run cut at the row's edge leaves x there until an escape moves on, so it
            // never wraps into the next row.
            for (uint32_t i = 0; i < count && x < width; ++i)
                put(fourBits ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: // end of row
            x = 0;
            ++y;
            break;
        case 1: // end of image
            return true;
        case 2: // delta
            if (end - at < 2) return false;
            // Either sum may leave the image: a y past the last row ends the loop as a success,
            // and an x past the edge makes later runs in that row set nothing.
            x += at[0];
            y += at[1];
            at += 2;
            break;
        default: { // absolute run
            const uint32_t bytes = fourBits ? (value + 1) / 2 : value;
            // Five 4-bit pixels take 3 bytes and are padded to 4. The whole padded length is
            // checked before reading and skipped afterwards, even when the row's edge cuts the
            // pixels short, so that the next pair is read from the right place.
            const uint32_t padded = (bytes + 1) & ~1u;
            if (static_cast<uint32_t>(end - at) < padded) return false;
            for (uint32_t i = 0; i < value && x < width; ++i)
                put(fourBits ? ((i & 1) ? at[i / 2] & 0x0F : at[i / 2] >> 4) : at[i]);
            at += padded;
            break;
        }
        }
    }
    return true;
}

} // namespace

// *bitmap is emptied first and filled only after the rows are decoded, so each failure leaves it
// empty.
TGraphicsStatus DecodeBmp(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                          const TDecodeLimits& limits) {
    bitmap->reset();
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M')
        return TGraphicsStatus::kUnknownImageFormat;
    if (size > kLargestImageBytes) return TGraphicsStatus::kOutOfMemory;
    // The four bytes past the file header hold the second header's own size, which is read next.
    if (size < kFileHeaderBytes + 4) return TGraphicsStatus::kInvalidParameter;
    const uint32_t pixelOffset = U32(data + 10);
    const uint8_t* header = data + kFileHeaderBytes;
    const uint32_t headerBytes = U32(header);
    // Sizes 13 to 39 are refused, so a header that is not a core one has at least 40 bytes, and
    // the fixed offsets read below, the last at 32, lie inside the data.
    if (headerBytes < kCoreHeaderBytes || headerBytes > kLargestHeaderBytes ||
        (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes) ||
        headerBytes > size - kFileHeaderBytes)
        return TGraphicsStatus::kInvalidParameter;
    const bool core = headerBytes == kCoreHeaderBytes;
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = kCompressionRgb, coloursUsed = 0;
    if (core) {
        width = U16(header + 4);
        height = U16(header + 6);
        bits = U16(header + 10);
    } else {
        // Kept in 64 bits so that negating the lowest 32-bit height does not overflow. A core
        // header's sizes are unsigned, so such an image is never top-down.
        width = static_cast<int32_t>(U32(header + 4));
        height = static_cast<int32_t>(U32(header + 8));
        bits = U16(header + 14);
        compression = U32(header + 16);
        coloursUsed = U32(header + 32);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kLargestBitmapSide || height > kLargestBitmapSide)
        return TGraphicsStatus::kInvalidParameter;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limits.largestPixels)
        return TGraphicsStatus::kOutOfMemory;
    const bool runLengths = compression == kCompressionRle8 || compression == kCompressionRle4;
    if (runLengths && (topDown || bits != (compression == kCompressionRle8 ? 8u : 4u)))
        return TGraphicsStatus::kInvalidParameter;
    if (!runLengths && compression != kCompressionRgb && compression != kCompressionBitFields &&
        compression != kCompressionAlphaBitFields)
        return TGraphicsStatus::kInvalidParameter;

    // Masks: in the header from its 40th byte on, or right after a 40-byte header.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t after = kFileHeaderBytes + headerBytes;
    if (compression != kCompressionRgb && !runLengths) {
        if (bits != 16 && bits != 32) return TGraphicsStatus::kInvalidParameter;
        const uint32_t count = compression == kCompressionAlphaBitFields ? 4 : 3;
        const uint8_t* at = header + kInfoHeaderBytes;
        // A 40-byte header has no room for masks, so they follow it; one of 52 bytes already holds
        // the three colour masks.
        if (headerBytes < kInfoHeaderBytes + 4 * count) {
            if (size - after < 4 * count) return TGraphicsStatus::kInvalidParameter;
            at = data + after;
            after += 4 * count;
        }
        for (uint32_t i = 0; i < count; ++i)
            masks[i] = U32(at + 4 * i);
        // A header of 56 bytes or more has room for an alpha mask, which is taken even when the
        // compression calls for only three masks.
        if (headerBytes >= kInfoHeaderBytes + 16) masks[3] = U32(header + kInfoHeaderBytes + 12);
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }

    TPixelFormat format = 0;
    bool general = false; // pixels go through their masks into 32bppARGB
    switch (bits) {
    case 1:
        format = kPixelFormat1bppIndexed;
        break;
    case 4:
        format = kPixelFormat4bppIndexed;
        break;
    case 8:
        format = kPixelFormat8bppIndexed;
        break;
    case 16:
        // Masks that match a native layout let rows be copied as they are; others, such as four
        // bits for each component, are converted pixel by pixel to 32 bits with alpha.
        if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F && !masks[3])
            format = kPixelFormat16bppRGB555;
        else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F && !masks[3])
            format = kPixelFormat16bppRGB565;
        else
            general = true;
        break;
    case 24:
        format = kPixelFormat24bppRGB;
        break;
    case 32:
        if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
            (masks[3] == 0 || masks[3] == 0xFF000000u))
            format = masks[3] ? kPixelFormat32bppARGB : kPixelFormat32bppRGB;
        else
            general = true;
        break;
    default:
        return TGraphicsStatus::kInvalidParameter;
    }
    if (general) format = kPixelFormat32bppARGB;

    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t largest = 1u << bits;
        // Zero means a full palette, and a count too large is cut to it: 16 entries at 4 bits.
        const uint32_t count = coloursUsed == 0 || coloursUsed > largest ? largest : coloursUsed;
        const uint32_t entryBytes = core ? 3 : 4;
        if (after > size || (size - after) / entryBytes < count)
            return TGraphicsStatus::kInvalidParameter;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + after + i * entryBytes;
            // Entries stand as blue, green, red; a fourth byte, where there is one, is ignored and
            // the entry made opaque.
            palette.push_back(0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0]);
        }
    }

    if (runLengths) {
        if (pixelOffset > size) return TGraphicsStatus::kInvalidParameter;
        TGraphicsStatus status = TGraphicsStatus::kOk;
        auto result = TBitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                      format, &status);
        if (!result) return status;
        result->SetPalette(std::move(palette));
        if (!DecodeRunLengths(data + pixelOffset, data + size, bits == 4, result.get()))
            return TGraphicsStatus::kInvalidParameter;
        // The stream's rows run bottom-up.
        const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
        std::vector<uint8_t> swap(rowBytes);
        // Swaps rows from both ends towards the middle; an odd height leaves its middle row in
        // place.
        for (uint32_t top = 0, bottom = static_cast<uint32_t>(height) - 1; top < bottom;
             ++top, --bottom) {
            std::memcpy(swap.data(), result->Row(top), rowBytes);
            std::memcpy(result->Row(top), result->Row(bottom), rowBytes);
            std::memcpy(result->Row(bottom), swap.data(), rowBytes);
        }
        *bitmap = std::move(result);
        return TGraphicsStatus::kOk;
    }

    // File rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 16 bytes.
    // The width is at least 1, so the division below never meets zero.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (pixelOffset > size || (size - pixelOffset) / rowBytes < static_cast<uint64_t>(height))
        return TGraphicsStatus::kInvalidParameter;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto result = TBitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                  format, &status);
    if (!result) return status;
    if (bits <= 8) result->SetPalette(std::move(palette));
    const auto w = static_cast<uint32_t>(width);
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y) {
        const uint32_t fileRow = topDown ? y : static_cast<uint32_t>(height) - 1 - y;
        const uint8_t* source = data + pixelOffset + fileRow * rowBytes;
        uint8_t* target = result->Row(y);
        if (!general) {
            // Copies the bytes that hold pixels and not the file's padding: 15 of the 16 for 5
            // pixels of 24 bits.
            std::memcpy(target, source, (static_cast<size_t>(w) * bits + 7) / 8);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t pixel = bits == 16 ? U16(source + 2 * x) : U32(source + 4 * x);
            // Without an alpha mask pixels are opaque. With masks 0xF000 for alpha, 0x0F00 for
            // red, 0x00F0 for green and 0x000F for blue, the pixel 0x8F00 gives alpha 136 and red
            // 255, thus 0x88FF0000.
            const uint32_t a = masks[3] ? Component(pixel, masks[3]) : 255;
            WritePixel(kPixelFormat32bppARGB, target, x,
                       (a << 24) | (Component(pixel, masks[0]) << 16) |
                           (Component(pixel, masks[1]) << 8) | Component(pixel, masks[2]),
                       {});
        }
    }
    *bitmap = std::move(result);
    return TGraphicsStatus::kOk;
}

} // namespace HostGraphics
