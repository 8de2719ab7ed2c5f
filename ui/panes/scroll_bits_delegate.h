// What a pane's scrolled content asks of the view around it to move pixels already on screen
// when it scrolls. The delegate outlives the view as a zombie that ignores the calls.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

// {C9929A01-27C2-11D7-AD50-000393B0893C}
inline constexpr TGUID IID_ISorvexScrollBitsDelegate = {
    0xC9929A01, 0x27C2, 0x11D7, {0xAD, 0x50, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class ISorvexScrollBitsDelegate : public IVLUnknown {
public:
    virtual bool IsZombie() = 0;
    // Moves the content's pixels by (dx, dy) whole units.
    virtual void ScrollBits(int32_t dx, int32_t dy) = 0;

protected:
    ~ISorvexScrollBitsDelegate() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexScrollBitsDelegate>) {
    return IID_ISorvexScrollBitsDelegate;
}
