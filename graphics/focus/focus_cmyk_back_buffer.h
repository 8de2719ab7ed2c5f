// The focus side of the CMYK back buffer: a focus that keeps a back buffer tells it about the
// inks it draws with and offers it the bitmaps it draws.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

namespace Sorvex {

class ICMYKBackBuffer;

// {D53D0620-D036-4699-B044-0F3D2F04CDCE}
inline constexpr TGUID IID_IFocusCMYKBackBuffer = {
    0xD53D0620, 0xD036, 0x4699, {0xB0, 0x44, 0x0F, 0x3D, 0x2F, 0x04, 0xCD, 0xCE}};

class IFocusCMYKBackBuffer : public IVLUnknown {
public:
    // Holds the new buffer (a reference) and lets go of the old one; null for none.
    virtual void SetBackBuffer(ICMYKBackBuffer* buffer) = 0;
    // The buffer with a reference, or null.
    virtual ICMYKBackBuffer* AcquireBackBuffer() = 0;

protected:
    ~IFocusCMYKBackBuffer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFocusCMYKBackBuffer>) {
    return IID_IFocusCMYKBackBuffer;
}

} // namespace Sorvex
