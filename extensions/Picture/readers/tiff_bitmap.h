// The TIFF reader's own bitmaps. XTiffBitmap is the picture as the graphics back end sees it;
// XTiffBitmapConversion is the same picture in a format agreed step by step (8-bit gray or RGB,
// with or without alpha, padded rows), whose rows come band by band from a
// TTiffConversionStream, so that a large TIFF is never held whole in memory; requests it cannot
// meet answer false and are left to the back end's own conversion of its rows.
// XTiffBitmapBWInverter shows a bilevel picture with black and white swapped.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/kernel/interface_impl.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/color_profile.h"

#include <cstdint>

class CCPTIFFReader;
class CPictContents;
class TStream;

// {17391D83-FA70-4179-8D8A-94F1A667E646}: the implementation every TIFF bitmap reports.
inline constexpr TGUID kTiffBitmapClassID = {
    0x17391D83, 0xFA70, 0x4179, {0x8D, 0x8A, 0x94, 0xF1, 0xA6, 0x67, 0xE6, 0x46}};

// What the rows of a TIFF bitmap hold: the pixels of the crop rectangle, 8 bits a sample, gray
// or RGB, the alpha sample last when kept, each row padded to the alignment.
struct TTiffRowFormat {
    bool gray = false;
    bool alpha = false;
    int32_t alignment = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    int32_t Channels() const { return (gray ? 1 : 3) + (alpha ? 1 : 0); }
    int32_t PackedRowBytes() const { return width * Channels(); }
    int32_t RowBytes() const;
    const char* Name() const;
};

class XTiffBitmapConversion final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IColorProfile, Sorvex::IBitmapConversion,
                                                  Sorvex::IBitmap>> {
public:
    // Over the evaluated reader (its access held while the conversion lives); `crop` in 16.16
    // fractions of the picture (null: the whole of it); `asIs` is what IsColorMatched answers.
    XTiffBitmapConversion(CCPTIFFReader* reader, CPictContents* owner, const TRect* crop,
                          bool asIs);
    ~XTiffBitmapConversion() override;

    // IColorProfile: the picture's embedded profile.
    bool AcquireProfile(TValue* out) override;

    // IBitmapConversion
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* name, Sorvex::TPixelFormat* out) override;
    bool MatchProfiles(const TValue*, const TValue*, int32_t, int32_t, const CStr*,
                       Sorvex::TPixelFormat*) override {
        return false;
    }
    bool ConvertDepth(int32_t bits, Sorvex::TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* name, Sorvex::TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    // IBitmap
    bool GetPixelFormat(Sorvex::TPixelFormat* out) override;
    int32_t Width() override { return format.width; }
    int32_t Height() override { return format.height; }
    int32_t RowBytes() override { return format.RowBytes(); }
    IVLUnknown* AcquireColorTable(const TGUID&) override { return nullptr; }
    // The TIFF's own resolution in dots per inch.
    int32_t GetResolution(float* x, float* y) override;
    bool IsColorMatched() override { return asIs; }
    // The converted rows, made at the first call in the format then agreed, the same stream
    // for every later caller.
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID&) override { return nullptr; }
    bool IsOpaque() override { return !format.alpha; }
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

    const TTiffRowFormat& Format() const { return format; }

private:
    // Takes `wanted` when the rows have not been made yet; fills `out`.
    bool Agree(const TTiffRowFormat& wanted, Sorvex::TPixelFormat* out);

    CCPTIFFReader* reader;
    CPictContents* owner;
    TTiffRowFormat format;
    bool nativeGray;
    bool nativeAlpha;
    bool asIs;
    TStream* rows = nullptr;
};

class XTiffBitmap final
    : public Sorvex::XBase<Sorvex::TInterfaceList<
          Sorvex::IColorProfile, Sorvex::IBitmapCreateConverter, Sorvex::IBitmap>> {
public:
    // As XTiffBitmapConversion's.
    XTiffBitmap(CCPTIFFReader* reader, CPictContents* owner, const TRect* crop, bool asIs);
    ~XTiffBitmap() override;

    bool AcquireProfile(TValue* out) override;

    // IBitmapCreateConverter: a new XTiffBitmapConversion for IBitmapConversion, else none.
    IVLUnknown* CreateConverter(const TGUID& iid) override;

    // IBitmap: the format of a conversion that nobody changed.
    bool GetPixelFormat(Sorvex::TPixelFormat* out) override;
    int32_t Width() override { return format.width; }
    int32_t Height() override { return format.height; }
    int32_t RowBytes() override { return format.RowBytes(); }
    IVLUnknown* AcquireColorTable(const TGUID&) override { return nullptr; }
    int32_t GetResolution(float*, float*) override { return Sorvex::kResolutionUnknown; }
    bool IsColorMatched() override { return asIs; }
    // The rows of a conversion of its own.
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID&) override { return nullptr; }
    bool IsOpaque() override { return !format.alpha; }
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

private:
    CCPTIFFReader* reader;
    CPictContents* owner;
    TRect crop;
    bool hasCrop;
    bool asIs;
    TTiffRowFormat format;
};

// A bilevel bitmap with black and white swapped: its rows are the wrapped bitmap's with every
// sample inverted (a bilevel picture has one sample and no alpha), its colour table entries
// 1 − value, its format and conversions the wrapped bitmap's.
class XTiffBitmapBWInverter final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::ICLUT, Sorvex::IBitmapConversion,
                                 Sorvex::IBitmapCreateConverter, Sorvex::IBitmap>> {
public:
    // Takes a reference to `wrapped` (not null).
    explicit XTiffBitmapBWInverter(Sorvex::IBitmap* wrapped);
    ~XTiffBitmapBWInverter() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // ICLUT: the wrapped bitmap's table, inverted.
    int32_t Count() override;
    int32_t ColorKind() override;
    int32_t AlphaCount() override;
    int32_t ChannelCount() override;
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

    // IBitmapConversion: the wrapped bitmap's.
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* name, Sorvex::TPixelFormat* out) override;
    bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                       int32_t bitsPerPixel, const CStr* name, Sorvex::TPixelFormat* out) override;
    bool ConvertDepth(int32_t bits, Sorvex::TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* name, Sorvex::TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    // IBitmapCreateConverter: the wrapped bitmap's converter, inverted again.
    IVLUnknown* CreateConverter(const TGUID& iid) override;

    // IBitmap
    bool GetPixelFormat(Sorvex::TPixelFormat* out) override { return wrapped->GetPixelFormat(out); }
    int32_t Width() override { return wrapped->Width(); }
    int32_t Height() override { return wrapped->Height(); }
    int32_t RowBytes() override { return wrapped->RowBytes(); }
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float* x, float* y) override { return wrapped->GetResolution(x, y); }
    bool IsColorMatched() override { return wrapped->IsColorMatched(); }
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override { wrapped->GetClassID(out); }
    IVLUnknown* AcquireNative(const TGUID& iid) override { return wrapped->AcquireNative(iid); }
    bool IsOpaque() override { return wrapped->IsOpaque(); }
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

private:
    Sorvex::IBitmapConversion* WrappedConversion();
    Sorvex::ICLUT* WrappedCLUT();

    Sorvex::IBitmap* wrapped;
};
