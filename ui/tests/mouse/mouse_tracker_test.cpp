// The mouse tracker on a headless host window, with messages posted to the test's own queue and
// the tick counter pinned where time matters.
#include "ui/mouse/mouse_tracker.h"

#include "core/kernel/exception.h"
#include "host/alerts/beep.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "graphics/focus/window_access.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr Fixed FT(int32_t v) {
    return static_cast<Fixed>(v) << 16;
}

struct TScroll {
    uint32_t time;
    int32_t axis;
    int32_t steps;
};

// The scroll events of a scrollable view: they record each step.
class XRecordingScrollEvents final : public ISorvexScrollEvents {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == IID_ISorvexScrollEvents)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives in the view
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool ScrollLine(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollPage(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollLines(IVLUnknown*, int32_t, int32_t, int32_t) override { return false; }
    bool StepScroll(IVLUnknown*, int32_t axis, int32_t steps, int32_t, int32_t) override {
        scrolls.push_back({HostTickCount(), axis, steps});
        return true;
    }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t) override { return false; }
    int32_t count = 0;
    std::vector<TScroll> scrolls;
};

// A view that scrolls horizontally; its visible area is its frame.
class CScrollingView : public CContainer, public ISorvexScrollableView {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexScrollableView) {
            AddRef();
            return static_cast<ISorvexScrollableView*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    uint32_t ScrollAxes() override { return kScrollAxisBitH; }
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override {
        return axis == kScrollAxisH ? events.AcquireInterface(iid) : nullptr;
    }
    bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
    // The view's own free area when one is given (the mouse alone); else its frame counts.
    bool AutoScrollFreeRect(const TRect* drag, TRect* out) override {
        if (drag || !freeArea || !out) return false;
        *out = *freeArea;
        return true;
    }
    XRecordingScrollEvents events;
    std::optional<TRect> freeArea;
};

LPARAM At(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                               (static_cast<uint32_t>(x) & 0xFFFF));
}

// A window at the origin of a host window, with a view at (10, 10) - (110, 60) in it.
class MouseTrackerTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        host = std::make_unique<TTrackingWindow>(u"VorlanoMouseTrackerTest", 300, 200);
        hwnd = host->hwnd;
        window = host->window;
        view = new CScrollingView;
        view->SetLocation({FT(10), FT(10)});
        view->SetSizeDirect({FT(100), FT(50)});
        window->AddSubView(view, nullptr, 0);
    }
    void TearDown() override {
        host.reset();
        view->Release();
        CMouseTracker::ResetMultiClick();
        LoomTest::TearDown();
    }
    void Drain() { host->Drain(); }
    // Client coordinates of the host window are the window's.
    void Post(uint32_t message, int32_t x, int32_t y) { PostMessageW(hwnd, message, 0, At(x, y)); }
    CMouseTracker* Track(int16_t threshold) {
        // Pressed at (20, 20) of the window: (10, 10) in the view.
        return new CMouseTracker(view, kTrackLeftButton, TPoint{FT(10), FT(10)}, 0, threshold,
                                 nullptr);
    }

    std::unique_ptr<TTrackingWindow> host;
    HWND hwnd = nullptr;
    CWindow* window = nullptr;
    CScrollingView* view = nullptr;
};

TEST_F(MouseTrackerTest, PressAndReleaseWithoutMovingCancelsOnlyWithAThreshold) {
    struct Case {
        int16_t threshold;
        uint16_t want;
    } const cases[] = {{3, kTrackCancelled}, {0, kTrackReleased}};
    for (const Case& k : cases) {
        CMouseTracker* t = Track(k.threshold);
        EXPECT_EQ(GetCapture(), hwnd);
        EXPECT_EQ(t->DragThreshold().x, FT(k.threshold));
        Post(kWMLButtonUp, 20, 20);
        EXPECT_EQ(t->WaitForChange(), k.want) << k.threshold;
        EXPECT_FALSE(t->CharEvent(TChar{}, 0)); // tracking has ended
        t->Release();
        EXPECT_EQ(GetCapture(), nullptr);
        Drain();
    }
}

TEST_F(MouseTrackerTest, MovesWithinTheThresholdReportNothingAndBeyondItTheNewPoint) {
    CMouseTracker* t = Track(3);
    t->NoWait();
    EXPECT_EQ(t->WaitForChange(), 0); // an empty queue answers at once
    Post(kWMMouseMove, 22, 23);
    EXPECT_EQ(t->WaitForChange(), 0);
    Post(kWMMouseMove, 30, 25);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_EQ(t->CurrentPoint(), (TPoint{FT(20), FT(15)}));
    Post(kWMMouseMove, 21, 21); // back near the start is a move now
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    Post(kWMLButtonUp, 21, 21);
    EXPECT_EQ(t->WaitForChange(), kTrackReleased);
    t->Release();
}

TEST_F(MouseTrackerTest, TrackingForeverAnswersAReleaseAndGoesOn) {
    CMouseTracker* t = Track(0);
    t->TrackForever();
    t->NoWait();
    Post(kWMLButtonUp, 20, 20);
    EXPECT_EQ(t->WaitForChange(), kTrackReleasedForever);
    Post(kWMMouseMove, 40, 20);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_EQ(t->WaitForChange(), 0);
    EXPECT_TRUE(t->CharEvent(TChar{}, 0)); // still tracking
    t->Release();
}

TEST_F(MouseTrackerTest, EscapeAndTheOtherButtonCancel) {
    struct Case {
        uint32_t message;
        WPARAM wParam;
    } const cases[] = {{kWMKeyDown, kVKEscape}, {kWMRButtonDown, 0}};
    for (const Case& k : cases) {
        CMouseTracker* t = Track(0);
        PostMessageW(hwnd, k.message, k.wParam, At(20, 20));
        EXPECT_EQ(t->WaitForChange(), kTrackCancelled) << k.message;
        EXPECT_TRUE(t->CancelledByUser()) << k.message;
        t->Release();
        Drain();
    }
    // A release inside the threshold is answered as cancelled too, yet no user called it off.
    CMouseTracker* t = Track(3);
    Post(kWMLButtonUp, 20, 20);
    EXPECT_EQ(t->WaitForChange(), kTrackCancelled);
    EXPECT_FALSE(t->CancelledByUser());
    t->Release();
}

TEST_F(MouseTrackerTest, CharactersBeepUnlessWanted) {
    CMouseTracker* t = Track(0);
    t->NoWait();
    const uint32_t beeps = HostBeepCount();
    EXPECT_TRUE(t->CharEvent(TChar{}, 0));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(t->WaitForChange(), 0);
    t->WantChars();
    EXPECT_TRUE(t->CharEvent(TChar{}, kModifierShift));
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(t->WaitForChange(), kTrackCharTyped | kTrackModifiersChanged);
    t->Release();
}

// The key messages the tracked window's procedure is given.
int sKeysDispatched = 0;
LRESULT CountKeys(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (IsKeyboardMessage(message)) ++sKeysDispatched;
    return DefWindowProcW(window, message, wParam, lParam);
}

// While the gesture lasts the keys are its own: none reaches the program (a shortcut closing the
// window would leave the gesture's document unguarded). A key that would do something is
// refused with a beep (once, not at each repeat of a held key), a modifier or lock key (held
// for what it means to the gesture), a release or a character is taken silently; with
// WantChars a key is the character it types. Escape alone ends the gesture, also with Alt held.
TEST_F(MouseTrackerTest, KeysDuringTheGestureAreItsOwn) {
    constexpr LPARAM kRepeat = LPARAM(1 | kKeyWasDown);
    struct Case {
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        bool wantChars;
        uint32_t beeps;
        uint16_t want;
    } const cases[] = {
        {kWMKeyDown, 'W', 1, false, 1, 0},             // Ctrl+W, File > Close
        {kWMSysKeyDown, kVKF1 + 3, 1, false, 1, 0},    // Alt+F4
        {kWMKeyDown, kVKDelete, 1, false, 1, 0},       // would delete the selection
        {kWMKeyDown, kVKDelete, kRepeat, false, 0, 0}, // its repeat while held
        {kWMKeyDown, kVKControl, 1, false, 0, 0},      // a modifier
        {kWMSysKeyDown, kVKMenu, 1, false, 0, 0},      // Alt, the link tool's cut
        {kWMKeyDown, kVKNumLock, 1, false, 0, 0},      // lock keys
        {kWMKeyDown, kVKScroll, 1, false, 0, 0},
        {kWMKeyUp, 'W', 1, false, 0, 0}, // a release
        {kWMChar, 'w', 1, false, 0, 0},  // its key was refused already
        {kWMKeyDown, 'A', 1, true, 0, kTrackCharTyped},
        {kWMChar, 'b', 1, true, 0, kTrackCharTyped},
    };
    const auto before =
        SetWindowLongPtrW(hwnd, kGWLWndProc, reinterpret_cast<LONG_PTR>(&CountKeys));
    for (const Case& k : cases) {
        sKeysDispatched = 0;
        CMouseTracker* t = Track(0);
        t->NoWait();
        if (k.wantChars) t->WantChars();
        const uint32_t beeps = HostBeepCount();
        PostMessageW(hwnd, k.message, k.wParam, k.lParam);
        uint16_t changes = 0;
        for (int round = 0; round < 3; ++round) // a translated key's character comes next
            changes |= t->WaitForChange();
        EXPECT_EQ(changes, k.want) << k.message << " " << k.wParam;
        EXPECT_EQ(HostBeepCount(), beeps + k.beeps) << k.message << " " << k.wParam;
        EXPECT_EQ(sKeysDispatched, 0) << k.message << " " << k.wParam;
        EXPECT_FALSE(t->CancelledByUser());
        if (k.want) {
            EXPECT_EQ(static_cast<unsigned short>(t->TypedChar()),
                      static_cast<unsigned short>(k.message == kWMChar ? 'b' : 'a'));
        }
        // Still tracking: Escape ends it, as a system key too (Alt held).
        PostMessageW(hwnd, k.message == kWMSysKeyDown ? kWMSysKeyDown : kWMKeyDown, kVKEscape, 1);
        EXPECT_EQ(t->WaitForChange(), kTrackCancelled) << k.message << " " << k.wParam;
        EXPECT_TRUE(t->CancelledByUser());
        EXPECT_EQ(HostBeepCount(), beeps + k.beeps) << k.message << " " << k.wParam;
        t->Release();
        Drain();
    }
    SetWindowLongPtrW(hwnd, kGWLWndProc, before);
}

TEST_F(MouseTrackerTest, HeldBeyondAScrollableViewItScrollsFasterAndFaster) {
    PinHostTickCount(true, 1000);
    CMouseTracker* t = Track(0);
    t->NoWait();
    Post(kWMMouseMove, 160, 30); // 50 pixels beyond the right edge at 110
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_TRUE(t->AutoScrolling());
    for (uint32_t now = 1000; now < 2100; now += 10) {
        AdvanceHostTickCount(10);
        const size_t before = view->events.scrolls.size();
        const uint16_t changes = t->WaitForChange();
        EXPECT_EQ(changes, view->events.scrolls.size() > before ? kTrackMoved : 0) << now;
    }
    std::vector<uint32_t> gaps;
    uint32_t last = 1000;
    for (const TScroll& s : view->events.scrolls) {
        EXPECT_EQ(s.axis, kScrollAxisH);
        EXPECT_EQ(s.steps, 16);
        gaps.push_back(s.time - last);
        last = s.time;
    }
    const std::vector<uint32_t> want = {200, 180, 160, 140, 120, 100, 80, 60, 40, 10, 10};
    EXPECT_EQ(gaps, want);
    EXPECT_EQ(t->AutoScrollInterval(), 0u);

    // Back inside, the scrolling stops.
    Post(kWMMouseMove, 100, 30);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_FALSE(t->AutoScrolling());
    t->Release();
    PinHostTickCount(false);
}

TEST_F(MouseTrackerTest, AViewsOwnFreeAreaBoundsTheAutoScrolling) {
    // The left half of the view: its right end at 60 in the window, 59 the last pixel inside.
    view->freeArea = TRect(0, 0, FT(50), FT(50));
    PinHostTickCount(true, 1000);
    CMouseTracker* t = Track(0);
    t->NoWait();
    Post(kWMMouseMove, 80, 30); // inside the frame, 21 pixels beyond the free area
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_TRUE(t->AutoScrolling());
    AdvanceHostTickCount(200);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    ASSERT_EQ(view->events.scrolls.size(), 1u);
    EXPECT_EQ(view->events.scrolls[0].steps, 16);
    Post(kWMMouseMove, 50, 30);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_FALSE(t->AutoScrolling()) << "back in the free area";
    t->Release();
    PinHostTickCount(false);
}

TEST_F(MouseTrackerTest, DragStyleScrollsWhenTheTrackedViewsFrameIsLeft) {
    auto* inner = new CView;
    inner->SetLocation({FT(20), FT(5)});
    inner->SetSizeDirect({FT(30), FT(30)});
    view->AddSubView(inner, nullptr, 0);
    PinHostTickCount(true, 500);
    auto* t = new CMouseTracker(inner, kTrackLeftButton, TPoint{FT(5), FT(5)}, 0, 0, nullptr);
    t->NoWait();
    t->UseDragStyleAutoScrolling(true);
    Post(kWMMouseMove, 65, 30); // five pixels beyond the inner view's right edge at 60
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    EXPECT_TRUE(t->AutoScrolling());
    AdvanceHostTickCount(200);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    ASSERT_EQ(view->events.scrolls.size(), 1u);
    EXPECT_EQ(view->events.scrolls[0].steps, 2); // five pixels: one doubling
    t->Release();
    PinHostTickCount(false);
    view->RemoveSubView(inner, 0);
    inner->Release();
}

// A drag tracked for the whole window (a link drawn across its pages) goes on scrolling while
// the pointer is held beyond the window's edge or over a part of it that scrolls nothing: the
// scroll view the drag came from keeps its areas.
TEST_F(MouseTrackerTest, DragStyleForTheWindowScrollsOnBeyondTheWindowsEdge) {
    PinHostTickCount(true, 500);
    // Pressed at (20, 20) of the window, inside the scrolling view.
    auto* t = new CMouseTracker(window, kTrackLeftButton, TPoint{FT(20), FT(20)}, 0, 0, nullptr);
    t->NoWait();
    t->UseDragStyleAutoScrolling(true);
    struct Step {
        int32_t x;
        const char* where;
    } const steps[] = {{200, "over the window beside the view"}, {330, "beyond the window's edge"}};
    for (const Step& step : steps) {
        view->events.scrolls.clear();
        Post(kWMMouseMove, step.x, 30);
        EXPECT_EQ(t->WaitForChange(), kTrackMoved) << step.where;
        EXPECT_TRUE(t->AutoScrolling()) << step.where;
        AdvanceHostTickCount(200);
        EXPECT_EQ(t->WaitForChange(), kTrackMoved) << step.where;
        // Not an ASSERT: the tracker and the pinned tick count go however the steps end.
        EXPECT_EQ(view->events.scrolls.size(), 1u) << step.where;
        if (view->events.scrolls.size() != 1u) continue;
        EXPECT_EQ(view->events.scrolls[0].steps, 16) << step.where;
    }
    t->Release();
    PinHostTickCount(false);
}

TEST_F(MouseTrackerTest, MouseMessagesFromTheDispatcherReachTheTracker) {
    CMouseTracker* t = Track(0);
    t->NoWait();
    TEventData move{hwnd, kWMMouseMove, kMKLButton | kMKShift, At(50, 30), 0, {}};
    EXPECT_TRUE(t->MouseEvent(&move));
    EXPECT_EQ(t->WaitForChange(), kTrackMoved | kTrackModifiersChanged);
    EXPECT_EQ(t->CurrentPoint(), (TPoint{FT(40), FT(20)}));
    TEventData key{hwnd, kWMKeyDown, 0, 0, 0, {}};
    EXPECT_FALSE(t->MouseEvent(&key)); // not a mouse message
    // A move without the button counts as its release.
    TEventData released{hwnd, kWMMouseMove, kMKShift, At(50, 30), 0, {}};
    EXPECT_TRUE(t->MouseEvent(&released));
    EXPECT_EQ(t->WaitForChange(), kTrackReleased);
    EXPECT_FALSE(t->MouseEvent(&move)); // over
    t->Release();

    // Pressed again while tracking forever after a release.
    CMouseTracker* again = Track(0);
    again->TrackForever();
    again->NoWait();
    TEventData up{hwnd, kWMLButtonUp, 0, At(20, 20), 0, {}};
    EXPECT_TRUE(again->MouseEvent(&up));
    TEventData down{hwnd, kWMLButtonDown, kMKLButton, At(20, 20), 10, {}};
    EXPECT_TRUE(again->MouseEvent(&down));
    EXPECT_EQ(again->WaitForChange(), kTrackReleasedForever | kTrackPressedAgain);
    EXPECT_EQ(CMouseTracker::ClickCount(), 1);
    again->Release();
}

TEST_F(MouseTrackerTest, PressesTheTrackerSeesCountAsAMultiClick) {
    CMouseTracker* t = Track(0);
    t->TrackForever();
    t->NoWait();
    struct Press {
        uint32_t message;
        int32_t x, y;
        uint32_t time;
        int32_t count;
    };
    const Press presses[] = {
        {kWMLButtonDown, 20, 20, 100, 1}, {kWMLButtonDblClk, 21, 20, 150, 2},
        {kWMLButtonDown, 23, 17, 200, 3}, // 3 pixels from the first press still count
        {kWMLButtonDown, 24, 20, 250, 1}, // 4 pixels: a new series
        {kWMRButtonDown, 24, 20, 300, 1}, // another button
    };
    for (const Press& p : presses) {
        TEventData m{hwnd, p.message, kMKLButton, At(p.x, p.y), p.time, {}};
        t->MouseEvent(&m);
        EXPECT_EQ(CMouseTracker::ClickCount(), p.count) << p.time;
    }
    // A press on another window starts a new series; a reset makes the next press start one.
    EXPECT_EQ(CountMultiClick(kWMRButtonDown, {24, 20}, 350, nullptr), 1);
    EXPECT_EQ(CountMultiClick(kWMRButtonDown, {24, 20}, 400, nullptr), 2);
    CMouseTracker::ResetMultiClick();
    EXPECT_EQ(CountMultiClick(kWMRButtonDown, {24, 20}, 450, nullptr), 1);
    t->Release();
}

TEST_F(MouseTrackerTest, AnotherViewTakesOverTheCurrentPointInItsOwnCoordinates) {
    auto* inner = new CView;
    inner->SetLocation({FT(20), FT(5)});
    inner->SetSizeDirect({FT(30), FT(30)});
    view->AddSubView(inner, nullptr, 0);
    CMouseTracker* t = Track(0);
    t->NoWait();
    t->SetView(inner);
    EXPECT_EQ(t->TrackedView(), inner);
    EXPECT_EQ(t->CurrentPoint(), (TPoint{FT(-10), FT(5)})); // (20, 20) of the window
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    TPoint inWindow;
    t->TrackViewMousePos(&inWindow, false);
    EXPECT_EQ(inWindow, (TPoint{FT(20), FT(20)}));
    Post(kWMMouseMove, 200, 30);
    EXPECT_EQ(t->WaitForChange(), kTrackMoved);
    t->TrackViewMousePos(&inWindow, true); // pinned to the scrolling view's right edge
    EXPECT_EQ(inWindow, (TPoint{FT(109), FT(30)}));
    t->Release();
    view->RemoveSubView(inner, 0);
    inner->Release();
}

TEST_F(MouseTrackerTest, OnAUserThreadTheTrackerLearnsOfTheMouseFromTheDispatcher) {
    CMouseTracker* tracker = nullptr;
    uint16_t got = 0;
    auto* thread = new CTestThread(loom, 0, [&](CTestThread*) {
        CMouseTracker* t = Track(0);
        tracker = t;
        got = t->WaitForChange(); // its own queue sees nothing
        tracker = nullptr;
        t->Release();
    });
    // The capture is taken here, on the main thread, while the tracker is made.
    ASSERT_TRUE(YieldUntil([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, kPMNoRemove); // serves the thread's requests
        return tracker != nullptr;
    }));
    EXPECT_EQ(GetCapture(), hwnd);
    TEventData up{hwnd, kWMLButtonUp, 0, At(40, 20), 0, {}};
    EXPECT_TRUE(tracker->MouseEvent(&up));
    Join(thread);
    EXPECT_EQ(got, kTrackMoved | kTrackReleased);
    EXPECT_EQ(GetCapture(), nullptr);
    thread->Release();
}

// On a user thread the keys come from the main thread's dispatcher: the tracker keeps them as
// on the main thread (a beep for a key that acts, silence for a modifier), and Escape ends the
// gesture, as a press of the other button does. A tracker on the main thread takes its keys
// from the queue and leaves these be.
TEST_F(MouseTrackerTest, OnAUserThreadTheKeysFromTheDispatcherAreTheGesturesToo) {
    CMouseTracker* onMain = Track(0);
    TEventData ctrlW{hwnd, kWMKeyDown, 'W', 1, 0, {}};
    EXPECT_FALSE(onMain->KeyEvent(&ctrlW));
    onMain->Release();
    Drain();

    // Escape ends it, with Alt held too, and so does a press of the other button.
    TEventData endings[] = {{hwnd, kWMSysKeyDown, kVKEscape, 1, 0, {}},
                            {hwnd, kWMRButtonDown, kMKLButton | kMKRButton, At(20, 20), 0, {}}};
    for (TEventData& ending : endings) {
        CMouseTracker* tracker = nullptr;
        uint16_t got = 0;
        auto* thread = new CTestThread(loom, 0, [&](CTestThread*) {
            CMouseTracker* t = Track(0);
            tracker = t;
            got = t->WaitForChange();
            tracker = nullptr;
            t->Release();
        });
        ASSERT_TRUE(YieldUntil([&] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, kPMNoRemove); // serves the thread's requests
            return tracker != nullptr;
        }));
        const uint32_t beeps = HostBeepCount();
        TEventData keys[] = {
            {hwnd, kWMKeyDown, 'W', 1, 0, {}},          // a key that acts: a beep
            {hwnd, kWMKeyDown, kVKControl, 1, 0, {}},   // a modifier
            {hwnd, kWMKeyUp, 'W', 1, 0, {}},            // a release
            {hwnd, kWMChar, 'w', 1, 0, {}},             // its key was refused already
            {hwnd, kWMSysKeyDown, kVKF1 + 3, 1, 0, {}}, // Alt+F4: a beep
        };
        ASSERT_NE(gDesktopHooks, nullptr); // the way the dispatcher hands them on
        for (TEventData& k : keys)
            EXPECT_TRUE(gDesktopHooks->TrackMouse(tracker, &k)) << k.message << " " << k.wParam;
        EXPECT_EQ(HostBeepCount(), beeps + 2);
        EXPECT_FALSE(tracker->CancelledByUser());
        CMouseTracker* const held = tracker;
        held->AddRef();
        EXPECT_TRUE(gDesktopHooks->TrackMouse(held, &ending)) << ending.message;
        const auto ended = [&] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, kPMNoRemove);
            return tracker == nullptr;
        };
        if (!YieldUntil(ended)) {
            // Not ended: a release lets the thread go, so the test fails instead of hanging.
            ADD_FAILURE() << "the gesture went on after " << ending.message;
            TEventData release{hwnd, kWMLButtonUp, 0, At(20, 20), 0, {}};
            gDesktopHooks->TrackMouse(held, &release);
        }
        Join(thread);
        held->Release();
        EXPECT_EQ(got, kTrackCancelled) << ending.message;
        EXPECT_EQ(HostBeepCount(), beeps + 2);
        thread->Release();
        Drain();
    }
}

// A window of the desktop keeps its platform window in its window behaviour, which answers the
// window-access interface: the tracker follows the mouse there.
class XBehaviourAccess final : public Sorvex::Win::IWinWindowAccess {
public:
    explicit XBehaviourAccess(HWND hwnd) : hwnd(hwnd) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; } // lives in the test
    int32_t Release() override { return 1; }
    HWND WinWindow() override { return hwnd; }
    TPoint WinPosToViewPos(POINT p) override { return TPoint(FT(p.x), FT(p.y)); }
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(p.x >> 16), static_cast<int16_t>(p.y >> 16)};
    }
    void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    HWND hwnd;
};

class CBehaviourWindow final : public CWindow {
public:
    explicit CBehaviourWindow(XBehaviourAccess* access) : access(access) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            access->AddRef();
            return access;
        }
        return CWindow::AcquireInterface(iid);
    }
    XBehaviourAccess* access;
};

TEST_F(MouseTrackerTest, AWindowWhoseBehaviourKeepsThePlatformWindowIsTracked) {
    XBehaviourAccess access(hwnd);
    auto* desktopWindow = new CBehaviourWindow(&access);
    desktopWindow->SetSizeDirect({FT(300), FT(200)});
    auto* inside = new CView;
    inside->SetSizeDirect({FT(100), FT(50)});
    desktopWindow->AddSubView(inside, nullptr, 0);
    desktopWindow->SetVisibleOnScreen(true);
    inside->SetVisibleOnScreen(true);
    ASSERT_EQ(desktopWindow->WinWindow(), nullptr) << "no platform window of its own";
    CMouseTracker* t = new CMouseTracker(inside, kTrackLeftButton, TPoint{}, 0, 0, nullptr);
    EXPECT_EQ(GetCapture(), hwnd);
    Post(kWMMouseMove, 40, 30);
    Post(kWMLButtonUp, 40, 30);
    uint16_t change = 0;
    while (!(change & (kTrackReleased | kTrackCancelled)))
        change |= t->WaitForChange();
    EXPECT_TRUE(change & kTrackReleased);
    EXPECT_EQ(t->CurrentPoint(), (TPoint{FT(40), FT(30)}));
    t->Release();
    EXPECT_EQ(GetCapture(), nullptr);
    Drain();
    desktopWindow->RemoveAllSubViews(true);
    inside->Release();
    desktopWindow->Release();
}

TEST_F(MouseTrackerTest, AViewOutsideAPlatformWindowCannotBeTracked) {
    auto* loose = new CView;
    try {
        (new CMouseTracker(loose, kTrackLeftButton, TPoint{}, 0, 0, nullptr))->Release();
        ADD_FAILURE() << "no window";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
    auto* bare = new CWindow; // no host window
    bare->AddSubView(loose, nullptr, 0);
    try {
        (new CMouseTracker(loose, kTrackLeftButton, TPoint{}, 0, 0, nullptr))->Release();
        ADD_FAILURE() << "no platform window";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCMissingInterfaceClassTag));
        e->Release();
    }
    bare->RemoveAllSubViews(true);
    loose->Release();
    bare->Release();
}

} // namespace
