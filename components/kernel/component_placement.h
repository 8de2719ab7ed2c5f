// IVLComponentPlacement: the service by which a component learns whether it stands on the pages
// of a layout, and has a new layout made whose pages show it. The layout module provides it.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CMivoComponent;

inline constexpr TGUID IID_IVLComponentPlacement = {
    0x271A4652, 0x7BDE, 0x11D8, {0x9B, 0x76, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// The service id under which the provider is registered.
inline constexpr TGUID kComponentPlacementServiceId = {
    0x25B085CA, 0x7BE2, 0x11D8, {0x8E, 0x07, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class IVLComponentPlacement : public IVLUnknown {
public:
    // Whether one of the containers that show the component lies on the pages of a layout.
    virtual bool IsPlacedOnPages(CMivoComponent* component) = 0;
    // A new layout of the component's document whose pages show the component: 0, or a
    // failure status.
    virtual int32_t PlaceOnPages(CMivoComponent* component) = 0;

protected:
    ~IVLComponentPlacement() = default;
};
