// The PostScript font manager, in its least form: an object its class factory makes, which
// the PostScript focus takes as its font manager; it downloads no fonts yet, so it needs and
// supplies no resources.
#pragma once

#include "core/kernel/interface_impl.h"
#include "print/postscript/ps_font_manager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TPX {

// {97EDECFE-C81D-11D7-96E5-000A958A2DE0}: the manager's class and service.
inline constexpr TGUID kPSFontManagerId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class XPSFontManager final : public Sorvex::XBase<Sorvex::TInterfaceList<IPSFontManager>> {
public:
    XPSFontManager() { ++sLiving; }
    // Keeps the names of the fonts the printer has (its PPD file's "Font" keys).
    void TakePrinterFonts(TPPDParser* parser) override;
    const std::vector<std::string>& PrinterFonts() const { return printerFonts; }
    void SetRequest(int32_t, Sorvex::IPSFocus*) override {}
    bool UsesResources(int32_t) override { return false; }
    void WriteResourceList(int32_t, Sorvex::IPSFocus*) override {}
    // The name's text comes from the glyph-name registry's atoms; nothing without it.
    void WritePSName(uint32_t name, int32_t dscForm, Sorvex::IPSFocus* focus) override;
    // The managers that live now.
    static int32_t Living() { return sLiving; }

private:
    ~XPSFontManager() override { --sLiving; }

    static int32_t sLiving;
    std::vector<std::string> printerFonts;
};

} // namespace TPX
