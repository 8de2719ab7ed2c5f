/*
 * Creates bitmaps over their own or borrowed rows and reads, writes, locks and converts their
 * pixels. Both factories pass through Check first, so the later size arithmetic works on bounded
 * sides and a known format. LockBits and UnlockBits are a pair: the first hands out either the
 * real rows or a converted buffer and sets the locked flag, the second writes a buffer back and
 * clears the flag. Pixel access goes through Row, which hides whether the rows run down or up in
 * memory.
 */
#include "host/graphics/graphics_bitmap.h"

#include <cstring>
#include <new>

namespace HostGraphics {

// A zero side or unknown format is a bad parameter, while a size over the limits counts as out of
// memory. The product is taken in 64 bits: 32768 by 2048 is exactly 2^26 pixels and passes, 32768
// by 2049 does not.
TGraphicsStatus TBitmap::Check(uint32_t width, uint32_t height, TPixelFormat format) {
    if (!IsKnownPixelFormat(format) || width == 0 || height == 0)
        return TGraphicsStatus::kInvalidParameter;
    if (width > kLargestBitmapSide || height > kLargestBitmapSide ||
        static_cast<uint64_t>(width) * height > kLargestBitmapPixels)
        return TGraphicsStatus::kOutOfMemory;
    return TGraphicsStatus::kOk;
}

std::unique_ptr<TBitmap> TBitmap::Create(uint32_t width, uint32_t height, TPixelFormat format,
                                         TGraphicsStatus* status) {
    *status = Check(width, height, format);
    if (*status != TGraphicsStatus::kOk) return nullptr;
    std::unique_ptr<TBitmap> bitmap(new TBitmap);
    const size_t rowBytes = RowBytes(format, width);
    // The trailing parentheses zero the rows, and nothrow turns a failed allocation into a null
    // that is reported through the status instead of an exception.
    bitmap->owned.reset(new (std::nothrow) uint8_t[rowBytes * height]());
    if (!bitmap->owned) {
        *status = TGraphicsStatus::kOutOfMemory;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->format = format;
    bitmap->stride = static_cast<int32_t>(rowBytes);
    bitmap->scan0 = bitmap->owned.get();
    if (IsIndexedPixelFormat(format)) {
        // Black and white to start with, as a new indexed bitmap has.
        bitmap->palette = {0xFF000000u, 0xFFFFFFFFu};
    }
    return bitmap;
}

std::unique_ptr<TBitmap> TBitmap::OverRows(uint32_t width, uint32_t height, int32_t stride,
                                           TPixelFormat format, uint8_t* scan0,
                                           TGraphicsStatus* status) {
    *status = Check(width, height, format);
    if (*status != TGraphicsStatus::kOk) return nullptr;
    // Widened before negating, since the lowest 32-bit stride has no positive counterpart. A row
    // must hold its pixels rounded up to whole bytes: 3 pixels of 24 bits need at least 9.
    const int64_t magnitude = stride < 0 ? -static_cast<int64_t>(stride) : stride;
    if (!scan0 || magnitude < static_cast<int64_t>(
                                  (static_cast<uint64_t>(width) * BitsPerPixel(format) + 7) / 8)) {
        *status = TGraphicsStatus::kInvalidParameter;
        return nullptr;
    }
    std::unique_ptr<TBitmap> bitmap(new TBitmap);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->format = format;
    bitmap->stride = stride;
    bitmap->scan0 = scan0;
    if (IsIndexedPixelFormat(format)) bitmap->palette = {0xFF000000u, 0xFFFFFFFFu};
    return bitmap;
}

TGraphicsStatus TBitmap::GetPixel(int32_t x, int32_t y, uint32_t* argb) const {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height)
        return TGraphicsStatus::kInvalidParameter;
    *argb =
        ReadPixel(format, Row(static_cast<uint32_t>(y)), static_cast<uint32_t>(x), PaletteView());
    return TGraphicsStatus::kOk;
}

TGraphicsStatus TBitmap::SetPixel(int32_t x, int32_t y, uint32_t argb) {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height)
        return TGraphicsStatus::kInvalidParameter;
    WritePixel(format, Row(static_cast<uint32_t>(y)), static_cast<uint32_t>(x), argb,
               PaletteView());
    return TGraphicsStatus::kOk;
}

TGraphicsStatus TBitmap::LockBits(const TRect* rect, uint32_t mode, TPixelFormat to,
                                  TBitmapData* data) {
    if (locked) return TGraphicsStatus::kWrongState;
    const TRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    const TRect r = rect ? *rect : whole;
    // The right and bottom edges are summed in 64 bits so that a large x plus width cannot wrap
    // round and pass. Nothing in data has been touched when this fails.
    if (!IsKnownPixelFormat(to) || (mode & (kLockRead | kLockWrite)) == 0 || r.x < 0 || r.y < 0 ||
        r.width <= 0 || r.height <= 0 || static_cast<int64_t>(r.x) + r.width > whole.width ||
        static_cast<int64_t>(r.y) + r.height > whole.height)
        return TGraphicsStatus::kInvalidParameter;
    data->width = static_cast<uint32_t>(r.width);
    data->height = static_cast<uint32_t>(r.height);
    data->format = to;
    data->rect = r;
    data->mode = mode;
    const uint32_t bits = BitsPerPixel(format);
    // A rectangle can be handed out in place only if its first pixel starts on a byte: at 4 bits a
    // pixel x = 2 does (bit 8), x = 3 does not (bit 12) and takes the buffer even when the formats
    // match.
    const bool byteAligned = (static_cast<uint64_t>(r.x) * bits) % 8 == 0;
    if (to == format && byteAligned) {
        data->stride = stride;
        data->scan0 = Row(static_cast<uint32_t>(r.y)) + static_cast<size_t>(r.x) * bits / 8;
        data->buffer.clear();
    } else {
        const size_t rowBytes = RowBytes(to, data->width);
        try {
            data->buffer.assign(rowBytes * data->height, 0);
        } catch (const std::bad_alloc&) {
            return TGraphicsStatus::kOutOfMemory;
        }
        data->stride = static_cast<int32_t>(rowBytes);
        data->scan0 = data->buffer.data();
        // A lock for writing alone leaves the buffer zeroed. UnlockBits copies back the whole
        // rectangle, so pixels the caller did not set then become zero in the bitmap too.
        if (mode & kLockRead) {
            for (uint32_t y = 0; y < data->height; ++y) {
                const uint8_t* source = Row(static_cast<uint32_t>(r.y) + y);
                uint8_t* target = data->scan0 + y * rowBytes;
                for (uint32_t x = 0; x < data->width; ++x)
                    WritePixel(
                        to, target, x,
                        ReadPixel(format, source, static_cast<uint32_t>(r.x) + x, PaletteView()),
                        PaletteView());
            }
        }
    }
    locked = true;
    return TGraphicsStatus::kOk;
}

TGraphicsStatus TBitmap::UnlockBits(TBitmapData* data) {
    if (!locked) return TGraphicsStatus::kWrongState;
    locked = false;
    // An empty buffer means the caller wrote straight into the bitmap's rows, with nothing left to
    // copy. The buffer and rectangle live in data, so it must be the same record LockBits filled.
    if ((data->mode & kLockWrite) && !data->buffer.empty()) {
        for (uint32_t y = 0; y < data->height; ++y) {
            uint8_t* target = Row(static_cast<uint32_t>(data->rect.y) + y);
            const uint8_t* source = data->scan0 + static_cast<size_t>(y) * data->stride;
            for (uint32_t x = 0; x < data->width; ++x)
                WritePixel(format, target, static_cast<uint32_t>(data->rect.x) + x,
                           ReadPixel(data->format, source, x, PaletteView()), PaletteView());
        }
    }
    data->buffer.clear();
    data->scan0 = nullptr;
    return TGraphicsStatus::kOk;
}

std::unique_ptr<TBitmap> TBitmap::Converted(TPixelFormat to, TGraphicsStatus* status) const {
    auto copy = Create(width, height, to, status);
    if (!copy) return nullptr;
    // Set before the rows are converted, because ConvertRow receives the copy's palette. From a
    // format that is not indexed, an indexed copy keeps the black and white that Create gave it.
    if (IsIndexedPixelFormat(to) && IsIndexedPixelFormat(format)) copy->palette = palette;
    for (uint32_t y = 0; y < height; ++y)
        ConvertRow(format, Row(y), PaletteView(), to, copy->Row(y), copy->PaletteView(), width);
    return copy;
}

} // namespace HostGraphics
