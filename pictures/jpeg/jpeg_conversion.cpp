/*
 * Answers conversion requests for a JPEG picture by comparing them with the picture's own kind,
 * and delivers its pixels through a chain of streams. Kind, sizes and profile come from the bitmap
 * made in the constructor, while the rows are decoded by a further decompressor that the pixel
 * stream makes for itself. Both read the same JPEG stream, on which this object keeps a reference.
 * The chain is built at the first request for pixels and then kept.
 */
#include "pictures/jpeg/jpeg_conversion.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/crop_stream.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/values/colour.h"
#include "pictures/jpeg/jpeg_conversion_stream.h"

#include <algorithm>

namespace Sorvex {

namespace {

// A size of 40000 becomes 32767; a plain cast would turn it into -25536.
int16_t ClampToShort(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, 0, INT16_MAX));
}

} // namespace

XJPEGBitmapConversion::XJPEGBitmapConversion(TStream* jpeg, const TBitmapCrop* cropRect,
                                             uint16_t flag)
    : creationFlag(static_cast<uint8_t>(flag)) {
    if (!jpeg) ThrowError(kStatusMissing);
    if (cropRect) crop = *cropRect;
    // The reference on the stream is taken after this step: when the header cannot be read, the
    // constructor throws, the destructor does not run, and no reference is left over.
    bitmap = new XJPEGBitmap(jpeg, cropRect, flag);
    stream = jpeg;
    stream->AddRef();
}

XJPEGBitmapConversion::~XJPEGBitmapConversion() {
    if (pixels) pixels->Release();
    bitmap->Release();
    stream->Release();
}

IVLUnknown* XJPEGBitmapConversion::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    // IVLUnknown is answered through the IBitmap view, so both identifiers give the same pointer
    // for one object.
    if (iid == IID_IVLUnknown || iid == IID_IBitmap)
        found = static_cast<IBitmap*>(this);
    else if (iid == IID_IColorProfile)
        found = static_cast<IColorProfile*>(this);
    else if (iid == IID_IClipPath)
        found = static_cast<IClipPath*>(this);
    else if (iid == IID_IBitmapConversion)
        found = static_cast<IBitmapConversion*>(this);
    if (found) AddRef();
    return found;
}

int32_t XJPEGBitmapConversion::AddRef() {
    return ++refCount;
}

int32_t XJPEGBitmapConversion::Release() {
    // The count is copied first because the member is gone after the delete.
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

bool XJPEGBitmapConversion::AcquireProfile(TValue* out) {
    return bitmap->AcquireProfile(out);
}

TCubics* XJPEGBitmapConversion::AcquireClipPath() {
    return bitmap->AcquireClipPath();
}

// The requests: nothing is converted here.

bool XJPEGBitmapConversion::ConvertFormat(int32_t kind, int32_t alpha, const TValue*, const TValue*,
                                          int32_t, const TDirectColor* tint, int32_t, const CStr*,
                                          TPixelFormat*) {
    if (tint && bitmap->Kind() == kBitmapGray && (kind == kBitmapRGB || kind == kBitmapCMYK) &&
        !tint->IsBlack())
        return false;
    // An RGB picture asked for RGB with alpha 0 gives true; asked for CMYK, or for an alpha other
    // than 0, it gives false. The format record is never written, so a caller may pass null for
    // it.
    return kind == bitmap->Kind() && alpha == 0;
}

bool XJPEGBitmapConversion::MatchProfiles(const TValue*, const TValue*, int32_t, int32_t,
                                          const CStr*, TPixelFormat*) {
    return false;
}

bool XJPEGBitmapConversion::ConvertDepth(int32_t, TPixelFormat*) {
    return false;
}

bool XJPEGBitmapConversion::ConvertLayout(int32_t, const CStr*, TPixelFormat*) {
    return false;
}

bool XJPEGBitmapConversion::SetRowAlignment(int32_t alignment) {
    return alignment == 0;
}

// The pixels.

bool XJPEGBitmapConversion::GetPixelFormat(TPixelFormat* out) {
    return bitmap->GetPixelFormat(out);
}

int32_t XJPEGBitmapConversion::Width() {
    const int32_t whole = bitmap->Width();
    if (!crop) return whole;
    // A crop from 10 to 50 on a picture 40 wide gives 40 - 10 = 30. A crop from 60 to 80 lies
    // outside it and gives 40 - 60, raised to 0.
    return std::max(0, std::min<int32_t>(crop->x1, whole) - std::max<int32_t>(crop->x0, 0));
}

int32_t XJPEGBitmapConversion::Height() {
    const int32_t whole = bitmap->Height();
    if (!crop) return whole;
    return std::max(0, std::min<int32_t>(crop->y1, whole) - std::max<int32_t>(crop->y0, 0));
}

int32_t XJPEGBitmapConversion::RowBytes() {
    if (!crop) return bitmap->RowBytes();
    // Cropped rows are packed to whole bytes: 30 pixels of 3 components give (720 + 7) / 8 = 90.
    // The product is formed in 64 bits so that it cannot overflow before the division.
    return static_cast<int32_t>((int64_t(Width()) * 8 * bitmap->Components() + 7) / 8);
}

IVLUnknown* XJPEGBitmapConversion::AcquireColorTable(const TGUID&) {
    return nullptr;
}

int32_t XJPEGBitmapConversion::GetResolution(float* x, float* y) {
    return bitmap->GetResolution(x, y);
}

bool XJPEGBitmapConversion::IsColorMatched() {
    return creationFlag != 0;
}

TStream* XJPEGBitmapConversion::AcquirePixelStream() {
    if (!pixels) {
        TempRef<TStream> made(new TJPEGConversionStream(stream, bitmap->Kind(), creationFlag,
                                                        bitmap->RowBytes(),
                                                        static_cast<uint32_t>(bitmap->Height())));
        // Adobe writes CMYK inverted.
        if (bitmap->IsAdobeCMYK()) made.Attach(new CCMYK32Inverter(made.Get()));
        // Cropping comes last: the decoder and the inverter work on whole rows, so the crop stream
        // is told the uncropped sizes and row bytes.
        if (crop) {
            // Crop rectangles reach no further than 32767: larger sizes need not be told.
            const TPPRectangle<int16_t> rect{crop->x0, crop->y0, crop->x1, crop->y1};
            made.Attach(new CCropSteam(made.Get(), ClampToShort(bitmap->Width()),
                                       ClampToShort(bitmap->Height()), 8 * bitmap->Components(),
                                       bitmap->RowBytes(), &rect));
        }
        // The member is set only when the whole chain stands. If a stage throws, it stays null and
        // the next call builds the chain again.
        pixels = made.Get();
        pixels->AddRef();
    }
    // This reference is the caller's; the one taken above belongs to the member and is given back
    // in the destructor.
    pixels->AddRef();
    return pixels;
}

void XJPEGBitmapConversion::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kJPEGSourceFormat;
}

IVLUnknown* XJPEGBitmapConversion::AcquireNative(const TGUID&) {
    return nullptr;
}

bool XJPEGBitmapConversion::IsOpaque() {
    return true;
}

bool XJPEGBitmapConversion::CanWriteAs(const TGUID&) {
    return false;
}

int32_t XJPEGBitmapConversion::WriteAs(TStream*, const TGUID&, const TRecord&) {
    return 0;
}

} // namespace Sorvex
