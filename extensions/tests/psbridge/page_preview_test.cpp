// The page previews of the PDF access with program threads: a page renders in the background
// while a waiting text stands in its place, the client hears when it is ready, the same page at
// the same size renders once, and a rendering of another page is stopped (its Ghostscript
// killed, nothing delivered). Over the system's gs and pdfinfo (skipped where they are missing).
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "extensions/psbridge/access/pdf_access.h"
#include "extensions/psbridge/access/render_page_thread.h"
#include "extensions/psbridge/service/psbridge_service.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "host/processes/child_process.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/hand_made_pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace Sorvex;
namespace fs = std::filesystem;

// A focus of the given size in points that records what is drawn on it.
class TSizedFocus final : public TDrawRecorder {
public:
    TSizedFocus(int32_t w, int32_t h) : width(w), height(h) {}
    void GetClipBounds(TRect* out) override { *out = TRect(0, 0, width << 16, height << 16); }
    int32_t width, height;
};

class XReadyCount final : public XBase<TInterfaceList<IPDFAccessCallback>> {
public:
    void PreviewReady() override { ++ready; }
    int ready = 0;
};

// The runs of Ghostscript: those of the page named here wait until they are stopped (so that
// a test can catch them running), the others run the real program.
std::atomic<int> sHeldPage{0};
std::atomic<int> sHeldRuns{0};
std::atomic<int> sStoppedRuns{0};

HostProcess::TRunResult HoldingRunner(const HostProcess::TRunRequest& request) {
    const std::string held = "-dFirstPage=" + std::to_string(sHeldPage.load());
    const bool holds = sHeldPage > 0 && request.stopper &&
                       std::find(request.arguments.begin(), request.arguments.end(), held) !=
                           request.arguments.end();
    if (!holds) return HostProcess::Run(request);
    ++sHeldRuns;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request.stopper->Stopped() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++sStoppedRuns;
    HostProcess::TRunResult result;
    result.outcome = HostProcess::TRunOutcome::kStopped;
    result.exitCode = HostProcess::kStoppedCode;
    return result;
}

class PDFPagePreview : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        for (const char* tool : {"gs", "pdfinfo"})
            if (HostProcess::FindProgram(tool).empty()) GTEST_SKIP() << "no " << tool;
        folder = fs::temp_directory_path() /
                 ("pdf-preview-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        pdf = (folder / "three.pdf").string();
        // Three pages: 200 x 100, 100 x 200 and 300 x 300 points.
        std::ofstream(pdf, std::ios::binary) << HandMadePDF(
            {{200, 100, 0, "0 0 0 rg 10 10 50 20 re f"}, {100, 200, 0, ""}, {300, 300, 0, ""}});
        service.Attach(new XWinPsbridgeService);
        stream.Attach(TFilePath(pdf).Open(kPermReadShareRead));
        access.Attach(static_cast<IPDFAccess*>(service->AcquirePDFAccess(stream.Get())));
        ASSERT_NE(access.Get(), nullptr);
        callback.Attach(new XReadyCount);
        access->SetCallback(callback.Get());
    }
    void TearDown() override {
        if (loom) {
            // A rendering still going is stopped before the loom goes.
            CRenderPDFPageThread::StopCurrent(false, nullptr, 0, TPoint());
            while (CRenderPDFPageThread::Current())
                loom->YieldThread();
        }
        Psbridge::SetToolHooks(hooksBefore);
        sHeldPage = 0;
        access.Clear();
        stream.Clear();
        service.Clear();
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
        LoomTest::TearDown();
    }
    // Page 2 starts rendering into the focus, and its Ghostscript is held until it is stopped.
    bool RenderHeldPage2(TSizedFocus* focus) {
        sHeldPage = 2;
        hooksBefore = Psbridge::SetToolHooks({nullptr, &HoldingRunner});
        const int heldBefore = sHeldRuns;
        access->SetPage(2);
        access->DrawPage(focus);
        return YieldUntil([&] { return sHeldRuns > heldBefore; });
    }
    XWinPDFAccess* Own() { return static_cast<XWinPDFAccess*>(access.Get()); }
    bool WaitForPreviews(int count) {
        return YieldUntil(
            [&] { return callback->ready >= count && !CRenderPDFPageThread::Current(); });
    }

    fs::path folder;
    std::string pdf;
    TempRef<XWinPsbridgeService> service;
    TempRef<TStream> stream;
    TempRef<IPDFAccess> access;
    TempRef<XReadyCount> callback;
    Psbridge::TToolHooks hooksBefore;
};

TEST_F(PDFPagePreview, APageRendersInTheBackgroundWhileATextWaitsInItsPlace) {
    TempRef<TSizedFocus> focus(new TSizedFocus(400, 300));
    access->DrawPage(focus.Get()); // no page chosen: nothing
    EXPECT_TRUE(focus->drawn.empty());
    EXPECT_EQ(CRenderPDFPageThread::Current(), nullptr);
    access->SetPage(2);
    access->DrawPage(focus.Get());
    ASSERT_EQ(focus->drawn.size(), 1u);
    EXPECT_EQ(focus->drawn[0].kind, kShapeText);
    EXPECT_NE(CRenderPDFPageThread::Current(), nullptr);
    ASSERT_TRUE(WaitForPreviews(1));
    EXPECT_EQ(callback->ready, 1);
    EXPECT_EQ(Own()->PreviewPage(), 2);
    // The same page at the same size: the paper and the bitmap, and no rendering again.
    focus->drawn.clear();
    access->DrawPage(focus.Get());
    ASSERT_EQ(focus->drawn.size(), 2u);
    EXPECT_EQ(focus->drawn[0].kind, kShapeRect);
    EXPECT_EQ(CRenderPDFPageThread::Current(), nullptr);
    // Another size: the old preview drawn scaled meanwhile, and a rendering for the new size.
    TempRef<TSizedFocus> larger(new TSizedFocus(800, 600));
    access->DrawPage(larger.Get());
    EXPECT_EQ(larger->drawn.size(), 2u);
    EXPECT_NE(CRenderPDFPageThread::Current(), nullptr);
    ASSERT_TRUE(WaitForPreviews(2));
    EXPECT_EQ(callback->ready, 2);
}

TEST_F(PDFPagePreview, AnotherPageStopsTheRenderingBeforeAndOnlyItsPreviewArrives) {
    const int stoppedBefore = sStoppedRuns;
    TempRef<TSizedFocus> focus(new TSizedFocus(400, 300));
    ASSERT_TRUE(RenderHeldPage2(focus.Get()));
    // Drawn again while page 2 renders: that rendering goes on, none is added.
    CRenderPDFPageThread* rendering = CRenderPDFPageThread::Current();
    access->DrawPage(focus.Get());
    EXPECT_EQ(CRenderPDFPageThread::Current(), rendering);
    EXPECT_EQ(sStoppedRuns, stoppedBefore);
    // Page 3 is chosen: page 2's rendering is stopped and ended before page 3's starts.
    access->SetPage(3);
    access->DrawPage(focus.Get());
    EXPECT_EQ(sStoppedRuns, stoppedBefore + 1);
    ASSERT_TRUE(WaitForPreviews(1));
    EXPECT_EQ(callback->ready, 1);
    EXPECT_EQ(Own()->PreviewPage(), 3);
}

TEST_F(PDFPagePreview, StoppingTheAccessesPreviewEndsItsRenderingAndNoOtherAccesses) {
    const int stoppedBefore = sStoppedRuns;
    TempRef<TSizedFocus> focus(new TSizedFocus(400, 300));
    ASSERT_TRUE(RenderHeldPage2(focus.Get()));
    // Another access of the same file has no rendering to stop.
    TempRef<TStream> other(TFilePath(pdf).Open(kPermReadShareRead));
    TempRef<IPDFAccess> second(static_cast<IPDFAccess*>(service->AcquirePDFAccess(other.Get())));
    ASSERT_NE(second.Get(), nullptr);
    second->StopPreview();
    EXPECT_EQ(sStoppedRuns, stoppedBefore);
    EXPECT_NE(CRenderPDFPageThread::Current(), nullptr);
    // Its own client lets go: Ghostscript ends, the thread has ended, nothing is delivered.
    access->StopPreview();
    EXPECT_EQ(sStoppedRuns, stoppedBefore + 1);
    ASSERT_TRUE(YieldUntil([&] { return !CRenderPDFPageThread::Current(); }));
    EXPECT_EQ(callback->ready, 0);
    EXPECT_NE(Own()->PreviewPage(), 2);
    access->StopPreview(); // nothing left to stop
    EXPECT_EQ(sStoppedRuns, stoppedBefore + 1);
}

} // namespace
