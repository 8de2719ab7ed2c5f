// XStdBitmapConversion: a bitmap stacked on another bitmap, whose caller changes one step at a
// time what it delivers (colour model and alpha, colour matching, depth, byte layout, row
// alignment). Each step that can be done stacks one converter stream on the pixels delivered so
// far and updates the format the conversion reports. While the source's own conversion (if it
// offers one) does every step, the conversion forwards to it; at the first step that one
// cannot do, the conversion takes the pixels over (it materialises) and from then on answers
// from its own state. Made by the bitmap service.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>
#include <string>

class CColorWorld;

namespace Sorvex {

class XStdBitmapConversion final : public XBase<TInterfaceList<IBitmap, IBitmapConversion>> {
public:
    // A null object throws 0x80041018, one without IBitmap its missing interface.
    explicit XStdBitmapConversion(IVLUnknown* object);
    ~XStdBitmapConversion() override;

    // IBitmap of the converted pixels.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override { return current->Width(); }
    int32_t Height() override { return current->Height(); }
    int32_t RowBytes() override;
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float*, float*) override { return kResolutionUnknown; }
    bool IsColorMatched() override;
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override { current->GetClassID(out); }
    IVLUnknown* AcquireNative(const TGUID& iid) override { return current->AcquireNative(iid); }
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

    // IBitmapConversion.
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) override;
    bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                       int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) override;
    bool ConvertDepth(int32_t bits, TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    bool Materialised() const { return pixels.Get() != nullptr; }
    // The converter at the top of the stack (not counted), null before materialising.
    TStream* TopConverter() const { return pixels.Get(); }

private:
    struct TFormat {
        int32_t kind = 0;
        int32_t alpha = 0;
        int32_t bitsPerComponent = 0;
        int32_t bitsPerPixel = 0;
        std::string code;
    };

    void Materialise();
    // The format of the current source, or the own one when materialised.
    TFormat SourceFormat();
    int64_t MinimalRowBytes() const;
    void TrimRows();
    // The converter (made with the stack's top as its source) becomes the top.
    void Stack(TStream* converter);
    // After a successful step: packed rows, the result record filled.
    bool Done(TPixelFormat* out);
    // Stacks a colour-world converter from the own format to the kind, alpha and layout.
    bool MatchThroughWorld(const TFormat& from, int32_t kind, int32_t alpha,
                           const TValue* sourceProfile, const TValue* destinationProfile,
                           int32_t intent, int32_t bitsPerPixel, const CStr* code,
                           TPixelFormat* out);
    bool ConvertIndexed(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                        const TValue* destinationProfile, int32_t intent, TPixelFormat* out);
    bool ConvertByKind(int32_t kind, int32_t alpha, const TValue* destinationProfile,
                       int32_t intent, const TDirectColor* tint, TPixelFormat* out);
    bool DropPremultipliedAlpha(TPixelFormat* out);
    bool Layout(int32_t bitsPerPixel, const std::string& code, TPixelFormat* out);
    bool Depth(int32_t bits, TPixelFormat* out);

    TempRef<IBitmap> source;
    TempRef<IBitmapConversion> inner;
    TempRef<IBitmap> current;
    int32_t alignment = 1;
    TempRef<TStream> pixels;
    TempRef<TStream> padded; // the aligned rows handed out, over the top of the stack
    TFormat own;
    int32_t rowBytes = 0;
    TempRef<IVLUnknown> table;
    bool colorMatched = false;
};

// Whether a colour-space code stores every component inverted: not empty and its own upper-case
// form ("RGBA", "CMYK", "G").
bool IsInvertedCode(const std::string& code);

} // namespace Sorvex
