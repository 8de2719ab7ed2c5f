/*
 * Turns a bitmap into a sequence of 32-bit colour values with alpha in the top byte. The
 * constructor settles on a source whose pixels are four bytes in the order alpha, red, green,
 * blue, either the bitmap itself or a conversion wrapped round it. The pixel stream is opened by
 * the first read, and both read methods advance the same count, so they can be mixed.
 */
#include "graphics/writers/bitmap_iterator.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"
#include "graphics/shapes/bitmap_conversion.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/writers/colour_reduction.h"

#include <algorithm>
#include <string>

namespace Sorvex {

namespace {

constexpr char kARGB[] = "argb";

void RequireStep(bool done) {
    if (!done) ThrowError(kStatusBadParameter);
}

} // namespace

XBitmapOffscreenIterator::XBitmapOffscreenIterator(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    TempRef<IBitmap> bitmap(object, IID_IBitmap);
    height = bitmap->Height();
    width = bitmap->Width();
    CStr name;
    TPixelFormat format;
    // The layout name arrives in this string through the format record, so it must live as long as
    // format is used.
    format.name = &name;
    bitmap->GetPixelFormat(&format);
    if (format.kind == kBitmapRGB && format.alpha == 1 && format.bitsPerComponent == 8 &&
        format.bitsPerPixel == 32 && name.ToUTF8() == kARGB) {
        read = bitmap;
        return;
    }
    TempRef<XStdBitmapConversion> conversion;
    conversion.Attach(new XStdBitmapConversion(bitmap.Get()));
    // Each conversion step below is handed &format, and the tests between them rely on it
    // describing the pixels as converted so far.
    RequireStep(conversion->SetRowAlignment(0));
    if (!(format.kind == kBitmapRGB && format.alpha == 1)) {
        const bool opaqueRGB = format.kind == kBitmapRGB && format.alpha == 0;
        const bool converted = conversion->ConvertFormat(kBitmapRGB, 1, nullptr, nullptr, 0,
                                                         nullptr, 32, nullptr, &format);
        // Opaque RGB that its conversion cannot give an alpha channel keeps its model: the
        // layout below adds the opaque alpha byte.
        if (!converted && !opaqueRGB) ThrowError(kStatusBadParameter);
        if (!converted) conversion->GetPixelFormat(&format);
    }
    if (format.bitsPerComponent != 8) RequireStep(conversion->ConvertDepth(8, &format));
    // A spare byte is dropped first, so that the alpha byte added in its place is opaque.
    if (format.alpha == 0 && format.bitsPerPixel == 32) {
        const CStr rgb("rgb");
        RequireStep(conversion->ConvertLayout(24, &rgb, &format));
    }
    if (name.ToUTF8() != kARGB) {
        const CStr argb(kARGB);
        RequireStep(conversion->ConvertLayout(32, &argb, &format));
    }
    read.Attach(static_cast<IBitmap*>(conversion->AcquireInterface(IID_IBitmap)));
}

void XBitmapOffscreenIterator::Open() {
    TStream* stream = read->AcquirePixelStream();
    if (!stream) ThrowError(kStatusMissing);
    pixels.Attach(stream);
    // Rows padded beyond their pixels are read packed.
    const int64_t packed = int64_t{width} * 4;
    const int32_t rowBytes = read->RowBytes();
    // For example, 3 pixels take 12 bytes; with rows of 16 bytes the wrapper leaves out the last 4
    // of each row, so reads can run across row ends.
    if (rowBytes > packed && packed > 0)
        pixels.Attach(new CPadRows(pixels.Get(), rowBytes, static_cast<int32_t>(packed)));
    count = 0;
}

// Answers whether more pixels follow, not whether this one is valid: in a picture of two pixels
// the first call answers true, the second gives the last pixel with false, and a third gives 0
// with false. A null out still moves on by one pixel.
bool XBitmapOffscreenIterator::NextPixel(uint32_t* out) {
    if (!pixels) Open();
    const int64_t total = int64_t{width} * height;
    if (count >= total) {
        if (out) *out = 0;
        return false;
    }
    uint8_t b[4];
    pixels->Read(4, b);
    if (out) *out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    ++count;
    return count < total;
}

int32_t XBitmapOffscreenIterator::NextPixels(uint32_t* out, int32_t wanted) {
    if (!pixels) Open();
    const int64_t left = int64_t{width} * height - count;
    // The last bound keeps n * 4 within int32_t.
    const auto n = static_cast<int32_t>(std::min<int64_t>({wanted, left, INT32_MAX / 4}));
    if (n <= 0 || !out) return 0;
    // Read straight into the words, then each word's bytes (alpha first) become its value.
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    pixels->Read(n * 4, bytes);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* b = bytes + size_t(i) * 4;
        // All four bytes are fetched before the word over them is written, so converting in place
        // works. Bytes FF 10 20 30 become 0xFF102030 on any byte order.
        out[i] = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
    count += n;
    return n;
}

void XBitmapOffscreenIterator::Reset() {
    // Without a stream nothing has been read yet, and the first read starts at the beginning.
    if (!pixels) return;
    pixels->SetPos(0);
    count = 0;
}

IOffscreenCLUT* XBitmapOffscreenIterator::AcquirePalette(int32_t maximum, bool exact) {
    // An exact palette is built by reading this iterator to its end, so call Reset before reading
    // pixels afterwards; the colour cube leaves the position alone.
    return AcquireOffscreenPalette(this, maximum, exact);
}

} // namespace Sorvex
