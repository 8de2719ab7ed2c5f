// The three Ghostscript converters of the service: PostScript to PDF (kind 1), a PDF page to a
// bitmap (kind 2) and PostScript or EPS, cropped to its bounding box, to a bitmap (kind 3).
// Each holds its source and a copy of the Ghostscript description, and runs the program once
// per conversion in a private folder of its own.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "extensions/psbridge/tools/psbridge_tools.h"

class TStream;

namespace Sorvex {

// The bitmap the main program's bitmap service makes of PNG data (one reference); no service
// throws the missing-interface error, data it cannot read kStatusToolOutput.
IBitmap* BitmapOfPNG(TStream* png);
// The most bytes of PNG that a rendering may leave to be read back.
constexpr int64_t kMostPNGBytes = 256 * 1024 * 1024;

class XWinGhostPS2PDF final : public XBase<TInterfaceList<IStream2Stream>> {
public:
    XWinGhostPS2PDF(TStream* source, const Psbridge::TWinGhostscript& gs);
    ~XWinGhostPS2PDF() override;
    bool Convert(TStream* destination, int32_t) override;

private:
    TStream* source;
    Psbridge::TWinGhostscript gs;
};

class XWinGhostPDF2Raster final : public XBase<TInterfaceList<IPDFStream2Raster>> {
public:
    XWinGhostPDF2Raster(TStream* source, const Psbridge::TWinGhostscript& gs);
    ~XWinGhostPDF2Raster() override;
    IBitmap* Convert(float scaleX, float scaleY, int32_t page, int32_t, int32_t,
                     int32_t) override;

private:
    TStream* source;
    Psbridge::TWinGhostscript gs;
};

class XWinGhostPS2Raster final : public XBase<TInterfaceList<IPSStream2Raster>> {
public:
    XWinGhostPS2Raster(TStream* source, const Psbridge::TWinGhostscript& gs);
    ~XWinGhostPS2Raster() override;
    IBitmap* Convert(float scaleX, float scaleY, bool inThread) override;
    TStream* AcquireStream(int32_t) override { return nullptr; }

private:
    TStream* source;
    Psbridge::TWinGhostscript gs;
};

} // namespace Sorvex
