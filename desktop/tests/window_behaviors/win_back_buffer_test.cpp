// The back buffer of a headless window: redraw requests and the scheduler that renders them as
// messages are fetched, scrolling, suspension, overlays composed on their way to the window, a
// native button printed into the buffer, and a view that throws while it renders.
#include "desktop/window_behaviors/back_buffer.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view_interfaces.h"

#include <gtest/gtest.h>

#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinBackBufferTests {

using namespace Sorvex;
using namespace Sorvex::Win;
// The global point: a source before this one in a batch may declare the template Sorvex::TPoint.
using ::TPoint;

namespace {

constexpr char16_t kBufferedWindowClass[] = u"BackBufferTestWindow";
// Requests and pixel checks in the tests are measured against this size: the last pixel is (199,
// 149), so a rectangle that starts at x 200 or y 150 lies wholly outside.
constexpr int32_t kBufferedWidth = 200;
constexpr int32_t kBufferedHeight = 150;
// Colours are ARGB with full alpha. WindowPixel and BufferPixel set the alpha bits of what they
// read, so these values compare equal whatever alpha a surface keeps.
constexpr uint32_t kViewBlue = 0xFF0000FF;
constexpr uint32_t kOverlayGreen = 0xFF00FF00;
constexpr uint32_t kOverlayRedArgb = 0xFFFF0000;

// Views and focuses measure in Fixed, windows and RECTs in whole pixels. Passing one where the
// other is expected is out by a factor of 65536, so geometry handed to a view or an overlay goes
// through here.
constexpr Fixed BufPx(int32_t v) {
    return IntToFixed(v);
}

// Channels are 16 bits wide here and 8 bits when read back: 0xFFFF blue with no red or green
// arrives as kViewBlue. The rectangle is in Fixed units.
void FillRect(IFocus* focus, TRect r, uint16_t red, uint16_t green, uint16_t blue) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(RInk(TDirectColor(kColorRGB, red, green, blue)).Record());
    focus->DrawShape(shape);
}

// The least window behaviour of a buffered window: its view draws blue over its whole size,
// lets the native children print themselves into the buffer, counts its renders and may throw.
class CBufferedTestBehavior final : public CWinWindowBehavior {
public:
    explicit CBufferedTestBehavior(const CObject* view) : CWinWindowBehavior(view) {}
    bool Display(IFocus* focus, uint16_t) override {
        // The count and the clip are recorded before the throw below, so a failed render leaves
        // its entry too. The throwing test relies on this when it reads clips[1] as the second
        // render.
        ++renders;
        TRect clip;
        focus->GetClipBounds(&clip);
        clips.push_back(clip);
        if (throwing) ThrowError(kStatusBadParameter);
        // The fill comes before the children print, so that they end up on top of the blue.
        FillRect(focus, TRect(0, 0, BufPx(kBufferedWidth), BufPx(kBufferedHeight)), 0, 0, 0xFFFF);
        if (HWND window = WinWindow(); window && GetWindow(window, kGWChild)) {
            TempRef<IFocusDCDrawing> drawing(static_cast<IFocusDCDrawing*>(
                focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
            // The context belongs to the focus and is borrowed only until ReleaseDC; nothing may
            // draw with it after that.
            HDC context = drawing->AcquireDC(false);
            // BufferedProcedure does not handle the print message, so DefWindowProcW does the work
            // of sending it on to the children.
            SendMessageW(window, kWMPrint, reinterpret_cast<WPARAM>(context),
                         static_cast<LPARAM>(kPRFClient | kPRFEraseBkgnd | kPRFChildren));
            drawing->ReleaseDC();
        }
        // The request is made while the buffer is still rendering. The first flag is cleared
        // before it, so it works once; alwaysInvalidate stays set and asks again at each render
        // until a test clears it.
        if (invalidateWhileRendering || alwaysInvalidate) {
            invalidateWhileRendering = false;
            const RECT again{0, 0, 10, 10};
            buffer->RequestRedraw(&again);
        }
        return true;
    }
    // Borrowed: the fixture holds the reference. It is set after Create, because the buffer is
    // made from this behaviour, and it must be set before either invalidate flag is used.
    XWinBackBuffer* buffer = nullptr;
    int renders = 0;
    // One entry for each render, in Fixed units, in the order of the renders.
    std::vector<TRect> clips;
    bool throwing = false;
    bool invalidateWhileRendering = false;
    bool alwaysInvalidate = false;
};

// The window procedure is a plain function and finds the test's objects through this pointer.
// While it is null, as during window creation and teardown, paints fall through to DefWindowProcW.
CBufferedTestBehavior* sPainting = nullptr;
int sWindowPaints = 0;

// Paints through the buffer: renders what is pending and copies the whole bitmap; the native
// children are drawn in the buffer, so their own paint is not wanted.
LRESULT BufferedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint && sPainting) {
        ++sWindowPaints;
        for (HWND child = GetWindow(window, kGWChild); child; child = GetWindow(child, kGWHwndNext))
            ValidateRect(child, nullptr);
        // BeginPaint also validates the window. Without the pair, the same paint would be fetched
        // again and Drain would not come to an end.
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        XWinBackBuffer* buffer = sPainting->buffer;
        // At the first paint this makes the bitmap, and it has to come before the render, which
        // draws into it. While the buffer is suspended it makes none, which the suspension test
        // checks.
        buffer->EnsureBitmap(context, static_cast<int16_t>(client.right),
                             static_cast<int16_t>(client.bottom));
        // Exceptions are thrown as counted pointers, so the handler has to release the one it
        // catches. Catching here also lets the copy and EndPaint run after a view has thrown.
        try {
            buffer->RenderPending(sPainting->View());
        } catch (CException* e) {
            e->Release();
        }
        buffer->BlitToScreen(context, nullptr);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Draws a square of one colour, counting its draws and the order of all draws.
class XOverlayPainter final : public XBase<TInterfaceList<IViewOverlayEvents>> {
public:
    // The list is borrowed and may be null, in which case just the draw count is kept. The name is
    // the number that is pushed to the list at each draw.
    XOverlayPainter(TRect s, uint16_t r, uint16_t g, std::vector<int>* o, int n)
        : square(s), red(r), green(g), order(o), name(n) {}
    void DrawOverlay(IFocus* focus) override {
        ++draws;
        if (order) order->push_back(name);
        FillRect(focus, square, red, green, 0);
    }
    // No focus of its own is offered; the drawing happens in DrawOverlay, on the focus that is
    // passed in.
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    // In Fixed units, and free to change between draws. The overlay does not notice a change by
    // itself: a test that moves the square calls Refresh afterwards.
    TRect square;
    uint16_t red, green;
    std::vector<int>* order;
    int name;
    int draws = 0;
};

// Counts the 0x8006 messages the thread fetches.
int sRedrawPosts = 0;
HHOOK sCountingHook = nullptr;
// Called for messages as they are fetched, so the count rises when a post is taken from the queue,
// not when it is made. Each call is handed on, so other hooks in the chain still run.
LRESULT CountRedrawPosts(int32_t code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == kHCAction && message && message->message == kMsgRunRedrawScheduler) ++sRedrawPosts;
    return CallNextHookEx(sCountingHook, code, wParam, lParam);
}

// Each test gets a visible window, a view of the same size, a behaviour and a buffer, and holds
// its own reference to the last three. TearDown compares the memory contexts and bitmaps with the
// counts from SetUp, so a test that leaves one behind fails there.
class BackBufferTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        // Queues left by an earlier test would otherwise be rendered by this one's first fetch.
        TRedrawScheduler::End();
        WNDCLASSEXW c;
        c.lpfnWndProc = &BufferedProcedure;
        c.lpszClassName = kBufferedWindowClass;
        RegisterClassExW(&c);
        window =
            CreateWindowExW(0, kBufferedWindowClass, u"", kWSPopup | kWSVisible, 0, 0,
                            kBufferedWidth, kBufferedHeight, nullptr, nullptr, nullptr, nullptr);
        view = new CContainer;
        view->SetSizeDirect(TPoint(BufPx(kBufferedWidth), BufPx(kBufferedHeight)));
        behavior = new CBufferedTestBehavior(view);
        behavior->AddTo(view);
        behavior->SetWinWindow(window);
        buffer = XWinBackBuffer::Create(behavior);
        behavior->buffer = buffer;
        // Set once the buffer exists, since the window procedure goes straight from this pointer
        // to the buffer.
        sPainting = behavior;
        sWindowPaints = 0;
        sRedrawPosts = 0;
        // Taken before the first paint, when the buffer has no bitmap yet. A buffer with its
        // bitmap therefore stands at one context above this number.
        contexts = HostMemoryContextCount();
        bitmaps = HostCompatibleBitmapCount();
    }
    void TearDown() override {
        if (sCountingHook) UnhookWindowsHookEx(sCountingHook);
        sCountingHook = nullptr;
        // Cleared before the buffer goes, so that a paint during the rest of the teardown cannot
        // reach a released buffer.
        sPainting = nullptr;
        // Detaching takes the buffer out of the scheduler's list and drops its pending area. A
        // test may have detached it already; a second call is allowed.
        buffer->Detach();
        buffer->Release();
        behavior->Remove();
        behavior->Release();
        view->Release();
        TRedrawScheduler::End();
        DestroyWindow(window);
        UnregisterClassW(kBufferedWindowClass, nullptr);
        // Takes away what the destroyed window and the scheduler left in the queue, so that the
        // next test starts with an empty one and its message counts hold.
        Drain();
        EXPECT_EQ(HostMemoryContextCount(), contexts);
        EXPECT_EQ(HostCompatibleBitmapCount(), bitmaps);
        LoomTest::TearDown();
    }
    // Fetches and dispatches until the queue is empty and returns how many messages there were.
    // Both halves matter: fetching runs the redraw scheduler, dispatching runs the window's
    // paints. Tests compare the count, for example 1 after a single request.
    static int Drain() {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            ++count;
            DispatchMessageW(&message);
        }
        return count;
    }
    // Fetches one message (with the hooks), without dispatching it; false for none.
    static bool FetchOne() {
        MSG message;
        return PeekMessageW(&message, nullptr, 0, 0, kPMRemove) != 0;
    }
    // Paints once, so that the buffer has its bitmap and nothing is pending.
    void PaintAll() {
        // UpdateWindow sends the paint directly, without the queue; Drain then finishes whatever
        // is still waiting. The counters are cleared last, so that a test counts from zero. The
        // count of posts is not cleared here.
        UpdateWindow(window);
        Drain();
        behavior->renders = 0;
        behavior->clips.clear();
        sWindowPaints = 0;
    }
    // To be called after PaintAll, so that the hook sees just the messages the test itself causes.
    // TearDown removes the hook.
    void CountPosts() {
        sCountingHook = SetWindowsHookExW(kWHGetMessage, &CountRedrawPosts, nullptr, 0);
    }
    uint32_t WindowPixel(int32_t x, int32_t y) const {
        HDC context = GetDC(window);
        uint32_t argb = 0;
        // The arguments are client coordinates; the context's origin leads from them to the place
        // on the surface it draws on.
        context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
        ReleaseDC(window, context);
        return argb | 0xFF000000;
    }
    uint32_t BufferPixel(int32_t x, int32_t y) const {
        uint32_t argb = 0;
        // Needs a bitmap: MemoryDC() is null while the buffer is suspended. This reads the view's
        // picture without overlays, where WindowPixel reads the composed one.
        buffer->MemoryDC()->surface->GetPixel(x, y, &argb);
        return argb | 0xFF000000;
    }
    // Makes a green or red square from its corner and side: Painter(20, 20, 30, true) covers 20 to
    // 50 both ways. The caller owns the reference and releases it.
    XOverlayPainter* Painter(int32_t x, int32_t y, int32_t side, bool green,
                             std::vector<int>* order = nullptr, int name = 0) {
        return new XOverlayPainter(TRect(BufPx(x), BufPx(y), BufPx(x + side), BufPx(y + side)),
                                   green ? 0 : 0xFFFF, green ? 0xFFFF : 0, order, name);
    }
    // Null bounds make an overlay that follows the view. The cast fits because IID_IViewOverlay is
    // the interface asked for. The caller releases the result, and that release takes the overlay
    // off the buffer.
    IViewOverlay* Overlay(XOverlayPainter* painter, const TRect* bounds, int32_t order,
                          bool hidden = false) {
        IVLUnknown* made =
            buffer->CreateOverlay(view, bounds, painter, order, hidden, IID_IViewOverlay);
        return static_cast<IViewOverlay*>(made);
    }

    HWND window = nullptr;
    CContainer* view = nullptr;
    CBufferedTestBehavior* behavior = nullptr;
    XWinBackBuffer* buffer = nullptr;
    int32_t contexts = 0;
    int32_t bitmaps = 0;
};

// ---- redraws ----

TEST_F(BackBufferTest, TheFirstPaintMakesTheBitmapAndRendersEverything) {
    EXPECT_FALSE(buffer->HasBitmap());
    UpdateWindow(window);
    EXPECT_TRUE(buffer->HasBitmap());
    EXPECT_EQ(behavior->renders, 1);
    EXPECT_EQ(buffer->Width(), kBufferedWidth);
    EXPECT_FALSE(buffer->HasInvalid());
    EXPECT_EQ(WindowPixel(50, 50), kViewBlue);
    // The bottom right pixel: the render reached the whole bitmap, not just the middle.
    EXPECT_EQ(BufferPixel(199, 149), kViewBlue);
}

TEST_F(BackBufferTest, AThousandRequestsFromAUserThreadGiveOnePostAndOneRender) {
    PaintAll();
    CountPosts();
    auto* user = new CTestThread(loom, 0, [this](CTestThread*) {
        for (int i = 0; i < 1000; ++i) {
            // Each rectangle stays inside the bitmap: the largest right edge is 189 + 10 = 199 and
            // the largest bottom 139 + 10 = 149. For i = 999 it is {49, 19, 59, 29}.
            const RECT r{i % 190, i % 140, i % 190 + 10, i % 140 + 10};
            buffer->RequestRedraw(&r);
        }
    });
    // The thread has to end first, so that all its requests are in before the queue is looked at.
    Join(user);
    user->Release();
    // A buffer is listed once however many requests it takes; the requests only add to its invalid
    // area. Nothing has been rendered yet, since no message was fetched.
    EXPECT_EQ(TRedrawScheduler::Get().RenderList().size(), 1u);
    EXPECT_EQ(behavior->renders, 0);
    // The next retrieved message renders; the copy to the window follows in the same pass.
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(sRedrawPosts, 1);
    EXPECT_EQ(behavior->renders, 1);
    EXPECT_TRUE(TRedrawScheduler::Get().RenderList().empty());
    EXPECT_TRUE(TRedrawScheduler::Get().BlitList().empty());
    Drain();
    EXPECT_EQ(sRedrawPosts, 1);
    EXPECT_EQ(behavior->renders, 1);
}

TEST_F(BackBufferTest, OnTheMainThreadWithInputWaitingNoPostIsMade) {
    PaintAll();
    CountPosts();
    // This number means nothing to the window procedure; the message is there only to be waiting
    // in the queue.
    PostMessageW(window, kWMUser + 1, 0, 0);
    const RECT r{0, 0, 20, 20};
    buffer->RequestRedraw(&r);
    // Posted() is true although no message was posted. The message already waiting does the same
    // service, as fetching it runs the scheduler, and the count of zero posts below confirms it.
    EXPECT_TRUE(TRedrawScheduler::Get().Posted());
    // Only the posted message waits; fetching it renders.
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(sRedrawPosts, 0);
    EXPECT_EQ(behavior->renders, 1);
    // With nothing waiting, a request posts.
    buffer->RequestRedraw(&r);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(sRedrawPosts, 1);
    EXPECT_EQ(behavior->renders, 2);
}

TEST_F(BackBufferTest, AFetchedPaintRunsTheSchedulerWhenOnlyAPaintWaits) {
    PaintAll();
    CountPosts();
    const RECT corner{0, 0, 5, 5};
    // Leaves a small paint pending and nothing else in the queue.
    InvalidateRect(window, &corner, 0);
    const RECT r{50, 50, 60, 60};
    buffer->RequestRedraw(&r);
    // The paint counts as waiting input: no post; fetching the paint renders.
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(sRedrawPosts, 0);
    EXPECT_EQ(behavior->renders, 1);
    EXPECT_FALSE(buffer->HasInvalid());
    // FetchOne does not dispatch, so the paint was never answered and would stay pending without
    // this.
    ValidateRect(window, nullptr);
}

TEST_F(BackBufferTest, ThreeQueuedBuffersRenderOnePerRetrievedMessage) {
    PaintAll();
    std::vector<CContainer*> views;
    std::vector<CBufferedTestBehavior*> behaviors;
    std::vector<XWinBackBuffer*> buffers;
    for (int i = 0; i < 3; ++i) {
        auto* v = new CContainer;
        v->SetSizeDirect(TPoint(BufPx(50), BufPx(50)));
        auto* b = new CBufferedTestBehavior(v);
        b->AddTo(v);
        // All three share the fixture's window, but the window procedure still paints from the
        // fixture's buffer alone. Their renders can therefore come only from the scheduler.
        b->SetWinWindow(window);
        XWinBackBuffer* buf = XWinBackBuffer::Create(b);
        b->buffer = buf;
        // A new bitmap is invalid all over and queues its buffer, which is why the list holds
        // three below without a single request.
        buf->EnsureBitmap(nullptr, 50, 50);
        views.push_back(v), behaviors.push_back(b), buffers.push_back(buf);
    }
    auto renders = [&] {
        std::vector<int> out;
        for (auto* b : behaviors)
            out.push_back(b->renders);
        return out;
    };
    EXPECT_EQ(TRedrawScheduler::Get().RenderList().size(), 3u);
    ASSERT_TRUE(FetchOne());
    // Buffers are taken in the order in which they were queued, and one fetched message pays for
    // one render, so the other two wait.
    EXPECT_EQ(renders(), (std::vector<int>{1, 0, 0}));
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(renders(), (std::vector<int>{1, 1, 0}));
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(renders(), (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(TRedrawScheduler::Get().RenderList().empty());
    Drain();
    EXPECT_TRUE(TRedrawScheduler::Get().BlitList().empty());
    for (int i = 0; i < 3; ++i) {
        buffers[i]->Detach();
        buffers[i]->Release();
        behaviors[i]->Remove();
        behaviors[i]->Release();
        views[i]->Release();
    }
}

TEST_F(BackBufferTest, ARequestOutsideTheBitmapQueuesNothing) {
    PaintAll();
    // The cases in turn: starting at the width, 200, one past the last column; wholly left of and
    // above the bitmap; starting at the height, 150; and inside the bitmap but with no width.
    const RECT cases[] = {{200, 0, 220, 10}, {-30, -30, -1, -1}, {0, 150, 10, 160}, {5, 5, 5, 50}};
    for (const RECT& r : cases) {
        buffer->RequestRedraw(&r);
        EXPECT_FALSE(buffer->HasInvalid());
        EXPECT_FALSE(buffer->RenderQueued());
    }
    // This rectangle type holds x, y, width and height, not edges: the region covers 300 to 310
    // both ways.
    HostGraphics::TRegion outside(HostGraphics::TRect{300, 300, 10, 10});
    buffer->RequestRedraw(&outside);
    EXPECT_FALSE(buffer->HasInvalid());
    EXPECT_EQ(TRedrawScheduler::Existing()->RenderList().size(), 0u);
    EXPECT_EQ(Drain(), 0);
    EXPECT_EQ(behavior->renders, 0);
}

TEST_F(BackBufferTest, ARequestWhileRenderingIsQueuedAfterwards) {
    PaintAll();
    behavior->invalidateWhileRendering = true;
    const RECT r{50, 50, 60, 60};
    buffer->RequestRedraw(&r);
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(behavior->renders, 1);
    // Added while rendering, queued when it ended.
    EXPECT_TRUE(buffer->HasInvalid());
    EXPECT_TRUE(buffer->RenderQueued());
    EXPECT_EQ(TRedrawScheduler::Get().RenderList().size(), 1u);
    Drain();
    EXPECT_EQ(behavior->renders, 2);
    ASSERT_EQ(behavior->clips.size(), 2u);
    // Only the 10 by 10 asked for during the first render is drawn now. The area from 50 to 60 was
    // done by that render and does not come back.
    EXPECT_EQ(behavior->clips[1], TRect(0, 0, BufPx(10), BufPx(10)));
}

TEST_F(BackBufferTest, ScrollsMoveBitsOrInvalidateTheWholeRectangle) {
    PaintAll();
    struct Case {
        int32_t dx, dy;
        RECT invalid; // the bounds of what must be drawn again
    };
    // A scroll leaves uncovered the strip the bits moved away from: 10 to the right frees columns
    // 0 to 10, and 20 up frees rows 130 to 150. A move by the full width or height leaves no bits
    // to keep, so everything is invalid.
    const Case cases[] = {
        {10, 0, {0, 0, 10, 150}},
        {0, -20, {0, 130, 200, 150}},
        {200, 0, {0, 0, 200, 150}},  // the full width
        {0, -150, {0, 0, 200, 150}}, // the full height
    };
    for (const Case& c : cases) {
        const RECT whole{0, 0, kBufferedWidth, kBufferedHeight};
        buffer->ScrollRedraw(&whole, c.dx, c.dy);
        ASSERT_TRUE(buffer->HasInvalid());
        const HostGraphics::TRect b = buffer->Invalid().Bounds();
        // The bounds come as a corner and a size and are turned into edges to compare with the
        // RECT.
        EXPECT_EQ((RECT{b.x, b.y, b.x + b.width, b.y + b.height}), c.invalid)
            << c.dx << "," << c.dy;
        EXPECT_TRUE(TRedrawScheduler::Get().HasFilterHook());
        // Renders the strip, so that the next case starts with nothing invalid.
        Drain();
        EXPECT_FALSE(buffer->HasInvalid());
    }
}

TEST_F(BackBufferTest, TheScrollBarsTrackRendersEveryPendingBuffer) {
    PaintAll();
    const HWND bar = CreateWindowExW(0, kScrollBarClass, u"", kWSChild | kWSVisible | kSBSVert, 180,
                                     0, 17, 150, window, nullptr, nullptr, nullptr);
    // A page of 10 in a range of 0 to 100 leaves the thumb room to be dragged.
    SCROLLINFO info;
    info.fMask = kSIFRange | kSIFPage | kSIFPos;
    info.nMin = 0;
    info.nMax = 100;
    info.nPage = 10;
    SendMessageW(bar, kSBMSetScrollInfo, 1, reinterpret_cast<LPARAM>(&info));
    // The new bar has made part of the window need a paint. This settles it and clears the
    // counters, so that the single render below belongs to the drag.
    PaintAll();
    const RECT whole{0, 0, kBufferedWidth, kBufferedHeight};
    buffer->ScrollRedraw(&whole, 0, 5);
    ASSERT_TRUE(buffer->HasInvalid());
    // A thumb drag: the moves go through the filter hooks with the scroll-bar code.
    SendMessageW(bar, kWMLButtonDown, 0, PackWords(8, 17 + 3));
    SendMessageW(bar, kWMMouseMove, 0, PackWords(8, 60));
    // Neither FetchOne nor Drain has run since the scroll, so the render must have come from
    // inside the drag.
    EXPECT_FALSE(buffer->HasInvalid());
    EXPECT_EQ(behavior->renders, 1);
    // Ends the drag before its bar is destroyed.
    SendMessageW(bar, kWMLButtonUp, 0, PackWords(8, 60));
    DestroyWindow(bar);
    Drain();
}

TEST_F(BackBufferTest, AModalScrollPassRendersEachQueuedBufferOnce) {
    PaintAll();
    behavior->alwaysInvalidate = true;
    const RECT whole{0, 0, kBufferedWidth, kBufferedHeight};
    buffer->ScrollRedraw(&whole, 0, 5);
    // A mouse move built by hand: CallMsgFilterW gives it to the filter hooks as the scroll bar's
    // own loop would, with no real drag needed.
    MSG message{window, kWMMouseMove, 0, 0, 0, {}};
    CallMsgFilterW(&message, kMSGFScrollBar);
    EXPECT_EQ(behavior->renders, 1) << "a view that always asks again cannot hold the loop";
    EXPECT_TRUE(buffer->RenderQueued());
    EXPECT_TRUE(TRedrawScheduler::Get().HasFilterHook()) << "kept while buffers are queued";
    behavior->alwaysInvalidate = false;
    // The render in this pass asks for nothing more, so the list runs empty and the hook goes with
    // it.
    CallMsgFilterW(&message, kMSGFScrollBar);
    EXPECT_EQ(behavior->renders, 2);
    EXPECT_FALSE(buffer->RenderQueued());
    EXPECT_FALSE(TRedrawScheduler::Get().HasFilterHook());
    Drain();
}

TEST_F(BackBufferTest, NothingHappensWhileSuspendedAndTheNextPaintRendersEverything) {
    PaintAll();
    buffer->Suspend();
    EXPECT_FALSE(buffer->HasBitmap());
    EXPECT_EQ(buffer->MemoryDC(), nullptr);
    const RECT r{0, 0, 50, 50};
    // All three calls are ignored, not kept for later: nothing is invalid after them.
    buffer->RequestRedraw(&r);
    buffer->ScrollRedraw(&r, 5, 5);
    buffer->SetSize(20, 20);
    EXPECT_FALSE(buffer->HasInvalid());
    // The window procedure still runs for this paint, but EnsureBitmap makes nothing and
    // RenderPending draws nothing.
    InvalidateRect(window, nullptr, 0);
    UpdateWindow(window);
    Drain();
    EXPECT_EQ(behavior->renders, 0);
    EXPECT_FALSE(buffer->HasBitmap());
    buffer->Resume();
    // The request makes a new bitmap, all of it to be drawn.
    buffer->RequestRedraw(&r);
    Drain();
    EXPECT_TRUE(buffer->HasBitmap());
    EXPECT_EQ(behavior->renders, 1);
    ASSERT_EQ(behavior->clips.size(), 1u);
    // The request was for 50 by 50, yet the clip is the whole 200 by 150, because the new bitmap
    // holds no earlier picture to keep.
    EXPECT_EQ(behavior->clips[0], TRect(0, 0, BufPx(kBufferedWidth), BufPx(kBufferedHeight)));
}

TEST_F(BackBufferTest, AViewThatThrowsRendersAgainAtTheNextRequest) {
    PaintAll();
    behavior->throwing = true;
    const RECT r{10, 10, 30, 30};
    buffer->RequestRedraw(&r);
    // Drain returns normally: the exception does not leave the scheduler's render and so does not
    // break the message loop.
    Drain();
    EXPECT_EQ(behavior->renders, 1);
    EXPECT_FALSE(buffer->Rendering());
    EXPECT_TRUE(buffer->HasInvalid()) << "what was not drawn stays invalid";
    // Not queued again by itself. Otherwise a view that keeps throwing would be rendered at each
    // fetched message.
    EXPECT_FALSE(buffer->RenderQueued());
    EXPECT_EQ(HostMemoryContextCount(), contexts + 1) << "the focus went, the bitmap stays";
    behavior->throwing = false;
    const RECT next{100, 100, 110, 110};
    buffer->RequestRedraw(&next);
    EXPECT_TRUE(buffer->RenderQueued());
    Drain();
    EXPECT_EQ(behavior->renders, 2);
    EXPECT_FALSE(buffer->HasInvalid());
    // The area that failed and the new one are drawn together: 10 to 30 and 100 to 110 give clip
    // bounds of 10 to 110.
    EXPECT_EQ(behavior->clips[1], TRect(BufPx(10), BufPx(10), BufPx(110), BufPx(110)));
    // A direct render passes the failure on, and leaves the buffer as free.
    behavior->throwing = true;
    buffer->RequestRedraw(&r);
    EXPECT_ERROR_STATUS(buffer->RenderPending(view), kStatusBadParameter);
    EXPECT_FALSE(buffer->Rendering());
    behavior->throwing = false;
}

// A buffered window's view that closes while it draws (its last reference going with its
// drawing, as a window closed at quit does): the view and the buffer its behaviour owns stay
// until the drawing is over.
class CClosingBehavior final : public CWinWindowBehavior {
public:
    explicit CClosingBehavior(const CObject* view) : CWinWindowBehavior(view) {}
    bool Display(IFocus* focus, uint16_t) override {
        // Counted through a pointer to the test's own variable, because the behaviour is gone by
        // the time the test reads the count.
        ++*renders;
        FillRect(focus, TRect(0, 0, BufPx(20), BufPx(20)), 0, 0, 0xFFFF);
        if (CView* own = View(); own && closing) {
            // Cleared before the release, so that another render could not give up the same
            // reference twice.
            closing = false;
            own->Release(); // the last reference but the drawing's own
        }
        return true;
    }
    int* renders = nullptr;
    bool closing = false;
};

TEST_F(BackBufferTest, AViewThatClosesWhileItDrawsKeepsItsBufferUntilTheDrawingEnds) {
    PaintAll();
    auto* closingView = new CContainer;
    closingView->SetSizeDirect(TPoint(BufPx(kBufferedWidth), BufPx(kBufferedHeight)));
    // Marks the view as buffered before its behaviour is asked for a buffer.
    closingView->SetViewFlags(kViewDoubleBuffered, true);
    auto* closing = new CClosingBehavior(closingView);
    int renders = 0;
    closing->renders = &renders;
    closing->AddTo(closingView);
    closing->SetWinWindow(window);
    // Borrowed from the behaviour, so the test neither detaches nor releases it.
    XWinBackBuffer* own = closing->BackBuffer();
    ASSERT_NE(own, nullptr);
    closing->Release(); // the view holds its behaviour, which owns the buffer
    HDC context = GetDC(window);
    own->EnsureBitmap(context, kBufferedWidth, kBufferedHeight);
    ReleaseDC(window, context);
    const RECT r{0, 0, 20, 20};
    own->RequestRedraw(&r);
    EXPECT_TRUE(own->RenderQueued());
    closing->closing = true;
    // After this the view, the behaviour and the buffer no longer exist. The checks below read
    // just the local count and the scheduler's list, and none of the three pointers may be used
    // again.
    Drain(); // the view goes with its drawing
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(TRedrawScheduler::Get().RenderList().empty());
}

TEST_F(BackBufferTest, ADetachedBufferTakesNoRequests) {
    PaintAll();
    const RECT r{0, 0, 10, 10};
    buffer->RequestRedraw(&r);
    // The request made just before is dropped along with the buffer's place in the list.
    buffer->Detach();
    EXPECT_FALSE(buffer->HasInvalid());
    EXPECT_TRUE(TRedrawScheduler::Get().RenderList().empty());
    buffer->RequestRedraw(&r);
    EXPECT_FALSE(buffer->HasInvalid());
    // Zero tells the caller that the request was refused; the test of a child window's request
    // sees 1 for one that was taken.
    EXPECT_EQ(buffer->RequestRedrawFrom(window, &r, nullptr), 0);
}

TEST_F(BackBufferTest, ARequestFromAChildWindowLandsAtItsOffset) {
    PaintAll();
    const HWND child = CreateWindowExW(0, kStaticClass, u"", kWSChild | kWSVisible, 30, 20, 40, 40,
                                       window, nullptr, nullptr, nullptr);
    const RECT r{0, 0, 10, 5};
    // The child sits at (30, 20), so its {0, 0, 10, 5} becomes {30, 20, 40, 25} in the buffer.
    EXPECT_EQ(buffer->RequestRedrawFrom(child, &r, nullptr), 1);
    HostGraphics::TRect b = buffer->Invalid().Bounds();
    EXPECT_EQ((RECT{b.x, b.y, b.x + b.width, b.y + b.height}), (RECT{30, 20, 40, 25}));
    Drain();
    EXPECT_FALSE(buffer->HasInvalid()) << "a paint fetched runs the scheduler too";
    // Given as corner and size: 2 by 2 at (5, 5) in the child, which lands at 35 to 37 and 25 to
    // 27.
    HostGraphics::TRegion region(HostGraphics::TRect{5, 5, 2, 2});
    EXPECT_EQ(buffer->RequestRedrawFrom(child, nullptr, &region), 1);
    b = buffer->Invalid().Bounds();
    EXPECT_EQ((RECT{b.x, b.y, b.x + b.width, b.y + b.height}), (RECT{35, 25, 37, 27}));
    EXPECT_EQ(region.Bounds().x, 5) << "the caller's region is given back as it was";
    Drain();
    DestroyWindow(child);
}

// A view with a window access whose lookup finds a back buffer (or none).
class CBufferedAccessView final : public CContainer, public IWinWindowAccess {
public:
    // Takes over the reference that Create returned, and the destructor releases it. Null stands
    // for a view without a buffer.
    explicit CBufferedAccessView(XWinBackBuffer* b) : buffer(b) {}
    ~CBufferedAccessView() override {
        if (buffer) buffer->Release();
    }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            // The interface is handed out with a reference of its own, which the receiver
            // releases.
            CObject::AddRef();
            return static_cast<IWinWindowAccess*>(this);
        }
        if (iid == IID_IWinBackBuffer) return nullptr; // only the window access finds it
        return CContainer::AcquireInterface(iid);
    }
    // Both bases declare these two methods. Sending them to the container keeps one count for the
    // object, whichever interface is held.
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    HWND WinWindow() override { return nullptr; }
    IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
        return buffer ? buffer->AcquireInterface(iid) : nullptr;
    }
    TPoint WinPosToViewPos(POINT p) override { return TPoint(BufPx(p.x), BufPx(p.y)); }
    // Drops the fraction: the upper 16 bits are the whole pixels, so BufPx(5), which is 0x50000,
    // gives 5.
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    XWinBackBuffer* buffer;
};

TEST_F(BackBufferTest, HierarchyOperationsStopAtTheFirstBufferOnEachBranch) {
    auto* a = new CBufferedAccessView(XWinBackBuffer::Create(nullptr));
    auto* a1 = new CBufferedAccessView(XWinBackBuffer::Create(nullptr));
    auto* b = new CBufferedAccessView(nullptr);
    auto* b1 = new CBufferedAccessView(XWinBackBuffer::Create(nullptr));
    // Two branches: a has a buffer with a1 below it, b has none with b1 below it.
    view->AddSubView(a, nullptr, 0);
    a->AddSubView(a1, nullptr, 0);
    view->AddSubView(b, nullptr, 0);
    b->AddSubView(b1, nullptr, 0);
    auto suspended = [&] {
        return std::vector<bool>{a->buffer->Suspended(), a1->buffer->Suspended(),
                                 b1->buffer->Suspended()};
    };
    SuspendBackBuffers(view);
    // The search stops at a, so a1 is left alone. It goes on through b, which has no buffer, and
    // finds b1.
    EXPECT_EQ(suspended(), (std::vector<bool>{true, false, true}));
    ResumeBackBuffers(view);
    EXPECT_EQ(suspended(), (std::vector<bool>{false, false, false}));
    // A branch's own root counts.
    SuspendBackBuffers(a1);
    EXPECT_EQ(suspended(), (std::vector<bool>{false, true, false}));
    b1->buffer->EnsureBitmap(nullptr, 10, 10);
    ASSERT_TRUE(b1->buffer->HasBitmap());
    ReleaseBackBuffers(view);
    // Releasing frees the bitmap; the buffer object itself stays with its view.
    EXPECT_FALSE(b1->buffer->HasBitmap());
    // Children come off before their parents, and the test gives up its own references after that.
    a->RemoveSubView(a1, 0);
    b->RemoveSubView(b1, 0);
    view->RemoveSubView(a, 0);
    view->RemoveSubView(b, 0);
    for (CBufferedAccessView* v : {a1, a, b1, b})
        v->Release();
}

// ---- overlays ----

TEST_F(BackBufferTest, OverlaysOfEqualOrderDrawInCreationOrderAndHiddenOnesNot) {
    PaintAll();
    std::vector<int> order;
    const TRect area(0, 0, BufPx(100), BufPx(100));
    struct Made {
        int32_t order;
        bool hidden;
    };
    // Sorted by order, entry 1 comes first, then entry 4 with order 3, then entries 0 and 2, which
    // share order 5 and keep the order of their creation. Entry 3 is hidden and drops out.
    const Made made[] = {{5, false}, {1, false}, {5, false}, {1, true}, {3, false}};
    std::vector<IViewOverlay*> overlays;
    std::vector<XOverlayPainter*> painters;
    for (int i = 0; i < 5; ++i) {
        painters.push_back(Painter(10 + i, 10, 10, true, &order, i));
        overlays.push_back(Overlay(painters.back(), &area, made[i].order, made[i].hidden));
    }
    Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 4, 0, 2}));
    EXPECT_EQ(painters[3]->draws, 0);
    EXPECT_TRUE(overlays[3]->IsHidden());
    // Releasing an overlay is what takes it off the buffer, and the empty list at the end depends
    // on it.
    for (auto* o : overlays)
        o->Release();
    for (auto* p : painters)
        p->Release();
    Drain();
    EXPECT_TRUE(buffer->Overlays().empty());
}

TEST_F(BackBufferTest, TheAreaUnderOverlaysReachesTheWindowInOneCopy) {
    PaintAll();
    // Green covers 20 to 50 and red 40 to 70, so the points below tell the cases apart: 25 is
    // green alone, 45 is in both, 65 is red alone, and 10 is inside the bounds but painted by
    // neither.
    XOverlayPainter* green = Painter(20, 20, 30, true);
    XOverlayPainter* red = Painter(40, 40, 30, false);
    const TRect area(0, 0, BufPx(100), BufPx(100));
    IViewOverlay* under = Overlay(green, &area, 1);
    IViewOverlay* over = Overlay(red, &area, 2);
    // The counter covers all screen copies, so the tests compare differences.
    const int32_t copies = HostScreenCopyCount();
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(HostScreenCopyCount() - copies, 1);
    EXPECT_FALSE(buffer->BlitQueued());
    EXPECT_TRUE(buffer->HasScratch());
    // The window shows the buffer with the overlays on top; the buffer keeps the view only.
    EXPECT_EQ(WindowPixel(25, 25), kOverlayGreen);
    EXPECT_EQ(WindowPixel(45, 45), kOverlayRedArgb) << "the higher order on top";
    EXPECT_EQ(WindowPixel(65, 65), kOverlayRedArgb);
    EXPECT_EQ(WindowPixel(10, 10), kViewBlue);
    EXPECT_EQ(WindowPixel(150, 100), kViewBlue);
    EXPECT_EQ(BufferPixel(45, 45), kViewBlue);
    // Hidden, the overlay's area shows the buffer again, in one copy.
    over->Hide();
    under->Hide();
    const int32_t again = HostScreenCopyCount();
    Drain();
    EXPECT_EQ(HostScreenCopyCount() - again, 1);
    EXPECT_EQ(WindowPixel(45, 45), kViewBlue);
    EXPECT_EQ(WindowPixel(25, 25), kViewBlue);
    EXPECT_FALSE(buffer->HasScratch()) << "nothing to compose";
    // Still the one draw from before: a hidden overlay is not asked to draw when its area is
    // copied again.
    EXPECT_EQ(red->draws, 1);
    // A paint copies the buffer and draws the visible overlays over it.
    under->Show();
    InvalidateRect(window, nullptr, 0);
    UpdateWindow(window);
    EXPECT_EQ(WindowPixel(25, 25), kOverlayGreen);
    EXPECT_EQ(WindowPixel(45, 45), kOverlayGreen);
    under->Release();
    over->Release();
    green->Release();
    red->Release();
    Drain();
    EXPECT_EQ(WindowPixel(25, 25), kViewBlue);
}

// An overlay draws only inside its bounds, the area that its changes mark for copying: a
// painter that reaches beyond them (a drag's size label beside the pointer past a page's edge)
// left its picture there whenever a larger copy (a scroll's) took it along, and the next changes
// never took it away.
TEST_F(BackBufferTest, AnOverlayDrawsOnlyInsideItsBoundsSoThatNoneOfItStaysBehind) {
    PaintAll();
    // The square runs from 80 to 130 while its bounds end at 100: 90 lies within them and 120
    // beyond.
    XOverlayPainter* red = Painter(80, 80, 50, false);
    const TRect area(0, 0, BufPx(100), BufPx(100));
    IViewOverlay* overlay = Overlay(red, &area, 0);
    // Bounds without width (a caret's line) still show what is drawn on them.
    XOverlayPainter* green = Painter(150, 10, 1, true);
    const TRect line(BufPx(150), BufPx(10), BufPx(150), BufPx(40));
    IViewOverlay* caret = Overlay(green, &line, 0);
    Drain();
    const RECT whole{0, 0, kBufferedWidth, kBufferedHeight};
    // Scrolling the whole window causes a copy larger than the overlay's bounds, which is what
    // could carry along drawing from outside them.
    buffer->ScrollRedraw(&whole, 0, 10);
    Drain();
    EXPECT_EQ(WindowPixel(90, 90), kOverlayRedArgb);
    EXPECT_EQ(WindowPixel(120, 120), kViewBlue) << "beyond the bounds";
    EXPECT_EQ(WindowPixel(150, 10), kOverlayGreen) << "on bounds without width";
    red->square = TRect(BufPx(10), BufPx(10), BufPx(30), BufPx(30));
    // Refresh marks the bounds for copying again, so the old square at 90 goes although the
    // painter no longer mentions it.
    overlay->Refresh();
    Drain();
    EXPECT_EQ(WindowPixel(20, 20), kOverlayRedArgb);
    EXPECT_EQ(WindowPixel(90, 90), kViewBlue);
    EXPECT_EQ(WindowPixel(120, 120), kViewBlue) << "nothing left behind";
    caret->Release();
    green->Release();
    overlay->Release();
    red->Release();
    Drain();
}

TEST_F(BackBufferTest, AnOverlayWithoutBoundsFollowsItsViewWhenTheBufferScrolls) {
    PaintAll();
    XOverlayPainter* green = Painter(0, 0, 10, true);
    IViewOverlay* overlay = Overlay(green, nullptr, 0);
    auto* made = static_cast<XWinBackBufferOverlay*>(overlay);
    EXPECT_TRUE(made->FollowsView());
    EXPECT_EQ(made->Bounds(), TRect(0, 0, BufPx(kBufferedWidth), BufPx(kBufferedHeight)));
    // The area marked on the window is 2 pixels wider than the view on each side: -2 to 202 across
    // and -2 to 152 down.
    EXPECT_EQ(made->ScreenBounds(), (RECT{-2, -2, kBufferedWidth + 2, kBufferedHeight + 2}));
    Drain();
    // The new size reaches the overlay at the next scroll, not here, which is why ScrollRedraw
    // comes before the check.
    view->SetSizeDirect(TPoint(BufPx(120), BufPx(80)));
    const RECT whole{0, 0, kBufferedWidth, kBufferedHeight};
    buffer->ScrollRedraw(&whole, 0, 10);
    EXPECT_EQ(made->Bounds(), TRect(0, 0, BufPx(120), BufPx(80)));
    // Given bounds stay where they are.
    const TRect fixed(BufPx(5), BufPx(5), BufPx(15), BufPx(15));
    IViewOverlay* still = Overlay(green, &fixed, 0);
    buffer->ScrollRedraw(&whole, 0, 10);
    EXPECT_EQ(static_cast<XWinBackBufferOverlay*>(still)->Bounds(), fixed);
    EXPECT_FALSE(static_cast<XWinBackBufferOverlay*>(still)->FollowsView());
    still->Release();
    overlay->Release();
    green->Release();
    Drain();
}

TEST_F(BackBufferTest, OverlayConstructionRefusesMissingPartsAndForeignEvents) {
    PaintAll();
    XOverlayPainter* green = Painter(0, 0, 10, true);
    // First the view is missing, then the events; each is refused with the same status.
    EXPECT_ERROR_STATUS(buffer->CreateOverlay(nullptr, nullptr, green, 0, false, IID_IViewOverlay),
                        kStatusMissing);
    EXPECT_ERROR_STATUS(buffer->CreateOverlay(view, nullptr, nullptr, 0, false, IID_IViewOverlay),
                        kStatusMissing);
    // Events that are no overlay events.
    bool missing = false;
    // Caught by hand because the check is on the exception's class, not on a status.
    try {
        // The buffer itself serves as an object that exists but does not offer the overlay events.
        buffer->CreateOverlay(view, nullptr, static_cast<IRequestRedraw*>(buffer), 0, false,
                              IID_IViewOverlay);
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    // None of the three refusals left a half-made overlay in the list.
    EXPECT_TRUE(buffer->Overlays().empty());
    green->Release();
}

// ---- native children ----

WNDPROC sButtonProcedure = nullptr;
// Counts the paints that reach the button itself. The window procedure validates the children
// before it paints, so the count should stay at zero.
int sButtonPaints = 0;
LRESULT CountingButton(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) ++sButtonPaints;
    // Everything goes on to the button's own procedure, so that it still prints and behaves as a
    // button.
    return CallWindowProcW(sButtonProcedure, window, message, wParam, lParam);
}

TEST_F(BackBufferTest, AButtonChildAppearsInTheBufferThroughPrintAndNeverPaintsItself) {
    const HWND button =
        CreateWindowExW(0, kButtonClass, u"OK", kWSChild | kWSVisible | kBSPushButton, 60, 40, 80,
                        30, window, nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    sButtonPaints = 0;
    sButtonProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, kGWLWndProc, reinterpret_cast<LONG_PTR>(&CountingButton)));
    // The button's own paint would draw these; a standalone button gives the reference picture.
    const HWND alone =
        CreateWindowExW(0, kButtonClass, u"OK", kWSPopup | kWSVisible | kBSPushButton, 300, 300, 80,
                        30, nullptr, nullptr, nullptr, nullptr);
    // Shown, it took the keyboard: without it, it shows no focus ring, as the child shows none.
    if (GetFocus() == alone) SetFocus(nullptr);
    UpdateWindow(alone);
    // Held until the pixels have been compared, since alonePixel reads through it.
    HDC aloneContext = GetDC(alone);
    auto alonePixel = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        aloneContext->surface->GetPixel(x + aloneContext->originX, y + aloneContext->originY,
                                        &argb);
        return argb | 0xFF000000;
    };
    // The first paint of this window, since PaintAll was not called: the button is already there
    // when the buffer is first rendered.
    UpdateWindow(window);
    Drain();
    EXPECT_GE(sWindowPaints, 1);
    EXPECT_EQ(sButtonPaints, 0) << "the button never painted itself";
    int32_t same = 0, blue = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            same += BufferPixel(60 + x, 40 + y) == alonePixel(x, y);
            blue += BufferPixel(60 + x, 40 + y) == kViewBlue;
        }
    // All 2400 pixels have to match the button that painted itself.
    EXPECT_EQ(same, 80 * 30);
    // Fewer than 1200 pixels may still be the view's blue, which shows that the button really
    // covers its place.
    EXPECT_LT(blue, 80 * 30 / 2);
    // The window shows the buffer, the button included.
    EXPECT_EQ(WindowPixel(60, 40), BufferPixel(60, 40));
    EXPECT_EQ(WindowPixel(100, 55), BufferPixel(100, 55));
    EXPECT_EQ(WindowPixel(30, 30), kViewBlue);
    ReleaseDC(alone, aloneContext);
    DestroyWindow(alone);
    DestroyWindow(button);
}

TEST_F(BackBufferTest, PrintDrawsTheChildrenAtTheirOffsetsWithinTheirClients) {
    const HWND child = CreateWindowExW(0, kStaticClass, u"", kWSChild | kWSVisible, 30, 20, 40, 10,
                                       window, nullptr, nullptr, nullptr);
    const HWND hidden = CreateWindowExW(0, kStaticClass, u"", kWSChild, 100, 100, 40, 10, window,
                                        nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, kBufferedWidth, kBufferedHeight);
    // A bitmap cannot be deleted while it is selected, so the one that was there before is kept
    // and put back before DeleteObject.
    HBITMAP stock = SelectObject(memory, bitmap);
    SendMessageW(window, kWMPrint, reinterpret_cast<WPARAM>(memory),
                 static_cast<LPARAM>(kPRFChildren | kPRFClient | kPRFEraseBkgnd));
    auto pixel = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        memory->surface->GetPixel(x, y, &argb);
        // Alpha is masked off here, so 0 means that nothing was drawn on the pixel.
        return argb & 0xFFFFFF;
    };
    // The child covers 30 to 70 across and 20 to 30 down. The point (35, 25) is inside; 29, 70 and
    // the row 30 are the first pixels past its left, right and lower edges and must stay
    // untouched.
    EXPECT_NE(pixel(35, 25), 0u) << "the static's background";
    EXPECT_EQ(pixel(29, 25), 0u);
    EXPECT_EQ(pixel(70, 25), 0u);
    EXPECT_EQ(pixel(35, 30), 0u);
    EXPECT_EQ(pixel(105, 105), 0u) << "a hidden child prints nothing";
    SelectObject(memory, stock);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DestroyWindow(child);
    DestroyWindow(hidden);
}

} // namespace

} // namespace WinBackBufferTests
