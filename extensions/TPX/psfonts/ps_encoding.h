// An encoding of the PostScript font download: it knows which glyphs have codes in it and
// writes its own encoding array, into a font program that carries it or as a re-encoding.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {
class IPSFocus;
}

namespace TPX {

// {0527E779-CCAF-11D7-B8CC-000A958A2DE0}
inline constexpr TGUID IID_IPSEncoding = {
    0x0527E779, 0xCCAF, 0x11D7, {0xB8, 0xCC, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IPSEncoding : public IVLUnknown {
public:
    // 1 when the glyph has a code in this encoding, else 0.
    virtual int32_t HasGlyph(uint16_t glyph) = 0;
    // The encoding array, as the value of a font's /Encoding.
    virtual void WriteEncoding(Sorvex::IPSFocus* focus) = 0;
    // False when a font program carries the encoding itself (no re-encoding needed).
    virtual void SetActive(bool active) = 0;

protected:
    ~IPSEncoding() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IPSEncoding>) {
    return TPX::IID_IPSEncoding;
}
