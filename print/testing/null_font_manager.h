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
    bool ShowCharacters(IVLUnknown*, double, const char16_t*, int32_t, float, float,
                        Sorvex::IPSFocus*) override {
        return false;
    }
    void SetDownloadMode(int32_t) override {}
    int32_t NewFontNumber() override { return ++fontNumbers; }
    const char* NextSubsetPrefix() override { return "TPXAAA+"; }
    int32_t GetTTRasterizer() override { return 0; }
    int32_t GetLanguageLevel() override { return 1; }

private:
    int32_t fontNumbers = 0;
};

} // namespace print_testing
