// XInkWrapper: an ink presented to the typography service as a Sorvex::IFillStyle. It shares the
// ink's record and remembers the record's change stamp at the moment of wrapping.
#pragma once

#include "graphics/values/fill_style.h"
#include "graphics/values/ink.h"

class XInkWrapper final : public Sorvex::IFillStyle {
public:
    // Starts with one reference for the caller.
    explicit XInkWrapper(TInkData* record);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    TDirectColor* GetColor(TDirectColor* out) override { return ink.GetColor(out); }
    CStr* GetColorName(CStr* into) override;
    bool IsRegistration() override { return ink.IsRegistration(); }
    bool IsOverprint() override { return ink.IsOverprint(); }
    int32_t GetTint() override { return ink.Tint(); }
    int32_t GetAlpha() override;
    TValue* GetProfile() override { return ink.Profile(); }
    int32_t GetRenderingIntent() override { return ink.RenderingIntent(); }
    bool IsNonPrinting() override { return false; }

    int16_t WrappedStamp() const { return stamp; }

private:
    ~XInkWrapper() = default;

    int32_t refCount = 1;
    RInk ink;
    int16_t stamp;
};
