/*
 * Renders one PDF page to a bitmap with Ghostscript and hands it on. The constructor enters the
 * new thread in the module's single slot and in the loom; Run passes the thread's fields to
 * RenderAndDeliver, which needs no thread of its own. StopCurrent acts on the thread in the slot:
 * it marks it cancelled, stops its tool and waits. The cancelled flag covers a thread stopped
 * before its body starts, the stopper one whose tool is running.
 */
#include "extensions/psbridge/access/render_page_thread.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/psbridge/access/pdf_access.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/ghostscript/gs_converters.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "extensions/psbridge/tools/conversion_files.h"
#include "graphics/shapes/bitmap_interface.h"
#include "runtime/application/threads/loom.h"

namespace Sorvex {

namespace {

constexpr uint32_t kCRenderPDFPageThreadClassTag = 0x3151902;
constexpr const char* kPreviewOutput = "pdfpreview.png";

// The module's one rendering (not counted: the loom holds the thread while it lives).
CRenderPDFPageThread* sCurrent = nullptr;

} // namespace

TClass CRenderPDFPageThread::sClass(kCRenderPDFPageThreadClassTag, kCThreadClassTag, 0,
                                    &CRenderPDFPageThread::RegisterClass);

void CRenderPDFPageThread::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CRenderPDFPageThread), nullptr);
}

// The references are taken before AddThread, which comes last because the thread may be scheduled
// from then on. An earlier rendering is only replaced in sCurrent here, not stopped; that takes a
// call of StopCurrent beforehand.
CRenderPDFPageThread::CRenderPDFPageThread(IPDFPagePreviewReceiver* owner,
                                           IPDFAccessCallback* client, Psbridge::TPDFInfo* facts,
                                           const Psbridge::TWinGhostscript* description,
                                           const std::string& file, int32_t number,
                                           const TPoint& wanted)
    : CThread(nullptr, kRenderPagePriority, 0), receiver(owner), callback(client), info(facts),
      gs(description), pdf(file), page(number), size(wanted) {
    receiver->AddRef();
    if (callback) callback->AddRef();
    AbleCancel(true);
    sCurrent = this;
    if (gLoom) gLoom->AddThread(this);
}

CRenderPDFPageThread::~CRenderPDFPageThread() {
    // A newer rendering may already hold the slot; clearing it untested would hide that one from
    // StopCurrent.
    if (sCurrent == this) sCurrent = nullptr;
    if (callback) callback->Release();
    receiver->Release();
}

CRenderPDFPageThread* CRenderPDFPageThread::Current() {
    return sCurrent;
}

bool CRenderPDFPageThread::Renders(const IPDFPagePreviewReceiver* of, int32_t number,
                                   const TPoint& wanted) const {
    // A cancelled rendering matches no request, because it will deliver nothing even if page and
    // size are the same.
    return !cancelled && of == receiver && number == page && wanted.x == size.x &&
           wanted.y == size.y;
}

bool CRenderPDFPageThread::StopCurrent(bool keepSame, const IPDFPagePreviewReceiver* of,
                                       int32_t number, const TPoint& wanted) {
    CRenderPDFPageThread* running = sCurrent;
    if (!running) return false;
    if (!running->Pending()) return false; // it has ended; the loom lets go of it
    if (keepSame && running->Renders(of, number, wanted)) return true;
    // This reference keeps the thread object alive through the wait below, as the loom may let go
    // of it once it ends.
    running->AddRef();
    TempRef<CRenderPDFPageThread> hold(running);
    // Marked first, so that the thread, woken by its Ghostscript's end, delivers nothing.
    running->cancelled = true;
    running->stopper.Stop();
    running->Cancel(true);
    CThread* me = gLoom ? gLoom->ThisThread() : nullptr;
    // Pending is asked again after each Wait. A call made on the rendering thread itself, say from
    // a callback, skips the loop, as the thread would be waiting for its own end.
    while (me && me != running && running->Pending())
        me->Wait(running, kWaitUninterruptible);
    return false;
}

void CRenderPDFPageThread::RenderAndDeliver(IPDFPagePreviewReceiver* receiver,
                                            IPDFAccessCallback* callback, Psbridge::TPDFInfo* info,
                                            const Psbridge::TWinGhostscript& gs,
                                            const std::string& pdf, int32_t page,
                                            const TPoint& size, HostProcess::TRunStopper* stopper,
                                            bool letOthersRun, int32_t* exitCode) {
    // Run passes page 0 for a thread cancelled early, so it ends here before a folder or a process
    // is made.
    if (page <= 0 || !info) return;
    float width = 0, height = 0;
    int32_t rotation = 0;
    if (!info->GetPageSize(page, &width, &height, &rotation)) ThrowError(kPsbridgeNoPageSize);
    const float scale = XWinPDFAccess::FitScale(width, height, rotation, size);
    if (!(scale > 0)) return;
    // Ghostscript writes into a private folder, removed with what is in it on every path.
    Psbridge::TConversionFiles job;
    const std::string png = job.PathOf(kPreviewOutput);
    Psbridge::TToolRun run;
    run.arguments = Psbridge::PDFPageToRasterArguments(gs, page, scale, scale, pdf, png);
    run.lowerPriority = true;
    run.letOthersRun = letOthersRun;
    run.stopper = stopper;
    run.timeoutMs = Psbridge::kInfoTimeoutMs;
    const int32_t code = Psbridge::RunTool(run);
    // Stored before the test below, so that a failed run leaves its code behind too.
    if (exitCode) *exitCode = code;
    // The tool may end with 0 just as the stop comes, so the exit code alone does not decide.
    if (code != 0 || (stopper && stopper->Stopped())) return;
    TempRef<TStream> data(Psbridge::MemoryStreamOfFile(png, kMostPNGBytes));
    TempRef<IBitmap> bitmap(BitmapOfPNG(data.Get()));
    if (!bitmap.Get()) return;
    // The receiver gets the bitmap first, so that it has the preview by the time the client is
    // told.
    receiver->ReceivePreview(bitmap.Get(), page, size);
    if (callback) callback->PreviewReady();
}

int32_t CRenderPDFPageThread::Run() {
    RenderAndDeliver(receiver, cancelled ? nullptr : callback, info, *gs, pdf, cancelled ? 0 : page,
                     size, &stopper, true, &exitCode);
    return 0;
}

} // namespace Sorvex
