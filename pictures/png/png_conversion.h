// XPNGBitmapConversion: the PNG bitmap's own pixel conversion. Each request of the graphics
// back end that libpng can meet becomes a libpng transformation (palette or gray to RGB, RGB to
// gray, gray expansion, 16 to 8 bits, alpha stripped, added or moved first, gray inverted), so
// that the rows come out of the decoder already converted; a request it cannot meet answers
// false and changes nothing. It offers `IBitmap` for the converted pixels, read through its own
// decoder, which is never the one of the bitmap it converts.
#pragma once

#include "core/strings/str.h"
#include "graphics/shapes/bitmap_interface.h"
#include "pictures/png/png_bitmap.h"

#include <cstdint>
#include <optional>

namespace Sorvex {

// Transformation flags of a conversion, applied in the order of PNGConversionSteps.
constexpr uint16_t kPNGStrip16 = 0x0200;
constexpr uint16_t kPNGExpandGray = 0x0100;
constexpr uint16_t kPNGPaletteToRGB = 0x0080;
constexpr uint16_t kPNGGrayToRGB = 0x0040;
constexpr uint16_t kPNGGamma = 0x1000;
constexpr uint16_t kPNGRGBToGray = 0x0020;
constexpr uint16_t kPNGStripAlpha = 0x0010;
constexpr uint16_t kPNGFiller = 0x0008;
constexpr uint16_t kPNGOpaqueAlpha = 0x0800;
constexpr uint16_t kPNGSwapAlpha = 0x0004;
constexpr uint16_t kPNGInvertGray = 0x0002;

class XPNGBitmapConversion final : public IColorProfile, public IBitmapConversion, public IBitmap {
public:
    XPNGBitmapConversion(TStream* png, const TBitmapCrop* crop, uint16_t creationFlag);
    XPNGBitmapConversion(const XPNGBitmapConversion&) = delete;
    XPNGBitmapConversion& operator=(const XPNGBitmapConversion&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    // IColorProfile: as the bitmap's.
    bool AcquireProfile(TValue* out) override;

    // IBitmapConversion.
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* name, TPixelFormat* out) override;
    bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                       int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) override;
    bool ConvertDepth(int32_t bits, TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* name, TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    // IBitmap of the converted pixels; with a crop rectangle the sizes are clipped to the
    // picture.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override;
    int32_t Height() override;
    int32_t RowBytes() override;
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float* x, float* y) override;
    bool IsColorMatched() override;
    // The converted rows (cropped when the bitmap was), decoded on demand by a stream of its own
    // with the transformations in force at the first call; the same stream every time after.
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID& iid) override;
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID& format) override;
    int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) override;

    // Adds transformations and applies them all again.
    void AddFlags(uint16_t added);
    uint16_t Flags() const { return flags; }
    // The decoder that delivers the converted rows (ReadRows).
    XPNGBitmap* Bitmap() const { return bitmap; }

private:
    ~XPNGBitmapConversion();
    // Reopens the decoder, sets the standing transformations and those of the flags, updates
    // the header, and fills `result` when given.
    void Apply(TPixelFormat* result);
    int32_t AlphaCount();
    void CurrentName(CStr* name);

    int32_t refCount = 1;
    XPNGBitmap* bitmap = nullptr;
    int32_t alphaOverride = -1;
    CStr nameOverride;
    uint16_t flags = 0;
    std::optional<TBitmapCrop> crop;
    uint16_t creationFlag = 0;
    TStream* pixels = nullptr;
};

} // namespace Sorvex
