// The part of a window's view controller that the window's contents let go of when the window
// closes: the controller drops its split panes, its component and its document.
#pragma once

#include "core/kernel/interfaces.h"

// {54B1697B-2228-11D7-9B45-000393B0893C}
inline constexpr TGUID IID_IVLSplitViewController = {
    0x54B1697B, 0x2228, 0x11D7, {0x9B, 0x45, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IVLSplitViewController : public IVLUnknown {
public:
    virtual void Disconnect() = 0;

protected:
    ~IVLSplitViewController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLSplitViewController>) {
    return IID_IVLSplitViewController;
}
