// What the window's scroll and zoom parts ask of a pane: its controller's and its content's
// interfaces. The split panes answer for their active pane.
#pragma once

#include "core/kernel/interfaces.h"

// {AEB8025A-DDA2-48CF-8890-D5CE8CD5CD9F}
inline constexpr TGUID IID_ISorvexScrollZoomController = {
    0xAEB8025A, 0xDDA2, 0x48CF, {0x88, 0x90, 0xD5, 0xCE, 0x8C, 0xD5, 0xCD, 0x9F}};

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
