// BMP: the file header, a core (12-byte) or info (40 to 124-byte) header, a palette, and
// uncompressed or bit-field rows, bottom-up or top-down. Run-length compressed files are
// refused with kNotImplemented.
#include <cstring>

#include "platform/host/image_codec.h"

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
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One component of a pixel by its mask, widened to 8 bits.
uint32_t Component(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
        ++bits;
    const uint32_t value = (pixel & mask) >> shift;
    const uint32_t largest = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * 255 + largest / 2) / largest);
}

} // namespace

TGraphicsStatus DecodeBmp(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                          const TDecodeLimits& limits) {
    bitmap->reset();
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M')
        return TGraphicsStatus::kUnknownImageFormat;
    if (size > kLargestImageBytes) return TGraphicsStatus::kOutOfMemory;
    if (size < kFileHeaderBytes + 4) return TGraphicsStatus::kInvalidParameter;
    const uint32_t pixelOffset = U32(data + 10);
    const uint8_t* header = data + kFileHeaderBytes;
    const uint32_t headerBytes = U32(header);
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
    if (compression == kCompressionRle8 || compression == kCompressionRle4)
        return TGraphicsStatus::kNotImplemented;
    if (compression != kCompressionRgb && compression != kCompressionBitFields &&
        compression != kCompressionAlphaBitFields)
        return TGraphicsStatus::kInvalidParameter;

    // Masks: in the header from its 40th byte on, or right after a 40-byte header.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t after = kFileHeaderBytes + headerBytes;
    if (compression != kCompressionRgb) {
        if (bits != 16 && bits != 32) return TGraphicsStatus::kInvalidParameter;
        const uint32_t count = compression == kCompressionAlphaBitFields ? 4 : 3;
        const uint8_t* at = header + kInfoHeaderBytes;
        if (headerBytes < kInfoHeaderBytes + 4 * count) {
            if (size - after < 4 * count) return TGraphicsStatus::kInvalidParameter;
            at = data + after;
            after += 4 * count;
        }
        for (uint32_t i = 0; i < count; ++i)
            masks[i] = U32(at + 4 * i);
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
        const uint32_t count = coloursUsed == 0 || coloursUsed > largest ? largest : coloursUsed;
        const uint32_t entryBytes = core ? 3 : 4;
        if (after > size || (size - after) / entryBytes < count)
            return TGraphicsStatus::kInvalidParameter;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + after + i * entryBytes;
            palette.push_back(0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0]);
        }
    }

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
            std::memcpy(target, source, (static_cast<size_t>(w) * bits + 7) / 8);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t pixel = bits == 16 ? U16(source + 2 * x) : U32(source + 4 * x);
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
