// A font manager that downloads nothing and needs no resources, for benchmarks and fuzz targets
// that drive the PostScript focus without the typography module.
#pragma once

#include "core/kernel/interfaces.h"
#include "print/postscript/ps_font_manager.h"

namespace print_testing {

class XNullFontManager final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IPSFontManager>> {
public:
    void TakePrinterFonts(TPPDParser*) override {}
    void SetRequest(int32_t, Sorvex::IPSFocus*) override {}
    bool UsesResources(int32_t) override { return false; }
    void WriteResourceList(int32_t, Sorvex::IPSFocus*) override {}
    void WritePSName(uint32_t, int32_t, Sorvex::IPSFocus*) override {}
};

} // namespace print_testing
