// XJPEGBitmapConversion: the JPEG bitmap's own pixel conversion. It converts nothing: every
// request answers whether the picture already is what is asked for, and the graphics back end
// converts what it refuses. It offers `IBitmap` for the pixels (clipped by the crop rectangle),
// read through a decompressor of its own.
#pragma once

#include "graphics/shapes/bitmap_interface.h"
#include "pictures/jpeg/jpeg_bitmap.h"

#include <cstdint>
#include <optional>

namespace Sorvex {

class XJPEGBitmapConversion final : public IColorProfile,
                                    public IClipPath,
                                    public IBitmapConversion,
                                    public IBitmap {
public:
    // A null stream throws 0x80041018.
    XJPEGBitmapConversion(TStream* jpeg, const TBitmapCrop* crop, uint16_t creationFlag);
    XJPEGBitmapConversion(const XJPEGBitmapConversion&) = delete;
    XJPEGBitmapConversion& operator=(const XJPEGBitmapConversion&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    // IColorProfile and IClipPath: as the bitmap's.
    bool AcquireProfile(TValue* out) override;
    TCubics* AcquireClipPath() override;

    // IBitmapConversion.
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* name, TPixelFormat* out) override;
    bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                       int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) override;
    bool ConvertDepth(int32_t bits, TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* name, TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    // IBitmap of the pixels, with the sizes clipped by the crop rectangle.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override;
    int32_t Height() override;
    int32_t RowBytes() override;
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float* x, float* y) override;
    bool IsColorMatched() override;
    // The rows (true CMYK values for Adobe's inverted CMYK, cropped when asked), decoded on
    // demand; the same stream every time.
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID& iid) override;
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID& format) override;
    int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) override;

    // The decoder that delivers the rows (ReadRows).
    XJPEGBitmap* Bitmap() const { return bitmap; }

private:
    ~XJPEGBitmapConversion();

    int32_t refCount = 1;
    TStream* stream = nullptr;
    XJPEGBitmap* bitmap = nullptr;
    std::optional<TBitmapCrop> crop;
    uint8_t creationFlag = 0;
    TStream* pixels = nullptr;
};

} // namespace Sorvex
