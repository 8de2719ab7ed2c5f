// Help windows on headless windows: the client rectangle of each anchor, the window shown
// without activation and swallowing clicks, its painter drawing its contents, its size, and the
// watch of the mouse: outside at the start it reports at once, after 10 ms the leave report is
// armed, the leave reports once, a leave with the pointer back inside keeps the watch.
#include "desktop/windows/help_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/view_overlay_interfaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Sorvex::IHelpWindow;
using Sorvex::IMouseInRegionWatcher;
using Sorvex::IMouseInRegionWatcherEvent;
using Sorvex::Win::XWinHelpWindow;
using Sorvex::Win::XWinHelpWindowService;

// The owner's painter: counts what it was asked to draw.
class XHwPainter final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents>> {
public:
    void DrawOverlay(IFocus* focus) override {
        // Calls without a focus are not counted, so draws above zero means the painter was handed
        // something to draw on.
        if (focus) ++draws;
    }
    // Offers no focus of its own, so the one that DrawOverlay counts has to come from its caller.
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    int32_t draws = 0;
};

class XHwClient final : public Sorvex::XBase<Sorvex::TInterfaceList<IMouseInRegionWatcherEvent>> {
public:
    // Counts instead of setting a flag, so that a second report would show up as 2.
    void MouseLeft() override { ++left; }
    int32_t left = 0;
};

class HelpWindowTest : public LoomTest {
protected:
    // Serves the queue until done holds. After 200 rounds with a 5 ms sleep each, about a second,
    // it gives up and returns done() as it then stands, so a missing event fails the test instead
    // of hanging it.
    static bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
                DispatchMessageW(&message);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The service is let go on return, so the help window has to live on without it. The owner is
    // the fixture's painter, whose draws the tests read.
    TempRef<IHelpWindow> Make(int32_t h, int32_t v) {
        TempRef<XWinHelpWindowService> service(new XWinHelpWindowService);
        return TempRef<IHelpWindow>(static_cast<IHelpWindow*>(
            service->CreateHelpWindow(painter.Get(), h, v, Sorvex::IID_IHelpWindow)));
    }
    static XWinHelpWindow* Impl(IHelpWindow* w) { return static_cast<XWinHelpWindow*>(w); }

    TempRef<XHwPainter> painter{new XHwPainter};
};

TEST_F(HelpWindowTest, TheClientRectangleFollowsTheAnchors) {
    const float at[2] = {100, 100};
    const float size[2] = {40, 20};
    struct TCase {
        int32_t h, v;
        RECT expected;
    };
    // Anchor 0 puts the point at the left or top edge, 1 at the middle, 2 at the right or bottom
    // edge. For {1, 2}: left = 100 - 40 / 2 = 80 and top = 100 - 20 = 80.
    const TCase cases[] = {
        {0, 0, {100, 100, 140, 120}},
        {1, 2, {80, 80, 120, 100}},
        {2, 1, {60, 90, 100, 110}},
    };
    for (const TCase& c : cases) {
        const RECT r = XWinHelpWindow::ClientRectFor(at, size, c.h, c.v);
        EXPECT_EQ(r.left, c.expected.left) << c.h << "," << c.v;
        EXPECT_EQ(r.top, c.expected.top) << c.h << "," << c.v;
        EXPECT_EQ(r.right, c.expected.right) << c.h << "," << c.v;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.h << "," << c.v;
    }
    // Halves round to the nearest pixel, up at one half.
    const float odd[2] = {10.5f, 3.4f};
    // Centred on 100, the exact left edge is 100 - 5.25 = 94.75, rounded to 95, and the exact top
    // is 100 - 1.7 = 98.3, rounded to 98.
    const RECT r = XWinHelpWindow::ClientRectFor(at, odd, 1, 1);
    EXPECT_EQ(r.left, 95);
    // The exact right edge, 105.25, would round to 105. The expected 106 keeps the width at 11
    // whole pixels from the left edge at 95.
    EXPECT_EQ(r.right, 106);
    EXPECT_EQ(r.top, 98);
}

TEST_F(HelpWindowTest, TheServiceWantsAnOwnerThatPaints) {
    TempRef<XWinHelpWindowService> service(new XWinHelpWindowService);
    EXPECT_ERROR_STATUS(service->CreateHelpWindow(nullptr, 0, 0, Sorvex::IID_IHelpWindow),
                        kStatusMissing);
    TempRef<XHwClient> notPainter(new XHwClient);
    bool refused = false;
    try {
        // An owner that exists but has no overlay interface is refused as well; here the kind of
        // error is left open.
        service->CreateHelpWindow(notPainter.Get(), 0, 0, Sorvex::IID_IHelpWindow);
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused);
}

TEST_F(HelpWindowTest, AShownWindowPaintsThroughItsOwnerAndSwallowsClicks) {
    TempRef<IHelpWindow> help(Make(1, 2));
    // Preset to -1 so that the zeros below must have been written by GetSize.
    float size[2] = {-1, -1};
    help->GetSize(size);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    EXPECT_FALSE(help->SetSize(size));
    const float at[2] = {300, 200};
    const float wanted[2] = {120, 30};
    help->ShowAt(at, wanted);
    HWND window = Impl(help.Get())->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    help->GetSize(size);
    EXPECT_EQ(size[0], 120);
    EXPECT_EQ(size[1], 30);
    RECT client{};
    GetClientRect(window, &client);
    // The client origin is compared, not the window's outer corner. With anchors (1, 2) it is 300
    // - 120 / 2 = 240 across and 200 - 30 = 170 down.
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    EXPECT_EQ(corner.x, 240);
    EXPECT_EQ(corner.y, 170);
    help->Invalidate();
    // Drawing comes with a paint message, so the queue has to be served before the painter's count
    // can rise.
    ASSERT_TRUE(PumpUntil([&] { return painter->draws > 0; }));
    EXPECT_EQ(SendMessageW(window, kWMMouseActivate, 0, 0), kMANoActivateAndEat);
    const float larger[2] = {200, 40};
    EXPECT_TRUE(help->SetSize(larger));
    help->GetSize(size);
    EXPECT_EQ(size[0], 200);
    help->Hide();
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(HelpWindowTest, TheWatchReportsOnceWhenTheMouseLeaves) {
    TempRef<IHelpWindow> help(Make(0, 0));
    const float at[2] = {100, 100};
    const float size[2] = {50, 40};
    help->ShowAt(at, size);
    XWinHelpWindow* impl = Impl(help.Get());
    TempRef<IMouseInRegionWatcher> watcher(
        static_cast<IMouseInRegionWatcher*>(impl->CreateWatcher(RShape())));
    ASSERT_NE(watcher.Get(), nullptr);
    EXPECT_ERROR_STATUS(watcher->Start(nullptr), kStatusMissing);

    // Outside at the start: told at once.
    SetCursorPos(10, 10);
    TempRef<XHwClient> outside(new XHwClient);
    watcher->Start(outside.Get());
    // No message is served in between, so this report came from within Start.
    EXPECT_EQ(outside->left, 1);
    EXPECT_FALSE(impl->Watching());

    // Inside: the timer arms the leave report; a leave with the pointer back inside keeps the
    // watch; the real leave reports once.
    SetCursorPos(120, 120);
    TempRef<XHwClient> client(new XHwClient);
    // The same watcher can be started again because the report to the first client ended that
    // watch.
    watcher->Start(client.Get());
    EXPECT_TRUE(impl->TimerRunning());
    ASSERT_TRUE(PumpUntil([&] { return impl->LeaveTracking(); }));
    SendMessageW(impl->Window(), kWMMouseLeave, 0, 0);
    EXPECT_EQ(client->left, 0);
    EXPECT_TRUE(impl->Watching());
    // The tracking must be on again before the next leave is sent, which shows that the watch
    // outlived the first one.
    ASSERT_TRUE(PumpUntil([&] { return impl->LeaveTracking(); }));
    SetCursorPos(400, 400);
    SendMessageW(impl->Window(), kWMMouseLeave, 0, 0);
    EXPECT_EQ(client->left, 1);
    EXPECT_FALSE(impl->Watching());
    // Stopping a watch that has already ended must not report a second time.
    watcher->Stop();
    EXPECT_EQ(client->left, 1);
}

} // namespace
