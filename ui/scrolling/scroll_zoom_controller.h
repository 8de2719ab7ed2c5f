// What the window's scroll and zoom parts ask of a pane: its controller's and its content's
// interfaces. The split panes answer for their active pane.
#pragma once

#include "core/kernel/interfaces.h"

// {B1E85C14-2329-11D7-9C8F-000393B0893C}
inline constexpr TGUID IID_ISorvexScrollZoomController = {
    0xB1E85C14, 0x2329, 0x11D7, {0x9C, 0x8F, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class ISorvexScrollZoomController : public IVLUnknown {
public:
    // The controller's interface `iid` (one reference), or null.
    virtual IVLUnknown* AcquireControllerInterface(const TGUID& iid) = 0;
    // The content view's interface `iid` (one reference), or null.
    virtual IVLUnknown* AcquireContentInterface(const TGUID& iid) = 0;

protected:
    ~ISorvexScrollZoomController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexScrollZoomController>) {
    return IID_ISorvexScrollZoomController;
}
