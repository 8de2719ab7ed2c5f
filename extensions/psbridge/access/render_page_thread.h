// CRenderPDFPageThread: renders one page of a PDF as a preview bitmap with Ghostscript, in the
// background at a lower priority, and hands it to the PDF access that asked for it and then to
// the access's client. Only one rendering runs at a time in the module: a new one stops the one
// before (its Ghostscript killed, nothing delivered).
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/psbridge/tools/psbridge_tools.h"
#include "host/processes/process_run.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>
#include <string>

namespace Psbridge {
class TPDFInfo;
}

namespace Sorvex {

class IPDFAccessCallback;
class IPDFPagePreviewReceiver;

// The rendering runs below the program's other threads.
constexpr int8_t kRenderPagePriority = -10;

class CRenderPDFPageThread final : public CThread {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Holds the receiver and the callback (may be null); `info` and `gs` belong to the receiver,
    // which the thread keeps alive. Becomes the module's rendering; joins the loom at once.
    CRenderPDFPageThread(IPDFPagePreviewReceiver* receiver, IPDFAccessCallback* callback,
                         Psbridge::TPDFInfo* info, const Psbridge::TWinGhostscript* gs,
                         const std::string& pdf, int32_t page, const TPoint& size);
    ~CRenderPDFPageThread() override;

    int32_t Run() override;

    // The rendering that exists now in the module, or null.
    static CRenderPDFPageThread* Current();
    // Stops the current rendering, unless it renders `page` for the receiver at `size` (when
    // `keepSame`), and waits for it to end; answers whether a rendering goes on.
    static bool StopCurrent(bool keepSame, const IPDFPagePreviewReceiver* receiver, int32_t page,
                            const TPoint& size);

    bool Renders(const IPDFPagePreviewReceiver* of, int32_t page, const TPoint& size) const;
    // Whether it renders for the receiver and has not been stopped.
    bool RendersFor(const IPDFPagePreviewReceiver* of) const {
        return !cancelled && of == receiver;
    }
    bool Cancelled() const { return cancelled; }
    int32_t ExitCode() const { return exitCode; }

    // Renders the page and hands the bitmap on, in the calling thread: the thread's body, and
    // what a program without a loom does instead. A stopped or failed rendering delivers nothing.
    static void RenderAndDeliver(IPDFPagePreviewReceiver* receiver, IPDFAccessCallback* callback,
                                 Psbridge::TPDFInfo* info, const Psbridge::TWinGhostscript& gs,
                                 const std::string& pdf, int32_t page, const TPoint& size,
                                 HostProcess::TRunStopper* stopper, bool letOthersRun,
                                 int32_t* exitCode);

private:
    IPDFPagePreviewReceiver* receiver; // one reference
    IPDFAccessCallback* callback;      // one reference, or null
    Psbridge::TPDFInfo* info;
    const Psbridge::TWinGhostscript* gs;
    std::string pdf;
    int32_t page;
    TPoint size;
    int32_t exitCode = 0;
    bool cancelled = false;
    HostProcess::TRunStopper stopper;
};

} // namespace Sorvex
