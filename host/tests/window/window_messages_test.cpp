// Messages between threads and within one: a send from another thread is served while the
// owner waits, two threads that send to each other both get their answers, an exception of a
// procedure stays with its owner; posts, paint only with an empty queue, timers, status.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "host/graphics/graphics_region.h"
#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_cursors.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

class WindowMessages : public TWindowTest {};

// The paint messages one window of the log got, in order.
std::vector<uint32_t> PaintsOf(char window) {
    std::vector<uint32_t> seen;
    for (const TLogged& entry : Log())
        if (entry.window == window && (entry.message == kWMNCPaint || entry.message == kWMPaint))
            seen.push_back(entry.message);
    return seen;
}

constexpr uint32_t kAsk = kWMUser + 1;
constexpr uint32_t kAskBack = kWMUser + 2;
constexpr uint32_t kThrow = kWMUser + 3;

std::atomic<HWND> gWorkerWindow{nullptr};
std::atomic<bool> gFailureHeard{false};

LRESULT ServingProcedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case kAsk:
        return static_cast<LRESULT>(wp * 2 + (InSendMessage() ? 1 : 0));
    case kAskBack:
        // While the worker still waits for this answer, ask the worker's own window.
        return SendMessageW(gWorkerWindow.load(), kAsk, wp, 0) + 1000;
    case kThrow:
        throw std::runtime_error("procedure failed");
    default:
        return DefWindowProcW(w, m, wp, lp);
    }
}

// Serves the calling thread's queue until `done`.
void ServeUntil(const std::atomic<bool>& done) {
    while (!done.load()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
        if (!done.load()) HostMainQueue().MsgWait(nullptr, 0, 20, kQSAllInput);
    }
}

HWND MakeServing(const std::u16string& className) {
    HWND w = CreateWindowExW(0, className.c_str(), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    if (w) SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(ServingProcedure));
    return w;
}

TEST_F(WindowMessages, AModalLoopSeesAnEndThatNoMessageBrings) {
    // Another thread ends the loop by a flag alone; a message comes only much later, in case
    // the loop waits for one.
    std::atomic<bool> over{false};
    std::atomic<bool> returned{false};
    const uint32_t loopThread = GetCurrentThreadId();
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        over = true;
        for (int i = 0; i < 500 && !returned.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned.load()) PostThreadMessageW(loopThread, kWMUser + 9, 0, 0);
    });
    THostModalLoop loop;
    loop.ended = [&] { return over.load(); };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunHostModalLoop(loop));
    const auto waited = std::chrono::steady_clock::now() - start;
    returned = true;
    ender.join();
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the loop waited for a message to see its end";
    MSG stray;
    while (PeekMessageW(&stray, nullptr, 0, 0, kPMRemove)) {
    }
}

TEST_F(WindowMessages, CrossThreadSendIsServedWhileTheOwnerWaits) {
    HWND w = MakeServing(className);
    made.push_back(w);
    std::atomic<bool> done{false};
    LRESULT answer = 0;
    uint32_t owner = 0;
    std::thread sender([&] {
        owner = GetWindowThreadProcessId(w, nullptr);
        answer = SendMessageW(w, kAsk, 20, 0);
        done = true;
    });
    ServeUntil(done);
    sender.join();
    EXPECT_EQ(owner, GetCurrentThreadId());
    EXPECT_EQ(answer, 41); // served on the owner thread, which knew it served another thread
    EXPECT_EQ(SendMessageW(w, kAsk, 20, 0), 40);
}

TEST_F(WindowMessages, SendersThatSendToEachOtherBothGetAnswers) {
    HWND mine = MakeServing(className);
    made.push_back(mine);
    std::atomic<bool> done{false};
    std::atomic<bool> ready{false};
    LRESULT answer = 0;
    std::thread worker([&] {
        HWND theirs = MakeServing(className);
        gWorkerWindow = theirs;
        ready = true;
        // Blocked here, the worker must still serve the send that comes back to it.
        answer = SendMessageW(mine, kAskBack, 5, 0);
        DestroyWindow(theirs);
        done = true;
    });
    ServeUntil(done);
    worker.join();
    EXPECT_TRUE(ready.load());
    EXPECT_EQ(answer, 1011); // 5 * 2 + 1 (served for another thread) + 1000
}

TEST_F(WindowMessages, ProcedureExceptionStaysWithTheOwner) {
    HWND w = MakeServing(className);
    made.push_back(w);
    gFailureHeard = false;
    const auto previous = SetHostProcedureFailureHandler(
        [](HWND, uint32_t message) { gFailureHeard = message == kThrow; });
    std::atomic<bool> done{false};
    LRESULT answer = -1;
    bool thrown = false;
    std::thread sender([&] {
        try {
            answer = SendMessageW(w, kThrow, 0, 0);
        } catch (...) {
            thrown = true;
        }
        done = true;
    });
    ServeUntil(done);
    sender.join();
    SetHostProcedureFailureHandler(previous);
    EXPECT_FALSE(thrown);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(gFailureHeard.load());
    // On the owner's own thread the exception reaches the caller.
    EXPECT_THROW(SendMessageW(w, kThrow, 0, 0), std::runtime_error);
}

std::atomic<int> gDestroyed{0};
std::atomic<int> gFinallyDestroyed{0};

LRESULT CountingProcedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == kWMDestroy) ++gDestroyed;
    if (m == kWMNCDestroy) ++gFinallyDestroyed;
    return ServingProcedure(w, m, wp, lp);
}

TEST_F(WindowMessages, WindowsOfAnEndedThreadGoWithIt) {
    HWND theirs = nullptr;
    gDestroyed = gFinallyDestroyed = 0;
    std::thread worker([&] {
        theirs = MakeServing(className);
        HWND child = CreateWindowExW(0, className.c_str(), u"", kWSChild, 0, 0, 5, 5, theirs,
                                     nullptr, nullptr, nullptr);
        for (HWND w : {theirs, child})
            SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(CountingProcedure));
        EXPECT_EQ(SendMessageW(theirs, kAsk, 1, 0), 2);
    });
    worker.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_EQ(SendMessageW(theirs, kAsk, 1, 0), 0);
    EXPECT_FALSE(PostMessageW(theirs, kAsk, 1, 0));
    // Each was destroyed on its thread as it ended, so its procedure freed what it kept.
    EXPECT_EQ(gDestroyed.load(), 2);
    EXPECT_EQ(gFinallyDestroyed.load(), 2);
}

TEST_F(WindowMessages, SenderWaitingOnAThreadThatEndsIsLetGo) {
    std::atomic<HWND> theirs{nullptr};
    std::thread worker([&] {
        theirs = MakeServing(className);
        // Ends without ever looking into its queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    while (!theirs.load())
        std::this_thread::yield();
    EXPECT_EQ(SendMessageW(theirs.load(), kAsk, 1, 0), 0);
    worker.join();
    EXPECT_FALSE(IsWindow(theirs.load()));
}

TEST_F(WindowMessages, ManyInvalidationsGiveOnePaintAfterTheQueue) {
    HWND w = Make('W', kWSVisible, 0, 0, 100, 100);
    Drain();
    Log().clear();
    for (int i = 0; i < 50; ++i) {
        const RECT r{i, i, i + 10, i + 5};
        InvalidateRect(w, &r, 0);
    }
    PostMessageW(w, kWMUser, 1, 0);
    PostMessageW(w, kWMUser, 2, 0);
    EXPECT_NE(GetQueueStatus(kQSPaint) >> 16 & kQSPaint, 0u);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(w, &update, 0));
    EXPECT_EQ(update, (RECT{0, 0, 59, 54}));
    MSG message;
    std::vector<uint32_t> order;
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
        order.push_back(message.message);
        DispatchMessageW(&message);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{kWMUser, kWMUser, kWMPaint}));
    EXPECT_FALSE(GetUpdateRect(w, &update, 0));
    EXPECT_EQ(GetQueueStatus(kQSPaint) >> 16, 0u);
    // A hidden window is not painted; a window filter sees only its own paint.
    HWND other = Make('O', kWSVisible, 0, 0, 10, 10);
    InvalidateRect(other, nullptr, 0);
    EXPECT_FALSE(PeekMessageW(&message, w, 0, 0, kPMNoRemove));
    EXPECT_TRUE(PeekMessageW(&message, other, 0, 0, kPMNoRemove));
    ShowWindow(other, kSWHide);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kWMPaint, kWMPaint, kPMNoRemove));
}

// A window moved off a framed sibling uncovers part of the sibling's frame: the frame is drawn
// again as the sibling's next paint begins. An invalidation that does not ask for frames draws
// none.
TEST_F(WindowMessages, UncoveringASiblingsFrameDrawsItAgain) {
    HWND parent = Make('P', kWSVisible, 0, 0, 300, 300);
    HWND framed = Make('F', kWSChild | kWSVisible | kWSCaption, 10, 10, 100, 100, parent);
    HWND above = Make('S', kWSChild | kWSVisible | kWSCaption, 60, 20, 100, 100, parent);
    ASSERT_TRUE(parent && framed && above);
    SetWindowPos(above, kHwndTop, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize);
    Drain();
    Log().clear();
    RedrawWindow(parent, nullptr, nullptr, kRDWInvalidate | kRDWAllChildren);
    Drain();
    EXPECT_EQ(PaintsOf('F'), (std::vector<uint32_t>{kWMPaint}));
    SetWindowPos(above, nullptr, 200, 180, 0, 0, kSWPNoSize | kSWPNoZOrder);
    Drain();
    // The frame is drawn from inside the paint, as its paint begins.
    EXPECT_EQ(PaintsOf('F'), (std::vector<uint32_t>{kWMPaint, kWMPaint, kWMNCPaint}));
}

TEST_F(WindowMessages, InvalidationReachesChildrenAsTheFlagsSay) {
    HWND clipping = Make('P', kWSVisible | kWSClipChildren, 0, 0, 100, 100);
    HWND plain = Make('Q', kWSVisible, 200, 0, 100, 100);
    HWND a = Make('A', kWSChild | kWSVisible, 10, 10, 20, 20, clipping);
    HWND b = Make('B', kWSChild | kWSVisible, 10, 10, 20, 20, plain);
    struct TCase {
        HWND parent;
        uint32_t flags;
        HWND child;
        bool childInvalid;
    };
    const TCase cases[] = {
        {clipping, kRDWInvalidate, a, false},
        {clipping, kRDWInvalidate | kRDWAllChildren, a, true},
        {plain, kRDWInvalidate, b, true},
        {plain, kRDWInvalidate | kRDWNoChildren, b, false},
    };
    for (const auto& c : cases) {
        Drain();
        const RECT area{0, 0, 15, 15};
        RedrawWindow(c.parent, &area, nullptr, c.flags);
        RECT update;
        EXPECT_TRUE(GetUpdateRect(c.parent, &update, 0));
        EXPECT_EQ(update, area);
        EXPECT_EQ(GetUpdateRect(c.child, &update, 0) != 0, c.childInvalid);
        if (c.childInvalid) {
            EXPECT_EQ(update, (RECT{0, 0, 5, 5})); // in the child's points
        }
    }
    // Validating a part leaves the rest, as a region of two rectangles.
    Drain();
    InvalidateRect(plain, nullptr, 0);
    const RECT top{0, 0, 100, 50};
    ValidateRect(plain, &top);
    const RECT corner{0, 50, 50, 100};
    ValidateRect(plain, &corner);
    HostGraphics::TRegion rest;
    EXPECT_EQ(GetUpdateRgn(plain, &rest, 0), kSimpleRegion);
    EXPECT_EQ(rest.Bounds().x, 50);
    EXPECT_EQ(rest.Bounds().y, 50);
    InvalidateRect(plain, &top, 0);
    EXPECT_EQ(GetUpdateRgn(plain, &rest, 0), kComplexRegion);
    // UpdateNow paints before the call returns.
    Log().clear();
    RedrawWindow(plain, nullptr, nullptr, kRDWInvalidate | kRDWUpdateNow);
    EXPECT_EQ(Trace(), (std::vector<std::string>{Item('Q', kWMPaint)}));
    EXPECT_FALSE(GetUpdateRect(plain, nullptr, 0));
}

TEST_F(WindowMessages, KeysTranslateIntoCharacters) {
    HWND w = Make('W', 0, 0, 0, 10, 10);
    Drain();
    MSG key;
    key.hwnd = w;
    key.message = kWMKeyDown;
    key.wParam = 'Q';
    EXPECT_TRUE(TranslateMessage(&key));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, w, 0, 0, kPMRemove));
    EXPECT_EQ(message.message, kWMChar);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(u'q'));
    EXPECT_EQ(GetQueueStatus(kQSPostMessage), 0u);
    PostMessageW(w, kWMUser, 0, 0);
    EXPECT_EQ(GetQueueStatus(kQSPostMessage), (kQSPostMessage << 16) | kQSPostMessage);
    EXPECT_EQ(GetQueueStatus(kQSPostMessage), kQSPostMessage << 16);
}

TEST_F(WindowMessages, PostsDispatchAndGoWithTheirWindow) {
    HWND w = Make('W', 0, 0, 0, 10, 10);
    Drain();
    Log().clear();
    EXPECT_TRUE(PostMessageW(w, kWMUser, 3, 4));
    EXPECT_TRUE(PostMessageW(nullptr, kWMUser + 9, 0, 0));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(uintptr_t{12345}), kWMUser, 0, 0));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, kHwndThreadMessages, 0, 0, kPMRemove));
    EXPECT_EQ(message.message, kWMUser + 9);
    EXPECT_EQ(message.hwnd, nullptr);
    ASSERT_EQ(GetMessageW(&message, w, 0, 0), 1);
    EXPECT_EQ(message.wParam, 3u);
    DispatchMessageW(&message);
    EXPECT_EQ(Trace(), (std::vector<std::string>{Item('W', kWMUser)}));
    // Messages still queued for a window that goes are dropped with it, and the queue's status
    // counts them no more (a caller that waits for the next look would wait for ever).
    PostMessageW(w, kWMUser, 0, 0);
    EXPECT_NE(GetQueueStatus(kQSPostMessage) >> 16, 0u);
    DestroyWindow(w);
    EXPECT_EQ(GetQueueStatus(kQSPostMessage) >> 16, 0u);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kWMUser, kWMUser, kPMRemove));
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 3u);
    // A window filter that names no window fails.
    EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(uintptr_t{12345}), 0, 0), -1);
}

std::vector<uintptr_t>& TimerCalls() {
    static std::vector<uintptr_t> calls;
    return calls;
}

TEST_F(WindowMessages, TimersOfWindows) {
    PinHostTickCount(true, 1000);
    HWND w = Make('W', 0, 0, 0, 10, 10);
    Drain();
    Log().clear();
    EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    EXPECT_NE(SetTimer(w, 8, 300,
                       [](HWND, uint32_t, uintptr_t id, uint32_t) { TimerCalls().push_back(id); }),
              0u);
    TimerCalls().clear();
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, kPMRemove));
    AdvanceHostTickCount(100);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, kPMRemove));
    EXPECT_EQ(message.message, kWMTimer);
    EXPECT_EQ(message.wParam, 7u);
    DispatchMessageW(&message);
    EXPECT_EQ(Trace(), (std::vector<std::string>{Item('W', kWMTimer)}));
    AdvanceHostTickCount(200);
    int seen = 0;
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
        DispatchMessageW(&message);
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(TimerCalls(), (std::vector<uintptr_t>{8}));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    // A window's timers end with it.
    DestroyWindow(w);
    AdvanceHostTickCount(1000);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, kPMRemove));
    PinHostTickCount(false);
}

} // namespace

namespace {

// On a window's frame the default procedure shows the arrow (on its sizing borders the sizing
// cursors), in the client area the class's cursor (a control's arrow); a class without one leaves
// the cursor to its window.
TEST_F(WindowMessages, TheDefaultProcedureShowsTheArrowOnTheFrameAndTheClassCursorInside) {
    HWND w = Make('a', 0, 0, 0, 40, 40);
    HWND child = Make('b', kWSChild, 5, 5, 10, 10, w);
    HWND control = CreateWindowExW(0, kStaticClass, u"", kWSChild, 20, 20, 10, 10, w, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    const HCURSOR arrow =
        LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{kIDCArrow}));
    const HCURSOR beam =
        LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{kIDCIBeam}));
    auto shape = [](uint16_t id) {
        return LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{id}));
    };
    struct TCase {
        HWND over;
        int32_t hit;
        HCURSOR shown;
    } const cases[] = {
        {w, kHTCaption, arrow},
        {child, kHTCaption, arrow},
        {w, kHTClient, beam},
        {child, kHTClient, beam},
        {control, kHTClient, arrow},
        // The sizing borders show which way they size.
        {w, kHTLeft, shape(kIDCSizeWE)},
        {w, kHTRight, shape(kIDCSizeWE)},
        {w, kHTTop, shape(kIDCSizeNS)},
        {w, kHTBottom, shape(kIDCSizeNS)},
        {w, kHTTopLeft, shape(kIDCSizeNWSE)},
        {w, kHTBottomRight, shape(kIDCSizeNWSE)},
        {w, kHTTopRight, shape(kIDCSizeNESW)},
        {w, kHTBottomLeft, shape(kIDCSizeNESW)},
        {w, kHTBorder, arrow},
    };
    for (const TCase& c : cases) {
        SetCursor(beam);
        SendMessageW(c.over, kWMSetCursor, reinterpret_cast<WPARAM>(c.over),
                     static_cast<LPARAM>(c.hit));
        EXPECT_EQ(GetCursor(), c.shown) << c.hit
                                        << (c.over == w       ? " over the window"
                                            : c.over == child ? " over the child"
                                                              : " over the control");
    }
    DestroyWindow(control);
}

} // namespace
