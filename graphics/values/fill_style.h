// Sorvex::IFillStyle: how the typography service sees a fill (an ink, or a fill style of a
// document's draw styles): its colour, name, flags, tint, opacity and profile.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class TDirectColor;
class TValue;

namespace Sorvex {

// {6ADB7CE3-0542-11D8-A1B6-0003931BAB54}
inline constexpr TGUID IID_IFillStyle = {
    0x6ADB7CE3, 0x0542, 0x11D8, {0xA1, 0xB6, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class IFillStyle : public IVLUnknown {
public:
    virtual TDirectColor* GetColor(TDirectColor* out) = 0;
    // Into the given string (emptied without a name), or a new copy of the name (null
    // without one).
    virtual CStr* GetColorName(CStr* into) = 0;
    virtual bool IsRegistration() = 0;
    virtual bool IsOverprint() = 0;
    virtual int32_t GetTint() = 0;
    virtual int32_t GetAlpha() = 0;   // 16.16, 0x10000 opaque
    virtual TValue* GetProfile() = 0; // no reference given
    virtual int32_t GetRenderingIntent() = 0;
    virtual bool IsNonPrinting() = 0;

protected:
    ~IFillStyle() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFillStyle>) {
    return Sorvex::IID_IFillStyle;
}
