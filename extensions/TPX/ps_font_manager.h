// The PostScript font manager, in its least form: an object its class factory makes, which
// answers only IVLUnknown until the manager's own work is there.
#pragma once

#include "core/kernel/interface_impl.h"

#include <cstdint>

namespace TPX {

// {97EDECFE-C81D-11D7-96E5-000A958A2DE0}: the manager's class and service.
inline constexpr TGUID kPSFontManagerId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class XPSFontManager final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {
public:
    XPSFontManager() { ++sLiving; }
    // The managers that live now.
    static int32_t Living() { return sLiving; }

private:
    ~XPSFontManager() override { --sLiving; }

    static int32_t sLiving;
};

} // namespace TPX
