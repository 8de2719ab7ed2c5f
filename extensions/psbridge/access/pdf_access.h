// XWinPDFAccess: a PDF document's page count, whether it may be read, and the preview of the
// page a client picks, drawn into the client's focus. The facts come from pdfinfo; the preview
// is rendered by Ghostscript in the background at the focus's size (a text says so meanwhile)
// and kept until the page or that size changes; the client's callback hears when it is ready.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "extensions/psbridge/tools/psbridge_tools.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/bitmap_interface.h"

#include <memory>
#include <string>

namespace Psbridge {
class TConversionFiles;
class TPDFInfo;
} // namespace Psbridge

namespace Sorvex {

class XWinPDFAccess final : public XBase<TInterfaceList<IPDFPagePreviewReceiver, IPDFAccess>> {
public:
    // Checks pdfinfo (kPsbridgeNoPDFTool) and the description; a stream that is no file is
    // copied from its current position into a private folder of the access.
    XWinPDFAccess(TStream* pdf, const std::string& pdfinfoPath,
                  const Psbridge::TWinGhostscript& gs);
    ~XWinPDFAccess() override;

    // IPDFAccess
    int32_t CountPages() override;
    void DrawPage(IFocus* focus) override;
    void SetPage(int32_t page) override;
    void SetCallback(IVLUnknown* object) override;
    int32_t GetState() override;
    void StopPreview() override;

    // IPDFPagePreviewReceiver
    void ReceivePreview(IBitmap* bitmap, int32_t page, const TPoint& size) override;

    int32_t CurrentPage() const { return currentPage; }
    int32_t PreviewPage() const { return previewPage; }
    // The PDF file the access reads.
    const std::string& File() const { return pdfFile; }

    // The scale at which a page of `width` by `height` points (rotated by `rotation`) fits a
    // focus of the size (16.16 points).
    static float FitScale(float width, float height, int32_t rotation, const TPoint& size);

private:
    Psbridge::TPDFInfo& Info();
    // Renders the current page for the focus size in the calling thread (a program without a
    // loom) and hands it to ReceivePreview; a failed rendering delivers nothing.
    void RenderPreview(const TPoint& size);
    void DrawWaitingText(IFocus* focus, const TRect& clip);

    Psbridge::TWinGhostscript gs;
    std::string pdfinfoPath;
    TStream* stream;
    std::unique_ptr<Psbridge::TPDFInfo> info;
    std::unique_ptr<Psbridge::TConversionFiles> files;
    std::string pdfFile;
    IPDFAccessCallback* callback = nullptr;
    int32_t pageCount = -1;
    int32_t currentPage = 0;
    TempRef<IBitmap> preview;
    int32_t previewPage = -1;
    TPoint previewSize;
    int32_t state = kPDFStateUnknown;
};

} // namespace Sorvex
