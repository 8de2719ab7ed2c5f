/*
 * Turns a bitmap's alpha into a stream of mask rows. AcquireMaskStream brings the bitmap to 8-bit
 * gray, RGB or CMYK, then chains streams over its pixels: one that cuts row padding, the converter
 * that gets the mask values, and one that pads the mask rows to the asked alignment. Alignment and
 * mask values are read while the chain is built, so they have to be set before that call. RowBytes
 * gives the row length that goes with the stream.
 */
#include "graphics/shapes/alpha_mask.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"
#include "graphics/shapes/bitmap_conversion.h"
#include "graphics/shapes/converter_streams.h"

#include <cctype>
#include <string>

namespace Sorvex {

XBitmapAlphaMask::XBitmapAlphaMask(IVLUnknown* object, bool gray) : grayAlpha(gray) {
    if (!object) ThrowError(kStatusMissing);
    bitmap.AcquireChecked(object, IID_IBitmap);
}

bool XBitmapAlphaMask::SetRowAlignment(int32_t a) {
    if (a < 1) return false;
    alignment = a;
    return true;
}

void XBitmapAlphaMask::SetMaskValues(uint8_t transparent, uint8_t partial, uint8_t opaque) {
    values[0] = transparent;
    values[1] = partial;
    values[2] = opaque;
}

int32_t XBitmapAlphaMask::PackedRowBytes() {
    const int64_t width = bitmap->Width();
    // Bit mode rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, against 20 in gray
    // and alpha mode.
    const int64_t bytes = grayAlpha ? 2 * width : (width + 7) / 8;
    if (bytes > INT32_MAX) ThrowError(kStatusBadParameter);
    return static_cast<int32_t>(bytes);
}

int32_t XBitmapAlphaMask::RowBytes() {
    const int64_t packed = PackedRowBytes();
    if (alignment < 2) return static_cast<int32_t>(packed);
    // Rounds up in 64 bits so that an overflow is seen below: 5 packed bytes at alignment 4 give
    // (5 + 3) / 4 * 4 = 8.
    const int64_t rounded = (packed + alignment - 1) / alignment * alignment;
    if (rounded > INT32_MAX) ThrowError(kStatusBadParameter);
    return static_cast<int32_t>(rounded);
}

TStream* XBitmapAlphaMask::AcquireMaskStream() {
    CStr name;
    TPixelFormat format;
    format.name = &name;
    bitmap->GetPixelFormat(&format);
    const bool direct = format.kind >= kBitmapGray && format.kind <= kBitmapCMYK;
    if (!direct || format.bitsPerComponent != 8) {
        TempRef<XStdBitmapConversion> conversion;
        conversion.Attach(new XStdBitmapConversion(bitmap.Get()));
        if (!direct) {
            int32_t kind = kBitmapRGB;
            int32_t alpha = format.alpha;
            if (format.kind == kBitmapIndexed) {
                TempRef<ICLUT> table(static_cast<ICLUT*>(bitmap->AcquireColorTable(IID_ICLUT)));
                if (!table) ThrowError(kStatusMissing);
                kind = table->ColorKind();
                // Alpha held in the colour table counts before the alpha the indexed format
                // reports.
                if (table->AlphaCount() >= 1) alpha = table->AlphaCount();
            }
            if (!conversion->ConvertFormat(kind, alpha, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                           &format))
                ThrowError(kStatusBadParameter);
        }
        if (format.bitsPerComponent != 8 && !conversion->ConvertDepth(8, &format))
            ThrowError(kStatusBadParameter);
        if (format.kind < kBitmapGray || format.kind > kBitmapCMYK) ThrowError(kStatusBadParameter);
        // The member itself is replaced, so Width and RowBytes now ask the converted bitmap and a
        // second call finds nothing left to convert.
        bitmap.Attach(static_cast<IBitmap*>(conversion->AcquireInterface(IID_IBitmap)));
    }
    const std::string code = name.ToUTF8();
    int32_t pixelBytes = format.kind == kBitmapGray ? 1 : format.kind == kBitmapRGB ? 3 : 4;
    int32_t alphaAt = -1;
    // The alpha byte's place is read off the layout code: "argb" gives 0, "rgba" gives 3. Without
    // alpha it stays -1.
    if (format.alpha != 0) {
        ++pixelBytes;
        for (size_t i = 0; i < code.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(code[i])) == 'a') {
                alphaAt = static_cast<int32_t>(i);
                break;
            }
    }
    // A pixel with a spare byte is as wide as its bits say.
    if (format.bitsPerPixel % 8 == 0 && format.bitsPerPixel / 8 > pixelBytes)
        pixelBytes = format.bitsPerPixel / 8;

    const int32_t width = bitmap->Width();
    TempRef<TStream> rows(bitmap->AcquirePixelStream());
    if (!rows) ThrowError(kStatusMissing);
    // The mask converters know no rows: padding after each row's pixels is cut first.
    const int64_t packedPixels = int64_t{width} * pixelBytes;
    const int32_t sourceRowBytes = bitmap->RowBytes();
    if (sourceRowBytes > packedPixels && packedPixels > 0)
        rows.Attach(new CPadRows(rows.Get(), sourceRowBytes, static_cast<int32_t>(packedPixels)));
    if (grayAlpha)
        mask.Attach(new CBitmapAlphaMaskGrayAlpha(rows.Get(), pixelBytes, alphaAt, values[0],
                                                  values[1], values[2]));
    else
        mask.Attach(new CBitmapAlphaMaskBit(rows.Get(), pixelBytes, alphaAt, width, values[0],
                                            values[1], values[2]));
    // The old padding stream read from the previous mask, so it must go even when no new one is
    // needed.
    padded.Clear();
    const int32_t packed = PackedRowBytes();
    const int32_t aligned = RowBytes();
    if (alignment >= 2 && aligned != packed)
        padded.Attach(new CPadRows(mask.Get(), packed, aligned));
    TStream* out = padded ? padded.Get() : mask.Get();
    // The caller gets a reference of its own; the members keep theirs.
    out->AddRef();
    return out;
}

} // namespace Sorvex
