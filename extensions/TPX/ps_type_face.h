// The way from a Type 1 typeface to its font program, which PostScript output downloads.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CpfbStream;

namespace TPX {

// {696925B3-F26C-11D7-9A9A-000A958A2DE0}
inline constexpr TGUID IID_IPSTypeFace = {
    0x696925B3, 0xF26C, 0x11D7, {0x9A, 0x9A, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IPSTypeFace : public IVLUnknown {
public:
    // A new stream over the face's font file as .pfa text (one reference for the caller), or
    // null when the font cannot be opened. Callers pass 0.
    virtual CpfbStream* OpenFontStream(int32_t reserved) = 0;

protected:
    ~IPSTypeFace() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IPSTypeFace>) {
    return TPX::IID_IPSTypeFace;
}
