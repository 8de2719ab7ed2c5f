// XWinPDF2EPS: one page of a PDF document as an EPS file with a TIFF preview. pdftops writes the
// page's EPS, Ghostscript renders it at 96 dots per inch (through the service's PostScript
// rendering), and the destination receives the 30-byte preview header, the EPS unchanged and
// the preview as an uncompressed RGB TIFF.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/psbridge/psbridge_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class TStream;

namespace Sorvex {

// The preview's resolution, and its scale against 72 dots per inch (the float 0x3FAAAAAB).
constexpr int32_t kEPSPreviewDPI = 96;
constexpr float kEPSPreviewScale = 4.0f / 3.0f;

// The TIFF of a bitmap of 8-bit RGB samples, with or without alpha (which is laid over white),
// written at the stream's position: three channels, one strip, no compression, 96 dots per
// inch. Another pixel format throws 0x8003B018.
void WriteTIFFPreview(IBitmap* bitmap, TStream* out);

class XWinPDF2EPS final : public XBase<TInterfaceList<IPDFStream2Stream>> {
public:
    // Checks both tools (kPsbridgeNoPDFTool).
    XWinPDF2EPS(TStream* source, const std::string& pdftopsPath, const std::string& pdfinfoPath);
    ~XWinPDF2EPS() override;

    bool Convert(TStream* destination, int32_t page, int32_t) override;

    // The pdftops arguments of one page.
    static std::vector<std::string> PDFToEPSArguments(const std::string& tool, int32_t page,
                                                      const std::string& pdf,
                                                      const std::string& eps);

private:
    TStream* source;
    std::string pdftopsPath;
    std::string pdfinfoPath;
};

} // namespace Sorvex
