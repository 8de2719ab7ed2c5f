#include "extensions/psbridge/access/pdf_access.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/psbridge/access/render_page_thread.h"
#include "runtime/application/threads/loom.h"
#include "text/styles/ui_text_styles.h"
#include "ui/views/view.h"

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

// The module's resource domain (set when the module starts).
extern CDomain* gOwnDomain;

namespace Sorvex {

namespace {

constexpr const char* kAccessCopy = "PDFAccess.pdf";
// The text shown while a page renders ("^1" the page), in the user interface's text style 15.
constexpr int16_t kStrListPreview = 21703;
constexpr int32_t kStrPreviewWaiting = 1;
constexpr int32_t kWaitingTextStyle = 15;
constexpr int32_t kWaitingBaseline = 20;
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
    // A rendering holds the access, so none can be left that draws into this one.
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
    if (page <= 0 || CountPages() < page || page == currentPage) return;
    // The page that rendered until now is shown no more.
    StopPreview();
    currentPage = page;
}

void XWinPDFAccess::StopPreview() {
    const CRenderPDFPageThread* running = CRenderPDFPageThread::Current();
    if (running && running->RendersFor(this))
        CRenderPDFPageThread::StopCurrent(false, this, 0, TPoint());
}

void XWinPDFAccess::SetCallback(IVLUnknown* object) {
    if (!object) ThrowError(kAccessMissing);
    auto* wanted =
        static_cast<IPDFAccessCallback*>(object->AcquireInterface(IID_IPDFAccessCallback));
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
    return static_cast<float>(
        std::min(size.x / kAccessFixedOne / width, size.y / kAccessFixedOne / height));
}

void XWinPDFAccess::ReceivePreview(IBitmap* bitmap, int32_t page, const TPoint& size) {
    if (!bitmap) return;
    preview.Assign(bitmap);
    previewPage = page;
    previewSize = size;
}

void XWinPDFAccess::RenderPreview(const TPoint& size) {
    CRenderPDFPageThread::RenderAndDeliver(this, callback, &Info(), gs, pdfFile, currentPage, size,
                                           nullptr, false, nullptr);
}

void XWinPDFAccess::DrawWaitingText(IFocus* focus, const TRect& clip) {
    TempRef<CStr> text(ResGetString(kStrListPreview, kStrPreviewWaiting, nullptr, gOwnDomain));
    if (!text.Get()) text.Attach(new CStr);
    if (text->IsEmpty()) text->Concat("^1");
    TempRef<CStr> number(new CStr(std::to_string(currentPage).c_str()));
    text->ReplaceParam(number.Get(), 1);
    // Measured at its place at the top, then moved to the middle of the focus.
    const TPoint top(0, IntToFixed(kWaitingBaseline));
    RShape measured(text.Get(), &top);
    measured.SetStyle(UITextStyle(kWaitingTextStyle));
    // Where the fonts cannot measure it, it is taken as half as wide as high per character.
    Fixed width = static_cast<Fixed>(text->ToUTF16().size()) * IntToFixed(kWaitingBaseline) / 2;
    TRect bounds(0, 0, 0, 0);
    try {
        width = measured.MeasureText(0, nullptr);
        measured.LocalBounds(&bounds);
    } catch (CException* e) {
        e->Release();
    }
    const bool boxed = bounds.bottom > bounds.top;
    const Fixed height = boxed ? bounds.bottom - bounds.top : IntToFixed(kWaitingBaseline);
    const Fixed above = boxed ? top.y - bounds.top : height;
    const TPoint anchor(clip.left + (clip.right - clip.left - width) / 2,
                        clip.top + (clip.bottom - clip.top - height) / 2 + above);
    RShape shape(text.Get(), &anchor);
    shape.SetStyle(UITextStyle(kWaitingTextStyle));
    shape.SetInk(kBlackInk.Record());
    focus->DrawShape(shape);
}

void XWinPDFAccess::DrawPage(IFocus* focus) {
    if (currentPage == 0 || !focus || CountPages() < currentPage) return;
    TRect clip;
    focus->GetClipBounds(&clip);
    // A view's focus is as large as the view, whatever part of it is drawn now.
    if (CView* view = focus->GetView()) clip = TRect(0, 0, view->Size().x, view->Size().y);
    const TPoint size(clip.right - clip.left, clip.bottom - clip.top);
    if (size.x <= 0 || size.y <= 0) return;
    const bool current = previewSize.x == size.x && previewSize.y == size.y;
    const bool wanted = previewPage != currentPage || !current;
    // Another page, or this one at another size, is not waited for: that rendering is stopped.
    const bool going = CRenderPDFPageThread::StopCurrent(wanted, this, currentPage, size);
    if (previewPage == currentPage && preview.Get()) {
        // The preview fitted into the focus, centred, on white (scaled when it was rendered for
        // another size).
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
    } else {
        DrawWaitingText(focus, clip);
    }
    if (!wanted || going) return;
    if (!gLoom) {
        // Without program threads the page renders here, and shows at the next drawing.
        try {
            RenderPreview(size);
        } catch (CException* e) {
            e->Release(); // no preview: the waiting text stays
        }
        return;
    }
    // The rendering runs on its own; the loom holds it until it ends.
    TempRef<CRenderPDFPageThread> thread(
        new CRenderPDFPageThread(this, callback, &Info(), &gs, pdfFile, currentPage, size));
}

} // namespace Sorvex
