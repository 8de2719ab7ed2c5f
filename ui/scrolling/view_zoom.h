// The zoom of a window's views, as its view controller keeps it: rulers ask it whether the zoom
// they were told is still the views', the zoom control shows and changes it. Its object also
// answers the zoom property (0x10581A, 'ZInt' and 'ZOut' step in and out) and announces its
// key "Zoom" through the key-value service.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

// {E82733D7-293F-11D7-A175-000393B0893C}
inline constexpr TGUID IID_IVLViewZoom = {
    0xE82733D7, 0x293F, 0x11D7, {0xA1, 0x75, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IVLViewZoom : public IVLUnknown {
public:
    // The zoom factor of the views, 16.16 (0x10000 is 100 %).
    virtual int32_t GetZoom() = 0;
    // Sets the views' zoom; answers whether it changed.
    virtual bool SetZoom(int32_t zoom) = 0;

protected:
    ~IVLViewZoom() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLViewZoom>) {
    return IID_IVLViewZoom;
}
