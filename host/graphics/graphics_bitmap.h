// A bitmap: width, height, pixel format, rows at a stride and, for the indexed formats, a
// palette. The rows are its own memory or the caller's (which must outlive the bitmap). Locking a
// rectangle hands out its rows in any format, converted on the way in and, for a writable lock,
// on the way back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/graphics/graphics_status.h"
#include "host/graphics/pixel_format.h"

namespace HostGraphics {

// The largest bitmap accepted from any source (a side, and pixels in all).
constexpr uint32_t kLargestBitmapSide = 1u << 15;
constexpr uint64_t kLargestBitmapPixels = 1ull << 26;

constexpr uint32_t kLockRead = 1;
constexpr uint32_t kLockWrite = 2;

struct TRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The rows of a locked rectangle.
struct TBitmapData {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
    TPixelFormat format = 0;
    uint8_t* scan0 = nullptr;

private:
    friend class TBitmap;
    std::vector<uint8_t> buffer; // the converted copy when the format differs
    TRect rect;
    uint32_t mode = 0;
};

class TBitmap {
public:
    // A zero-filled bitmap of its own; null with *status kInvalidParameter or kOutOfMemory.
    static std::unique_ptr<TBitmap> Create(uint32_t width, uint32_t height, TPixelFormat format,
                                           TGraphicsStatus* status);
    // A bitmap over the caller's rows (stride may be negative for bottom-up rows).
    static std::unique_ptr<TBitmap> OverRows(uint32_t width, uint32_t height, int32_t stride,
                                             TPixelFormat format, uint8_t* scan0,
                                             TGraphicsStatus* status);

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    TPixelFormat Format() const { return format; }
    int32_t Stride() const { return stride; }
    uint8_t* Row(uint32_t y) { return scan0 + static_cast<ptrdiff_t>(y) * stride; }
    const uint8_t* Row(uint32_t y) const { return scan0 + static_cast<ptrdiff_t>(y) * stride; }

    const std::vector<uint32_t>& Palette() const { return palette; }
    void SetPalette(std::vector<uint32_t> colours) { palette = std::move(colours); }
    TPalette PaletteView() const { return {palette.data(), static_cast<uint32_t>(palette.size())}; }

    // Straight ARGB of one pixel; kInvalidParameter outside the bitmap.
    TGraphicsStatus GetPixel(int32_t x, int32_t y, uint32_t* argb) const;
    TGraphicsStatus SetPixel(int32_t x, int32_t y, uint32_t argb);

    // Locks a rectangle (null for the whole bitmap) for kLockRead and/or kLockWrite in `format`.
    // Indexed targets use this bitmap's palette. One lock at a time (kWrongState otherwise).
    TGraphicsStatus LockBits(const TRect* rect, uint32_t mode, TPixelFormat format,
                             TBitmapData* data);
    TGraphicsStatus UnlockBits(TBitmapData* data);

    // A copy in another format (an indexed target gets this bitmap's palette).
    std::unique_ptr<TBitmap> Converted(TPixelFormat to, TGraphicsStatus* status) const;

private:
    TBitmap() = default;
    static TGraphicsStatus Check(uint32_t width, uint32_t height, TPixelFormat format);

    uint32_t width = 0;
    uint32_t height = 0;
    TPixelFormat format = 0;
    int32_t stride = 0;
    uint8_t* scan0 = nullptr;
    std::unique_ptr<uint8_t[]> owned;
    std::vector<uint32_t> palette;
    bool locked = false;
};

} // namespace HostGraphics
