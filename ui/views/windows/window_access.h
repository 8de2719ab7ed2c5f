// The framework window's own side as its platform window offers it: the icon, a native window
// it is built around, and giving up the target. Views reach it through their window's
// interfaces; the desktop's window behaviours implement it.
#pragma once

#include "core/kernel/interfaces.h"
#include "host/window/window_types.h"

struct TResSpec;

namespace Sorvex::Win {

// {1A6BDF05-D230-4766-9BA4-B008CAF4BADA}
inline constexpr TGUID IID_ISorvexWindowAccess = {
    0x1A6BDF05, 0xD230, 0x4766, {0x9B, 0xA4, 0xB0, 0x08, 0xCA, 0xF4, 0xBA, 0xDA}};

class ISorvexWindowAccess : public IVLUnknown {
public:
    virtual void SetWindowIcon(const TResSpec* spec) = 0;
    virtual void AdoptWinWindow(HWND window) = 0;
    virtual void Deactivate() = 0;

protected:
    ~ISorvexWindowAccess() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::ISorvexWindowAccess>) {
    return Sorvex::Win::IID_ISorvexWindowAccess;
}
