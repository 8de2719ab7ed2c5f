#include "extensions/psbridge/access/pdf_access.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/ghostscript/gs_converters.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/tools/conversion_files.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/ink.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Sorvex {

namespace {

constexpr const char* kAccessCopy = "PDFAccess.pdf";
constexpr const char* kPreviewOutput = "pdfpreview.png";
constexpr int32_t kAccessMissing = static_cast<int32_t>(0x80041018);
constexpr double kAccessFixedOne = 65536.0;

} // namespace

XWinPDFAccess::XWinPDFAccess(TStream* pdf, const std::string& tool,
                             const Psbridge::TWinGhostscript& description)
    : gs(description), pdfinfoPath(tool), stream(pdf) {
    Psbridge::CheckDescription(gs);
    std::error_code error;
    if (pdfinfoPath.empty() || !std::filesystem::is_regular_file(pdfinfoPath, error))
        ThrowError(kPsbridgeNoPDFTool);
    if (!stream) ThrowError(Psbridge::kStatusBadDescription);
    files = std::make_unique<Psbridge::TConversionFiles>();
    pdfFile = files->InputOf(stream, kAccessCopy, true);
    stream->AddRef();
}

XWinPDFAccess::~XWinPDFAccess() {
    if (stream) stream->Release();
    if (callback) callback->Release();
}

Psbridge::TPDFInfo& XWinPDFAccess::Info() {
    if (!info) info = std::make_unique<Psbridge::TPDFInfo>(pdfinfoPath, pdfFile);
    return *info;
}

int32_t XWinPDFAccess::CountPages() {
    if (pageCount <= 0) pageCount = Info().PageCount();
    return pageCount;
}

void XWinPDFAccess::SetPage(int32_t page) {
    if (page > 0 && CountPages() >= page) currentPage = page;
}

void XWinPDFAccess::SetCallback(IVLUnknown* object) {
    if (!object) ThrowError(kAccessMissing);
    auto* wanted = static_cast<IPDFAccessCallback*>(object->AcquireInterface(IID_IPDFAccessCallback));
    if (!wanted) ThrowError(kAccessMissing);
    if (callback) callback->Release();
    callback = wanted;
}

int32_t XWinPDFAccess::GetState() {
    if (state != kPDFStateUnknown) return state;
    try {
        state = Info().IsProtected() ? kPDFStateProtected : kPDFStateReadable;
    } catch (CException* e) {
        if (!CObject::IsA(e, kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kPsbridgeToolProtected)
            throw;
        e->Release();
        state = kPDFStateProtected;
    }
    return state;
}

float XWinPDFAccess::FitScale(float width, float height, int32_t rotation, const TPoint& size) {
    if (rotation == Psbridge::kRotation90 || rotation == Psbridge::kRotation270)
        std::swap(width, height);
    if (!(width > 0 && height > 0)) return 0;
    return static_cast<float>(std::min(size.x / kAccessFixedOne / width, size.y / kAccessFixedOne / height));
}

void XWinPDFAccess::ReceivePreview(IBitmap* bitmap, int32_t page, const TPoint& size) {
    if (!bitmap) return;
    preview.Assign(bitmap);
    previewPage = page;
    previewSize = size;
}

void XWinPDFAccess::RenderPreview(const TPoint& size) {
    float width = 0, height = 0;
    int32_t rotation = 0;
    if (!Info().GetPageSize(currentPage, &width, &height, &rotation))
        ThrowError(kPsbridgeNoPageSize);
    const float scale = FitScale(width, height, rotation, size);
    if (!(scale > 0)) return;
    Psbridge::TConversionFiles job;
    const std::string png = job.PathOf(kPreviewOutput);
    Psbridge::TToolRun run;
    run.arguments =
        Psbridge::PDFPageToRasterArguments(gs, currentPage, scale, scale, pdfFile, png);
    run.lowerPriority = true;
    run.timeoutMs = Psbridge::kInfoTimeoutMs;
    if (Psbridge::RunTool(run) != 0) return;
    TempRef<TStream> data(Psbridge::MemoryStreamOfFile(png, kMostPNGBytes));
    TempRef<IBitmap> bitmap(BitmapOfPNG(data.Get()));
    ReceivePreview(bitmap.Get(), currentPage, size);
    if (callback) callback->PreviewReady();
}

void XWinPDFAccess::DrawPage(IFocus* focus) {
    if (currentPage == 0 || !focus || CountPages() < currentPage) return;
    TRect clip;
    focus->GetClipBounds(&clip);
    const TPoint size(clip.right - clip.left, clip.bottom - clip.top);
    if (size.x <= 0 || size.y <= 0) return;
    if (previewPage != currentPage || previewSize.x != size.x || previewSize.y != size.y) {
        try {
            RenderPreview(size);
        } catch (CException* e) {
            e->Release(); // no preview: the page stays blank
        }
    }
    if (previewPage != currentPage || !preview.Get()) return;
    // The preview fitted into the focus, centred, on white.
    const double pixelsWide = std::max(1, preview->Width());
    const double pixelsHigh = std::max(1, preview->Height());
    const double scale = std::min(size.x / pixelsWide, size.y / pixelsHigh);
    const auto width = static_cast<Fixed>(pixelsWide * scale);
    const auto height = static_cast<Fixed>(pixelsHigh * scale);
    TRect placed(clip.left + (size.x - width) / 2, clip.top + (size.y - height) / 2, 0, 0);
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    RShape paper(kShapeRect, &placed, kShapeCopy);
    paper.SetInk(kWhiteInk.Record());
    focus->DrawShape(paper);
    focus->DrawShape(RShape(preview.Get(), placed));
}

} // namespace Sorvex
