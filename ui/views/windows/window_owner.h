// IWindowOwner: what the object that owns a window is asked about the window; so far whether
// it takes the closing of the window upon itself.
#pragma once

#include "core/kernel/interfaces.h"

class CWindow;
class TMessage;

namespace Sorvex {

// {B5D4ABDA-C5B3-11D8-8606-000A95A27B30}
inline constexpr TGUID IID_IWindowOwner = {
    0xB5D4ABDA, 0xC5B3, 0x11D8, {0x86, 0x06, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class IWindowOwner : public IVLUnknown {
public:
    // True when the owner closes the window itself (the window's close request is not sent).
    virtual bool CloseHook(CWindow* window) = 0;
    // The window's close message: true when the owner takes the close (the window stays).
    virtual bool CloseRequest(CWindow* /*window*/, TMessage* /*message*/) { return false; }
    // The window closed; the window lets the owner go afterwards.
    virtual void WindowClosed(CWindow* /*window*/) {}

protected:
    ~IWindowOwner() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowOwner>) {
    return IID_IWindowOwner;
}

} // namespace Sorvex
