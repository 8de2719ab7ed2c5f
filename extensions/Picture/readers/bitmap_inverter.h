// XBitmapInverter: presents another bitmap of the back end with its samples inverted. Its rows
// come through the CMYK inverting converter stream, and the colour-space code of every format
// it describes has its case toggled ("CMYK" and "cmyk" tell plain from inverted samples); the
// rest is the wrapped bitmap's. Its conversions are the wrapped bitmap's, wrapped again.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/shapes/bitmap_interface.h"

class CStr;

// The bitmap of the conversion that `wrapped`'s converter makes for `iid`, with a reference;
// null when it makes none. The inverters wrap it again.
Sorvex::IBitmap* AcquireConvertedBitmap(Sorvex::IBitmap* wrapped, const TGUID& iid);

// The case toggle of a format's code: empty stays, all upper case becomes lower, else upper.
void ToggleFormatNameCase(CStr* name);

class XBitmapInverter final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IBitmapCreateConverter,
                                                  Sorvex::IBitmapConversion, Sorvex::IBitmap>> {
public:
    // Takes a reference to `wrapped` (not null).
    explicit XBitmapInverter(Sorvex::IBitmap* wrapped);
    ~XBitmapInverter() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IBitmap
    bool GetPixelFormat(Sorvex::TPixelFormat* out) override;
    int32_t Width() override { return wrapped->Width(); }
    int32_t Height() override { return wrapped->Height(); }
    int32_t RowBytes() override { return wrapped->RowBytes(); }
    IVLUnknown* AcquireColorTable(const TGUID& iid) override {
        return wrapped->AcquireColorTable(iid);
    }
    int32_t GetResolution(float* x, float* y) override { return wrapped->GetResolution(x, y); }
    bool IsColorMatched() override { return wrapped->IsColorMatched(); }
    // The wrapped rows, every byte inverted.
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override { wrapped->GetClassID(out); }
    IVLUnknown* AcquireNative(const TGUID& iid) override { return wrapped->AcquireNative(iid); }
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID&) override { return false; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 0; }

    // IBitmapConversion
    bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                       const TValue* destinationProfile, int32_t intent, const TDirectColor* tint,
                       int32_t bitsPerPixel, const CStr* code, Sorvex::TPixelFormat* out) override;
    bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                       int32_t bitsPerPixel, const CStr* code, Sorvex::TPixelFormat* out) override;
    bool ConvertDepth(int32_t bits, Sorvex::TPixelFormat* out) override;
    bool ConvertLayout(int32_t bitsPerPixel, const CStr* code, Sorvex::TPixelFormat* out) override;
    bool SetRowAlignment(int32_t alignment) override;

    // IBitmapCreateConverter
    IVLUnknown* CreateConverter(const TGUID& iid) override;

private:
    // The wrapped bitmap's conversion with a reference, or null.
    Sorvex::IBitmapConversion* WrappedConversion();
    // Whether the wrapped bitmap offers the interface (asked and released at once).
    bool WrappedOffers(const TGUID& iid);

    Sorvex::IBitmap* wrapped;
};
