// The zoom of a pane's views, as its controller keeps it: rulers ask it whether the zoom they
// were told is still the views'.
#pragma once

#include "core/kernel/interfaces.h"

// {E82733D7-293F-11D7-A175-000393B0893C}
inline constexpr TGUID IID_IVLViewZoom = {
    0xE82733D7, 0x293F, 0x11D7, {0xA1, 0x75, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IVLViewZoom : public IVLUnknown {
public:
    // The zoom factor of the views (1.0 is 100 %).
    virtual double GetZoom() = 0;
    // Sets the views' zoom; answers whether it changed.
    virtual bool SetZoom(double zoom) = 0;

protected:
    ~IVLViewZoom() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLViewZoom>) {
    return IID_IVLViewZoom;
}
